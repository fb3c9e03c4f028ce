// The temporary folders of runs that ended while they wrote (killed
// outright, a crash, a machine that went down) lie beside the files they
// wrote; the next writer there removes them and says so.
#ifndef VELMORA_API_LEFTOVERS_H
#define VELMORA_API_LEFTOVERS_H

#include <initializer_list>
#include <string>
#include <vector>

#include <wx/intl.h>
#include <wx/string.h>

#include "common/SystemPath.h"
#include "sinks/ResultFile.h"

namespace velmora::detail {

// Removes the leftovers beside each result (empty paths skipped); the
// warning that names them, or an empty text when there were none.
inline std::string removeLeftoversBeside(std::initializer_list<const std::string*> results)
{
    std::vector<std::string> removed;
    for (const std::string* path : results)
        if (!path->empty())
            for (std::string& folder : ResultFile::removeLeftovers(fromSystemPath(path->c_str())))
                removed.push_back(std::move(folder));
    if (removed.empty())
        return {};
    std::string folders;
    for (const std::string& folder : removed)
        folders += (folders.empty() ? "" : ", ") + folder;
    return systemText(
               wxString::Format(_("removed %zu unfinished result(s) of runs that ended: "), removed.size())) +
           folders;
}

} // namespace velmora::detail

#endif
