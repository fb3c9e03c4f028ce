// File names are bytes on this system. The library turns them into
// strings and back with a converter of its own that keeps every byte
// sequence, valid in the user's character set or not, so that a file is
// opened under exactly the name it was given, whatever converter the
// process that loaded the library uses: a Python interpreter or another
// host may have set the toolkit's own (wxConvFileName) for its needs. The
// programs install the same converter as wxConvFileName, so that the names
// the toolkit itself converts (a file dialog's, a command line's) agree.
#ifndef VELMORA_COMMON_SYSTEMPATH_H
#define VELMORA_COMMON_SYSTEMPATH_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include <wx/strconv.h>
#include <wx/string.h>

// The file-name converter: any byte sequence becomes a string that turns
// back into exactly those bytes. Well-formed UTF-8 (at most four bytes a character, none overlong, no
// surrogates, nothing beyond U+10FFFF) becomes its characters; every other
// byte b becomes U+100000 + b of the private use area, as the toolkit's
// own mapping has it. That mapping alone is not enough: it reads the five
// to seven byte forms that old UTF-8 had (leading bytes 0xf8 to 0xff) as
// characters, and writes some of them back as other bytes.
class FileNameConverter : public wxMBConv
{
public:
    size_t ToWChar(wchar_t* destination, size_t capacity, const char* source,
                   size_t length = wxNO_LEN) const override
    {
        // Without a length the terminating NUL is converted, and counted, too.
        const size_t bytes = length == wxNO_LEN ? std::strlen(source) + 1 : length;
        return copyOut(decode(std::string_view(source, bytes)), destination, capacity);
    }

    size_t FromWChar(char* destination, size_t capacity, const wchar_t* source,
                     size_t length = wxNO_LEN) const override
    {
        const size_t characters = length == wxNO_LEN ? std::wcslen(source) + 1 : length;
        std::string bytes;
        if (!encode(std::wstring_view(source, characters), bytes))
            return wxCONV_FAILED;
        return copyOut(bytes, destination, capacity);
    }

    size_t GetMaxCharLen() const override { return 4; }
    wxMBConv* Clone() const override { return new FileNameConverter; }

private:
    // The characters that stand for single bytes: only bytes from 0x80 on
    // can be part of no well-formed sequence.
    static constexpr char32_t firstByteCharacter = 0x100000 + 0x80;
    static constexpr char32_t lastByteCharacter = 0x100000 + 0xff;

    static bool standsForAByte(char32_t character)
    {
        return character >= firstByteCharacter && character <= lastByteCharacter;
    }

    // The length of the well-formed sequence that bytes start with, and its
    // character; 0 when the first byte starts none.
    static size_t wellFormedSequence(std::string_view bytes, char32_t& character)
    {
        const auto byte = [bytes](size_t k) { return static_cast<unsigned char>(bytes[k]); };
        const unsigned char lead = byte(0);
        if (lead < 0x80) {
            character = lead;
            return 1;
        }
        // The second byte's range excludes the overlong forms, the
        // surrogates and what lies beyond U+10FFFF.
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : low;
            high = lead == 0xed ? 0x9f : high;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            low = lead == 0xf0 ? 0x90 : low;
            high = lead == 0xf4 ? 0x8f : high;
        } else
            return 0;
        if (bytes.size() < length || byte(1) < low || byte(1) > high)
            return 0;
        character = lead & (0x7f >> length);
        for (size_t k = 1; k < length; ++k) {
            if ((byte(k) & 0xc0) != 0x80)
                return 0;
            character = (character << 6) | (byte(k) & 0x3f);
        }
        return length;
    }

    static std::wstring decode(std::string_view bytes)
    {
        std::wstring characters;
        while (!bytes.empty()) {
            char32_t character = 0;
            size_t length = wellFormedSequence(bytes, character);
            // A sequence that spells one of the characters standing for a
            // byte is taken byte by byte too, so that it comes back as it was.
            if (length == 0 || standsForAByte(character)) {
                character = 0x100000 + static_cast<unsigned char>(bytes[0]);
                length = 1;
            }
            characters.push_back(static_cast<wchar_t>(character));
            bytes.remove_prefix(length);
        }
        return characters;
    }

    // False for a character that no byte sequence gives: a surrogate, or
    // one beyond U+10FFFF.
    static bool encode(std::wstring_view characters, std::string& bytes)
    {
        for (const wchar_t wide : characters) {
            const auto character = static_cast<char32_t>(wide);
            const auto put = [&bytes](char32_t value) { bytes.push_back(static_cast<char>(value)); };
            if (standsForAByte(character))
                put(character - 0x100000);
            else if (character < 0x80)
                put(character);
            else if (character < 0x800) {
                put(0xc0 | (character >> 6));
                put(0x80 | (character & 0x3f));
            } else if (character >= 0xd800 && character <= 0xdfff)
                return false;
            else if (character < 0x10000) {
                put(0xe0 | (character >> 12));
                put(0x80 | ((character >> 6) & 0x3f));
                put(0x80 | (character & 0x3f));
            } else if (character <= 0x10ffff) {
                put(0xf0 | (character >> 18));
                put(0x80 | ((character >> 12) & 0x3f));
                put(0x80 | ((character >> 6) & 0x3f));
                put(0x80 | (character & 0x3f));
            } else
                return false;
        }
        return true;
    }

    // The toolkit's contract: without a destination, the size it needs;
    // wxCONV_FAILED when it is too small.
    template <typename Text>
    static size_t copyOut(const Text& text, typename Text::value_type* destination, size_t capacity)
    {
        if (destination != nullptr) {
            if (capacity < text.size())
                return wxCONV_FAILED;
            std::copy(text.begin(), text.end(), destination);
        }
        return text.size();
    }
};

// The converter of every file name the library takes or gives.
inline const wxMBConv& fileNameConverter()
{
    static const FileNameConverter converter;
    return converter;
}

// The bytes of a file name; empty when the name cannot be converted.
inline std::string systemPath(const wxString& name)
{
    const wxCharBuffer bytes = name.mb_str(fileNameConverter());
    return std::string(bytes.data(), bytes.length());
}

// A file name or a message that holds one, as bytes for a terminal or a log.
inline std::string systemText(const wxString& text)
{
    return systemPath(text);
}

// A file name given as bytes, for instance on the command line.
inline wxString fromSystemPath(const char* bytes)
{
    return wxString(bytes, fileNameConverter());
}

#endif
