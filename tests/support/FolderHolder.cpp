#include "FolderHolder.h"

#include <csignal>
#include <cstring>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "TestFiles.h"
#include "common/SystemPath.h"
#include "sinks/ResultFile.h"

namespace velmora_test {

namespace fs = std::filesystem;

FolderHolder::FolderHolder(const fs::path& result)
{
    int ready[2];
    if (pipe(ready) != 0 || pipe(go) != 0)
        return;
    pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(go[1]);
        ResultFile file(fromSystemPath(result.c_str()));
        const bool opened = file.openFolder();
        if (opened)
            writeFile(file.temporaryPath(), "half a grid");
        const std::string held = opened ? fs::path(file.temporaryPath()).parent_path().string() : "";
        ::write(ready[1], held.c_str(), held.size() + 1);
        char byte = 0;
        ::read(go[0], &byte, 1);
        _exit(0); // as if killed: nothing of the folder is removed
    }
    close(ready[1]);
    char name[4096] = {};
    for (std::size_t got = 0; got < sizeof name - 1;) {
        const ssize_t count = ::read(ready[0], name + got, sizeof name - 1 - got);
        if (count <= 0 || std::memchr(name + got, '\0', std::size_t(count)) != nullptr)
            break;
        got += std::size_t(count);
    }
    close(ready[0]);
    folder = name;
}

void FolderHolder::kill() const
{
    ::kill(pid, SIGKILL);
}

void FolderHolder::end()
{
    if (pid <= 0)
        return;
    const char byte = 'x';
    ::write(go[1], &byte, 1);
    waitpid(pid, nullptr, 0);
    close(go[0]);
    close(go[1]);
    pid = -1;
}

} // namespace velmora_test
