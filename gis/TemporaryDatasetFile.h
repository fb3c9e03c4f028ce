// TemporaryDatasetFile: a fresh folder beside the file to be written, where
// GDAL writes the whole dataset first under the file's own name. commit() moves it over the
// target; a dataset that is never committed is removed again, so the
// target is replaced by a complete file or not at all. The main file is
// handled as every result is (a short temporary name, links followed,
// devices refused, the replaced file's mode and owner kept, removed on
// SIGINT, SIGTERM and SIGHUP, with the side files some drivers write next
// to it); this class moves those side files with it. Internal to velmora_gis.
//
// "dem.tif" is written as ".velmora-XXXXXX/dem.tif" in the same folder (the
// same file system, so the final rename is atomic): drivers go by the
// extension, name their side files after the file ("dem.prj" beside a BT
// file, "dem.hdr" beside an ENVI file) and some refer to them by name
// inside it, so every file is written under the name it keeps.
#ifndef VELMORA_GIS_TEMPORARYDATASETFILE_H
#define VELMORA_GIS_TEMPORARYDATASETFILE_H

#include <memory>
#include <string>

#include <gdal_priv.h>
#include <wx/string.h>

#include "sinks/ResultFile.h"

namespace gis {

class TemporaryDatasetFile
{
public:
    TemporaryDatasetFile() = default;
    ~TemporaryDatasetFile();
    TemporaryDatasetFile(const TemporaryDatasetFile&) = delete;
    TemporaryDatasetFile& operator=(const TemporaryDatasetFile&) = delete;

    // Creates the temporary folder beside target, exclusively, so that no
    // other file is touched; GDAL then creates path() in it. False with the
    // reason in getError() (no such folder, not writable, a device).
    bool create(const wxString& target);
    // A name as bytes would become a string through the C library's
    // character set, not the file names' converter, and lose the bytes
    // that set has no character for.
    bool create(const std::string& target) = delete;

    const std::string& path() const { return temporary; }

    // Moves the closed dataset over the target: every side file written
    // into the temporary folder first, the main file last, so the target
    // appears only when all of it is in place. Side files of the old target that the new dataset does not
    // have are then removed, so stale statistics or overviews cannot
    // outlive it.
    bool commit();

    // Removes whatever was written into the temporary folder, and the
    // folder. They also go on SIGINT, SIGTERM and SIGHUP (see
    // ResultFile).
    void discard();

    const wxString& getError() const { return error; }

private:
    std::unique_ptr<ResultFile> result;
    std::string target;
    std::string temporary;
    wxString error;
};

} // namespace gis

#endif
