// File names are bytes on this system. The toolkit's file-name converter
// turns them into strings and back; the programs set it to one that keeps
// every byte sequence, valid in the user's character set or not, so that a
// file is opened under exactly the name it was given.
#ifndef VELMORA_COMMON_SYSTEMPATH_H
#define VELMORA_COMMON_SYSTEMPATH_H

#include <string>

#include <wx/strconv.h>
#include <wx/string.h>

// The bytes of a file name; empty when the name cannot be converted.
inline std::string systemPath(const wxString& name)
{
    const wxCharBuffer bytes = name.mb_str(wxConvFile);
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
    return wxString(bytes, wxConvFile);
}

#endif
