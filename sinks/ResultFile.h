// ResultFile: writes a result so that an existing file is replaced only by
// a complete one. The result goes into a new temporary file in the folder
// of the target and is renamed over it once complete, with the mode, owner
// and group of the file it replaces. A symbolic link is followed, and the
// file it points at is replaced in its own folder.
//
// While a result is written, a signal handler can remove its temporary
// file and the side files written beside it (removePendingTemporary); a
// few results may be written at once. A process killed outright (SIGKILL)
// runs no handler; the temporary folders it leaves are found and removed
// by later runs (removeLeftovers), since a folder is locked while its
// process writes into it.
#ifndef VELMORA_SINKS_RESULTFILE_H
#define VELMORA_SINKS_RESULTFILE_H

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <wx/string.h>

class ResultFile
{
public:
    // Why the path cannot take a result, as far as can be known before the
    // work starts, or an empty text: a missing name or folder, a folder, a
    // device, pipe or socket, a file the user may not write, or a folder
    // that cannot take the new file. That last is tried: a file of a
    // megabyte is written into the folder and removed.
    static wxString checkPath(const wxString& path);

    // Removes the temporary folders (".velmora-XXXXXX") that runs which
    // ended without removing them, killed outright for instance, left in
    // the folder the result at path goes to (links followed), with
    // everything in them; the folders of processes that still run are
    // never touched. Their paths, sorted.
    static std::vector<std::string> removeLeftovers(const wxString& path);

    explicit ResultFile(wxString path);
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // Creates the temporary file, whose name ends in suffix (some writers
    // go by the extension); false with the reason in error().
    bool open(const std::string& suffix = std::string());
    // Creates a temporary folder beside the target instead, in which a
    // writer creates the result under the target's own name: writers that
    // name further files after it, or refer to them inside, then give them
    // the names they keep. temporaryPath() is that file, which does not
    // exist yet; sideFiles() everything else in the folder. The folder
    // goes with commit() and discard().
    bool openFolder();
    // The open temporary file, for writers that write text into it.
    std::FILE* stream() const { return file; }
    // Its name, for writers that open files by name and write over it;
    // they call releaseStream() first.
    const std::string& temporaryPath() const { return temporary; }
    void releaseStream();
    // Files that writers put beside the temporary file under its stem
    // (".velmora-XXXXXX.prj" beside ".velmora-XXXXXX.bt"), or into its
    // folder, sorted. They go with the temporary file when it is
    // discarded, and with commit() as well unless the writer has moved
    // them by then.
    std::vector<std::string> sideFiles() const;
    // The file that commit() replaces: the path, links followed.
    const std::string& targetPath() const { return target; }
    // Closes the stream if still open, makes the file look like the one it
    // replaces and renames it over the target. False with the reason in
    // error(); the temporary file is then removed.
    bool commit();

    // The whole message, naming the file; and the cause alone.
    const wxString& error() const { return reason; }
    const wxString& errorCause() const { return cause; }

    // A file without a name in the folder the result at path goes to (links
    // followed), for work that must wait until the result can be written:
    // it takes the result's file system and goes when it is closed, also
    // when the process is killed. nullptr with errno set on failure.
    static std::FILE* openScratchFile(const wxString& path);

    // Removes the temporary files of the results being written, if any,
    // with their side files. Only async-signal-safe calls: for signal
    // handlers.
    static void removePendingTemporary();
    // Makes SIGINT, SIGTERM and SIGHUP remove that file before they end
    // the process as they would have without a handler.
    static void removeTemporaryOnSignals();

private:
    bool fail(const wxString& what, int error);
    bool findTarget();
    bool adoptTargetAttributes();
    void discard();
    void removeOwnFolder();

    wxString path;
    std::string target; // the file to replace, links followed
    std::string temporary;
    std::string sidePrefix; // "<stem>.": the names of the side files
    std::string ownFolder;  // openFolder()'s folder; empty for open()
    int folderLock = -1;    // ownFolder, open and locked while it is written
    int pendingSlot = -1;   // the signal handler's record of this file
    std::FILE* file = nullptr;
    bool targetExists = false;
    struct stat targetStatus
    {
    };
    wxString reason;
    wxString cause;
};

#endif
