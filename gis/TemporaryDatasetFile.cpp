#include "gis/TemporaryDatasetFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <fcntl.h>
#include <unistd.h>
#include <wx/translation.h>

#include "common/SystemPath.h"
#include "gis/GdalErrorCapture.h"
#include "gis/GdalSupport.h"

namespace gis {

namespace {

// The files GDAL counts as part of the dataset at path; none when GDAL
// cannot open it (with that driver, if one is named).
std::vector<std::string> datasetFiles(const std::string& path, const char* driverName)
{
    std::vector<std::string> files;
    const char* const drivers[] = {driverName, nullptr};
    GdalErrorCapture quiet;
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                                   driverName != nullptr ? drivers : nullptr));
    if (dataset) {
        const CPLStringList list(dataset->GetFileList(), TRUE);
        for (int i = 0; i < list.size(); ++i)
            files.emplace_back(list[i]);
    }
    return files;
}

// Keeps the files that lie beside path and are named after it: GDAL may
// list more than that for some formats, and those are not ours to move or
// remove. The path itself comes first.
std::vector<std::string> ownFiles(const std::string& path, const std::vector<std::string>& listed)
{
    const std::filesystem::path main(path);
    const std::string stem = main.stem().string();
    std::vector<std::string> own{path};
    for (const std::string& file : listed) {
        const std::filesystem::path candidate(file);
        if (file != path && candidate.parent_path() == main.parent_path() &&
            candidate.filename().string().starts_with(stem))
            own.push_back(file);
    }
    return own;
}

wxString systemReason(int number)
{
    return wxString(std::strerror(number), wxConvLibc);
}

} // namespace

TemporaryDatasetFile::~TemporaryDatasetFile()
{
    discard();
}

bool TemporaryDatasetFile::create(const wxString& targetPath)
{
    discard();
    result = std::make_unique<ResultFile>(targetPath);
    if (!result->openFolder()) {
        error = result->errorCause();
        result.reset();
        return false;
    }
    result->releaseStream();
    target = result->targetPath();
    temporary = result->temporaryPath();
    error.clear();
    return true;
}

bool TemporaryDatasetFile::commit()
{
    if (temporary.empty()) {
        error = _("nothing was written");
        return false;
    }
    std::error_code statError;
    const std::vector<std::string> oldFiles = std::filesystem::exists(target, statError)
                                                  ? ownFiles(target, datasetFiles(target, nullptr))
                                                  : std::vector<std::string>{};
    // The driver wrote every file under the name it keeps, in the
    // temporary folder: each goes beside the target as it is.
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    std::vector<std::string> to;
    const std::vector<std::string> sideFiles = result->sideFiles();
    for (const std::string& side : sideFiles)
        to.push_back((folder / std::filesystem::path(side).filename()).string());

    // Side files first, the main file last.
    for (std::size_t i = 0; i < sideFiles.size(); ++i) {
        if (std::rename(sideFiles[i].c_str(), to[i].c_str()) != 0) {
            error = systemReason(errno);
            return false;
        }
    }
    if (!result->commit()) {
        error = result->errorCause();
        return false;
    }
    result.reset();
    temporary.clear();

    for (const std::string& old : oldFiles) {
        if (old != target && std::find(to.begin(), to.end(), old) == to.end())
            std::remove(old.c_str());
    }
    return true;
}

void TemporaryDatasetFile::discard()
{
    // The result file removes the temporary file and every side file
    // written beside it.
    result.reset();
    temporary.clear();
}

} // namespace gis
