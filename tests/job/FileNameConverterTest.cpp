// The file-name converter the programs install: every byte sequence comes
// back as it was, and well-formed UTF-8 reads as its characters.
#include "common/SystemPath.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string roundTrip(const std::string& bytes)
{
    const FileNameConverter converter;
    const wxString name(bytes.data(), converter, bytes.size());
    const wxCharBuffer back = name.mb_str(converter);
    return std::string(back.data(), back.length());
}

std::string hex(const std::string& bytes)
{
    std::string text;
    for (const char byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x ", static_cast<unsigned char>(byte));
        text += digits;
    }
    return text;
}

TEST(FileNameConverter, EveryOneAndTwoByteNameComesBackAsItWas)
{
    for (int first = 1; first < 256; ++first) {
        const std::string one(1, static_cast<char>(first));
        ASSERT_EQ(roundTrip(one), one) << hex(one);
        for (int second = 0; second < 256; ++second) {
            const std::string two = one + static_cast<char>(second);
            ASSERT_EQ(roundTrip(two), two) << hex(two);
        }
    }
}

TEST(FileNameConverter, LongerSequencesComeBackAsTheyWere)
{
    const std::string names[] = {
        "\xfe\xbf\xbf\xbf\xbf\xbf\xbf",     // the seven-byte form of old UTF-8
        "\xfe\x82\x80\x80\x80\x80\x80",     // the same, beyond 32 bits
        "\xff\xbf\xbf\xbf\xbf\xbf\xbf\xbf", // an eight-byte one
        "\xfc\x84\x80\x80\x80\x80",         // the six-byte form
        "\xf8\x88\x80\x80\x80",             // the five-byte form
        "\xf4\x90\x80\x80",                 // beyond U+10FFFF
        "\xed\xa0\x80\xed\xb0\x80",         // a surrogate pair, each encoded alone
        "\xe0\x80\xaf",                     // an overlong slash
        "\xf4\x80\x82\x80",                 // U+100080, which stands for the byte 0x80
        "\xe2\x82",                         // a sequence cut short
        "h\xf6he/gel\xc3\xa4nde.tif",       // Latin-1 and UTF-8 in one path
    };
    for (const std::string& name : names)
        EXPECT_EQ(roundTrip(name), name) << hex(name);
}

TEST(FileNameConverter, WellFormedUtf8ReadsAsItsCharacters)
{
    const FileNameConverter converter;
    struct Case
    {
        std::string bytes;
        std::wstring characters;
    };
    const Case cases[] = {
        {"plain", L"plain"},
        {"h\xc3\xb6he", L"h\u00f6he"},
        {"\xe2\x82\xac", L"\u20ac"},
        {"\xf0\x9f\x97\xbb", L"\U0001F5FB"},
        {"\xf4\x8f\xbf\xbf", L"\U0010FFFF"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(wxString(c.bytes.data(), converter, c.bytes.size()).ToStdWstring() == c.characters)
            << hex(c.bytes);
}

// A string with a character that no bytes give cannot name a file.
TEST(FileNameConverter, ACharacterNoBytesGiveHasNoName)
{
    const FileNameConverter converter;
    for (const wchar_t character : {wchar_t(0xd800), wchar_t(0x110000)})
        EXPECT_EQ(wxString(L"a").Append(character).mb_str(converter).length(), 0u) << int(character);
}

} // namespace
