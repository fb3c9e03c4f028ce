#include "sinks/ResultFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <wx/intl.h>

#include "common/SystemPath.h"

namespace {

// The temporary files of the results being written (a grid, a states
// raster and a preview picture may be written at once, and the trial grid
// of a driver takes two), for signal handlers, which may neither
// allocate nor lock: the file itself, its folder, and the prefix that the
// side files a writer puts beside it share ("<stem>.").
struct PendingResult
{
    char path[PATH_MAX + 1];
    char folder[PATH_MAX + 1];
    char sidePrefix[NAME_MAX + 2];
    // Whether the folder is the result's own temporary folder, which goes
    // once emptied.
    bool ownFolder;
    volatile std::sig_atomic_t used;
};
constexpr int pendingSlots = 8;
PendingResult pendingResults[pendingSlots];

int setPending(const std::string& name, const std::string& folder, const std::string& sidePrefix,
               bool ownFolder)
{
    if (name.size() > PATH_MAX || folder.size() > PATH_MAX || sidePrefix.size() > NAME_MAX + 1)
        return -1;
    for (int slot = 0; slot < pendingSlots; ++slot) {
        PendingResult& pending = pendingResults[slot];
        if (pending.used)
            continue;
        std::memcpy(pending.path, name.c_str(), name.size() + 1);
        std::memcpy(pending.folder, folder.c_str(), folder.size() + 1);
        std::memcpy(pending.sidePrefix, sidePrefix.c_str(), sidePrefix.size() + 1);
        pending.ownFolder = ownFolder;
        pending.used = 1;
        return slot;
    }
    return -1;
}

void clearPending(int slot)
{
    if (slot >= 0 && slot < pendingSlots)
        pendingResults[slot].used = 0;
}

bool startsWith(const char* text, const char* prefix)
{
    while (*prefix != '\0')
        if (*text++ != *prefix++)
            return false;
    return true;
}

// Removes the files in the folder whose names start with the prefix, with
// async-signal-safe calls only: the directory is read with getdents64
// into a static buffer. An entry removed while the folder is read may hide
// another one from that pass, so passes go on until one removes nothing.
void removeSideFiles(const PendingResult& pending)
{
    const int folder = ::open(pending.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    static char entries[8192];
    for (int pass = 0; pass < 8; ++pass) {
        bool removed = false;
        ::lseek(folder, 0, SEEK_SET);
        for (;;) {
            const ssize_t bytes = ::getdents64(folder, entries, sizeof entries);
            if (bytes <= 0)
                break;
            for (ssize_t offset = 0; offset < bytes;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(entries + offset);
                const char* name = entry->d_name;
                const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
                if (!dots && startsWith(name, pending.sidePrefix) && ::unlinkat(folder, name, 0) == 0)
                    removed = true;
                offset += entry->d_reclen;
            }
        }
        if (!removed)
            break;
    }
    ::close(folder);
    if (pending.ownFolder)
        ::rmdir(pending.folder);
}

// The signal is raised again once the file is gone, so that the caller
// sees the usual 128 + signal status.
extern "C" void removeTemporaryAndStop(int signal)
{
    ResultFile::removePendingTemporary();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

wxString systemReason(int error)
{
    return wxString(std::strerror(error));
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names, symbolic links followed; false with errno set
// when a link leads nowhere. A path that is no link stays as it is.
bool followLinks(const std::string& path, std::string& resolved)
{
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
        resolved = path;
        return true;
    }
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return false;
    resolved = real;
    std::free(real);
    return true;
}

// A new file in the folder that has no name, so that nothing is left of
// it even when the process is killed: it goes when it is closed. The
// descriptor, or -1 with errno set.
int createUnnamedFile(const std::string& folder)
{
    std::string name = folder + "/.velmora-rows-XXXXXX";
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor >= 0)
        ::unlink(name.c_str());
    return descriptor;
}

// What the check before a run writes into the result's folder: more than
// the small trial grid of any driver takes (a GeoPackage's is some hundred
// kilobytes), so that a folder that takes it takes the trial too, and a
// full one is found before the run.
constexpr std::size_t trialFileBytes = std::size_t(1) << 20;

// 0, or the errno of the failure.
int writeWhole(int descriptor, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = ::write(descriptor, bytes, size);
        if (count < 0 && errno != EINTR)
            return errno;
        if (count > 0) {
            bytes += count;
            size -= static_cast<std::size_t>(count);
        }
    }
    return 0;
}

// Bytes that follow no pattern, so that no file system compresses them
// away; 0, or the errno of the failure.
int writeNoise(int descriptor, std::size_t size)
{
    uint64_t state = 0x9e3779b97f4a7c15u;
    uint64_t block[4096];
    for (std::size_t written = 0; written < size; written += sizeof block) {
        for (uint64_t& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        if (const int error = writeWhole(descriptor, reinterpret_cast<const char*>(block), sizeof block))
            return error;
    }
    return 0;
}

// Writes trialFileBytes bytes into a new file of the folder, which goes
// again at once; 0, or the errno of the failure (a folder nobody may create
// files in, a read-only or full file system, a quota).
int tryNewFile(const std::string& folder)
{
    const int descriptor = createUnnamedFile(folder);
    if (descriptor < 0)
        return errno;
    const int error = writeNoise(descriptor, trialFileBytes);
    // Network file systems may tell only when the file is closed.
    if (::close(descriptor) != 0 && error == 0)
        return errno;
    return error;
}

// Whether the name is one that openFolder() gives: ".velmora-" and the six
// letters or digits mkdtemp picks.
bool isResultFolderName(const std::string& name)
{
    constexpr std::string_view prefix = ".velmora-";
    return name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
           std::all_of(name.begin() + prefix.size(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A result's folder is locked while a process writes into it, so that
// other processes can tell it from one that a run which ended left. flock,
// not fcntl: its locks belong to the open folder, not to the process, so
// that a process that looks for leftovers does not take its own folders
// for them; and the system releases them when the process ends, however it
// ends. Where the file system has no such locks, the folder has none, and
// nobody takes it for a leftover either. The descriptor, or -1.
int lockResultFolder(const std::string& folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0 && ::flock(descriptor, LOCK_SH) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Whether the folder is a leftover: its lock can be taken, so no process
// writes into it, and something is in it. An empty one may be a folder
// that a writer has just created and not yet locked; it is left alone. The
// lock stays taken through the descriptor while the caller removes it.
bool isLeftover(int folder, const std::string& path)
{
    std::error_code error;
    return ::flock(folder, LOCK_EX | LOCK_NB) == 0 && !std::filesystem::is_empty(path, error) && !error;
}

// The mode a new file gets from fopen: read and write for all, less the
// process's umask. Reading the umask means setting it, so it is set back
// at once.
mode_t newFileMode()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

wxString ResultFile::checkPath(const wxString& path)
{
    if (path.empty())
        return _("No result file was given.");
    const std::string bytes = systemPath(path);
    if (bytes.empty())
        return wxString::Format(_("The result file name \"%s\" cannot be converted to a file "
                                  "name of this system."),
                                path);
    std::string target;
    if (!followLinks(bytes, target))
        return wxString::Format(_("\"%s\" is a symbolic link to a file that cannot be reached: "
                                  "%s."),
                                path, systemReason(errno));

    struct stat status
    {
    };
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode))
        return wxString::Format(_("\"%s\" is a folder, not a file."), path);
    if (exists && !S_ISREG(status.st_mode))
        return wxString::Format(_("\"%s\" is a device, pipe or socket, not a regular file, so "
                                  "no grid can replace it."),
                                path);

    const std::string folder = folderOf(target);
    struct stat folderStatus
    {
    };
    if (::stat(folder.c_str(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode))
        return wxString::Format(_("The folder of \"%s\" does not exist."), path);
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return wxString::Format(_("\"%s\" cannot be overwritten: %s."), path, systemReason(errno));
    // Permissions alone do not tell: root may create files in /proc, and a
    // full disk takes none.
    if (const int error = tryNewFile(folder); error != 0) {
        if (exists)
            return wxString::Format(_("\"%s\" may be written, but its folder cannot take the new "
                                      "file that replaces it when complete: %s."),
                                    path, systemReason(error));
        return wxString::Format(_("The folder \"%s\" cannot take the new file \"%s\": %s."),
                                fromSystemPath(folder.c_str()), path, systemReason(error));
    }
    return {};
}

std::vector<std::string> ResultFile::removeLeftovers(const wxString& path)
{
    std::string target;
    if (!followLinks(systemPath(path), target))
        return {};
    const std::string folder = folderOf(target);
    // Named as the result is: "dem.tif" has ".velmora-XXXXXX" beside it.
    const std::string prefix = target.substr(0, target.find_last_of('/') + 1);
    std::vector<std::string> removed;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!isResultFolderName(name))
            continue;
        const std::string leftover = prefix + name;
        // Never through a link: only a folder that is what it says it is.
        const int descriptor = ::open(leftover.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        std::error_code removal;
        if (isLeftover(descriptor, leftover) && std::filesystem::remove_all(leftover, removal) > 0 &&
            !removal)
            removed.push_back(leftover);
        ::close(descriptor);
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

std::FILE* ResultFile::openScratchFile(const wxString& path)
{
    std::string target;
    if (!followLinks(systemPath(path), target))
        return nullptr;
    const int descriptor = createUnnamedFile(folderOf(target));
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = ::fdopen(descriptor, "w+");
    if (file == nullptr) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
    }
    return file;
}

ResultFile::ResultFile(wxString path) : path(std::move(path)) {}

ResultFile::~ResultFile()
{
    discard();
}

bool ResultFile::fail(const wxString& what, int error)
{
    cause = systemReason(error);
    reason = wxString::Format(what, path) + ": " + cause;
    discard();
    return false;
}

bool ResultFile::findTarget()
{
    const std::string bytes = systemPath(path);
    if (bytes.empty())
        return fail(_("Cannot write the file \"%s\""), path.empty() ? ENOENT : EILSEQ);
    if (!followLinks(bytes, target))
        return fail(_("Cannot write the file \"%s\""), errno);
    targetExists = ::stat(target.c_str(), &targetStatus) == 0;
    // Renaming over a device or a pipe would replace it by a plain file.
    if (targetExists && !S_ISREG(targetStatus.st_mode)) {
        cause = S_ISDIR(targetStatus.st_mode) ? _("it is a folder") : _("it is not a regular file");
        reason = wxString::Format(_("Cannot replace \"%s\""), path) + ": " + cause;
        return false;
    }
    return true;
}

bool ResultFile::openFolder()
{
    if (!findTarget())
        return false;
    std::string name = folderOf(target) + "/.velmora-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr)
        return fail(_("Cannot write the file \"%s\""), errno);
    ownFolder = name;
    folderLock = lockResultFolder(ownFolder);
    const std::size_t slash = target.find_last_of('/');
    temporary = name + "/" + (slash == std::string::npos ? target : target.substr(slash + 1));
    sidePrefix.clear();
    pendingSlot = setPending(temporary, ownFolder, sidePrefix, true);
    return true;
}

bool ResultFile::open(const std::string& suffix)
{
    if (!findTarget())
        return false;

    // A short name of its own, whatever the length of the target's name;
    // mkstemp picks one that no earlier run left behind.
    std::string name = folderOf(target) + "/.velmora-XXXXXX" + suffix;
    const int descriptor = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (descriptor < 0)
        return fail(_("Cannot write the file \"%s\""), errno);
    temporary = name;
    // Writers that go by the name put side files beside it under the same
    // stem (".velmora-XXXXXX.prj" beside ".velmora-XXXXXX.bt"); the stem is
    // the unique part mkstemps picked.
    const std::string fileName = temporary.substr(temporary.find_last_of('/') + 1);
    sidePrefix = fileName.substr(0, fileName.size() - suffix.size()) + ".";
    pendingSlot = setPending(temporary, folderOf(temporary), sidePrefix, false);
    file = ::fdopen(descriptor, "w");
    if (file == nullptr) {
        const int error = errno;
        ::close(descriptor);
        return fail(_("Cannot write the file \"%s\""), error);
    }
    return true;
}

// The replacing file keeps what the replaced one had: its mode, and its
// owner and group where this process may give them. A new file gets the
// mode that creating it directly would have given.
bool ResultFile::adoptTargetAttributes()
{
    const mode_t mode = targetExists ? (targetStatus.st_mode & 07777) : newFileMode();
    if (::chmod(temporary.c_str(), mode) != 0)
        return false;
    if (targetExists && ::chown(temporary.c_str(), targetStatus.st_uid, targetStatus.st_gid) != 0) {
        // Not allowed to give the file away: keep at least the group, if
        // the user belongs to it.
        if (::chown(temporary.c_str(), static_cast<uid_t>(-1), targetStatus.st_gid) != 0)
            errno = 0;
    }
    return true;
}

bool ResultFile::commit()
{
    if (temporary.empty())
        return fail(_("Cannot write the file \"%s\""), EBADF);
    if (file != nullptr) {
        std::FILE* const stream = file;
        file = nullptr;
        errno = 0;
        const bool written = std::fflush(stream) == 0 && ::fsync(::fileno(stream)) == 0;
        const int error = errno;
        if (std::fclose(stream) != 0 || !written)
            return fail(_("Cannot write the file \"%s\""), written ? errno : error);
    }
    if (!adoptTargetAttributes())
        return fail(_("Cannot write the file \"%s\""), errno);
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(_("Cannot replace the file \"%s\""), errno);
    // Side files not moved by now are the writer's leftovers.
    for (const std::string& side : sideFiles())
        std::remove(side.c_str());
    removeOwnFolder();
    clearPending(pendingSlot);
    pendingSlot = -1;
    temporary.clear();
    return true;
}

void ResultFile::releaseStream()
{
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
}

void ResultFile::discard()
{
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
    if (!temporary.empty()) {
        // A driver may have made a folder of the temporary name.
        std::error_code error;
        for (const std::string& side : sideFiles())
            std::filesystem::remove_all(side, error);
        std::filesystem::remove_all(temporary, error);
        removeOwnFolder();
        clearPending(pendingSlot);
        pendingSlot = -1;
        temporary.clear();
    }
}

// The lock goes only once the folder is gone, so that nobody takes a
// folder for a leftover while it is being emptied.
void ResultFile::removeOwnFolder()
{
    if (!ownFolder.empty())
        ::rmdir(ownFolder.c_str());
    ownFolder.clear();
    if (folderLock >= 0)
        ::close(folderLock);
    folderLock = -1;
}

std::vector<std::string> ResultFile::sideFiles() const
{
    std::vector<std::string> files;
    if (temporary.empty())
        return files;
    const std::string folder = ownFolder.empty() ? folderOf(temporary) : ownFolder;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const std::string path = folder + "/" + name;
        if (name.starts_with(sidePrefix) && path != temporary)
            files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

void ResultFile::removePendingTemporary()
{
    // A result's folder may hold another's (the trial grid of a driver is
    // written inside one), which the first round empties and removes; the
    // second then removes the folder around it.
    for (int round = 0; round < 2; ++round)
        for (const PendingResult& pending : pendingResults) {
            if (!pending.used)
                continue;
            ::unlink(pending.path);
            removeSideFiles(pending);
        }
}

void ResultFile::removeTemporaryOnSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = removeTemporaryAndStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}
