// A process that holds a result's temporary folder, as one that writes a
// result does, for the tests of the removal of leftovers.
#ifndef VELMORA_TESTS_SUPPORT_FOLDERHOLDER_H
#define VELMORA_TESTS_SUPPORT_FOLDERHOLDER_H

#include <filesystem>

#include <sys/types.h>

namespace velmora_test {

// A process that holds a result's folder open, as one that writes into it
// does: it has written a file there and then waits, on a pipe, until it
// is told to end.
class FolderHolder
{
public:
    explicit FolderHolder(const std::filesystem::path& result);
    ~FolderHolder() { end(); }
    FolderHolder(const FolderHolder&) = delete;
    FolderHolder& operator=(const FolderHolder&) = delete;

    // The folder, empty when the process could not make it.
    const std::filesystem::path& heldFolder() const { return folder; }

    void kill() const;
    // Lets the process end, if it has not, and waits for it. The word to
    // end is a byte, not the pipe closed, which other children hold open
    // too; the reading end stays open here, so that the byte finds a pipe
    // also when the process has gone.
    void end();

private:
    pid_t pid = -1;
    int go[2] = {-1, -1};
    std::filesystem::path folder;
};

} // namespace velmora_test

#endif
