#include "sinks/ResultFile.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FolderHolder.h"
#include "TestFiles.h"

namespace fs = std::filesystem;
using velmora_test::FolderHolder;
using velmora_test::readFile;
using velmora_test::writeFile;

namespace {

class ResultFileTest : public testing::Test
{
protected:
    void SetUp() override { folder = velmora_test::freshTestFolder("velmora-result"); }
    void TearDown() override { fs::remove_all(folder); }

    // Writes text through a ResultFile; false with the reason in `error`.
    static bool replace(const fs::path& path, const std::string& text, wxString& error)
    {
        ResultFile file(wxString(path.string()));
        const bool written = file.open() &&
                             std::fwrite(text.data(), 1, text.size(), file.stream()) == text.size() &&
                             file.commit();
        error = file.error();
        return written;
    }

    // Names in the folder, to see that no temporary file stays behind.
    std::vector<std::string> entries() const { return velmora_test::fileNamesIn(folder); }

    fs::path folder;
};

// Renaming over a device or a pipe would put a plain file in its place.
TEST_F(ResultFileTest, RefusesWhatIsNoRegularFile)
{
    const fs::path fifo = folder / "pipe.grd";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<fs::path> paths = {fifo};
    if (geteuid() == 0) {
        // A copy of /dev/null, so that a fault cannot harm the real one.
        const fs::path device = folder / "null.grd";
        ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        paths.push_back(device);
    }
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        EXPECT_NE(ResultFile::checkPath(wxString(path.string())).find("not a regular file"), wxString::npos);
        wxString error;
        EXPECT_FALSE(replace(path, "DSAA\n", error));
        EXPECT_NE(error.find(wxString(path.string())), wxString::npos) << error;
        EXPECT_FALSE(fs::is_regular_file(path)) << "replaced by a plain file";
    }
    EXPECT_FALSE(ResultFile::checkPath("/dev/null").empty());
    EXPECT_EQ(entries().size(), paths.size()) << "a temporary file stayed behind";
}

// A link is followed: the file it points at is replaced, the link stays.
TEST_F(ResultFileTest, ReplacesTheTargetOfASymbolicLink)
{
    fs::create_directory(folder / "data");
    writeFile(folder / "data" / "grid.grd", "old");
    fs::create_symlink(folder / "data" / "grid.grd", folder / "link.grd");
    wxString error;
    ASSERT_TRUE(replace(folder / "link.grd", "new", error)) << error;
    EXPECT_TRUE(fs::is_symlink(folder / "link.grd"));
    EXPECT_EQ(readFile(folder / "data" / "grid.grd"), "new");
    EXPECT_EQ(entries(), (std::vector<std::string>{"data", "link.grd"}));
}

TEST_F(ResultFileTest, KeepsTheModeAndOwnerOfTheReplacedFile)
{
    const fs::path path = folder / "shared.grd";
    writeFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }

    wxString error;
    ASSERT_TRUE(replace(path, "new", error)) << error;
    struct stat status
    {
    };
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    if (asRoot) {
        EXPECT_EQ(status.st_uid, 65534u);
        EXPECT_EQ(status.st_gid, 65534u);
    }
    EXPECT_EQ(readFile(path), "new");
}

// The temporary file has a short name of its own, so that the longest
// legal name still works, and leftovers of killed runs do not block.
TEST_F(ResultFileTest, LongNamesAndLeftoversDoNotStopAWrite)
{
    const fs::path longName = folder / (std::string(251, 'n') + ".grd");
    for (int i = 0; i < 120; ++i)
        writeFile(folder / (".velmora-" + std::to_string(100000 + i)), "left over");
    wxString error;
    ASSERT_TRUE(replace(longName, "grid", error)) << error;
    EXPECT_EQ(readFile(longName), "grid");
    EXPECT_EQ(entries().size(), 121u);
}

TEST_F(ResultFileTest, UncommittedFileLeavesTheOldOneAndNoTrace)
{
    const fs::path path = folder / "grid.grd";
    writeFile(path, "old");
    {
        ResultFile file(wxString(path.string()));
        ASSERT_TRUE(file.open());
        std::fputs("half a grid", file.stream());
    }
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"grid.grd"});
}

// A temporary folder takes the result under its own name and the files
// written beside it; commit() moves the result over the target and the
// folder goes, as it goes when the result is abandoned.
TEST_F(ResultFileTest, TemporaryFolderHoldsTheResultUnderItsOwnName)
{
    const fs::path path = folder / "dem.bil";
    writeFile(path, "old");
    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "committed" : "abandoned");
        ResultFile file(wxString(path.string()));
        ASSERT_TRUE(file.openFolder()) << file.error();
        const fs::path temporary = file.temporaryPath();
        EXPECT_EQ(temporary.filename(), "dem.bil");
        EXPECT_EQ(temporary.parent_path().parent_path(), folder);
        EXPECT_FALSE(fs::exists(temporary));
        writeFile(temporary, "new");
        writeFile(temporary.parent_path() / "dem.hdr", "side");
        EXPECT_EQ(file.sideFiles(), std::vector<std::string>{(temporary.parent_path() / "dem.hdr").string()});
        if (committed) {
            ASSERT_TRUE(file.commit()) << file.error();
        }
    }
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"dem.bil"});
}

// Writers that go by the name put side files beside the temporary file
// under its stem; they go with it when it is not committed, and those
// still there when it is committed go too.
TEST_F(ResultFileTest, SideFilesGoWithTheTemporaryFile)
{
    const fs::path path = folder / "grid.bt";
    writeFile(path, "old");
    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "committed" : "abandoned");
        ResultFile file(wxString(path.string()));
        ASSERT_TRUE(file.open(".bt"));
        const std::string stem = file.temporaryPath().substr(0, file.temporaryPath().size() - 3);
        writeFile(stem + ".prj", "side");
        writeFile(stem + ".bt.aux.xml", "side");
        EXPECT_EQ(file.sideFiles(), (std::vector<std::string>{stem + ".bt.aux.xml", stem + ".prj"}));
        std::fputs("new", file.stream());
        if (committed) {
            ASSERT_TRUE(file.commit()) << file.error();
        }
    }
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"grid.bt"});
}

// A process stopped while it writes removes its temporary files, with the
// side files beside them, also of two results written at once, and still
// ends as the signal ends it.
TEST_F(ResultFileTest, SignalsRemoveTheTemporaryFilesAndTheirSideFiles)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ResultFile::removeTemporaryOnSignals();
            ResultFile grid(wxString((folder / "grid.grd").string()));
            ResultFile states(wxString((folder / "states.bt").string()));
            ResultFile dataset(wxString((folder / "dem.bil").string()));
            if (!grid.open() || std::fputs("half a grid", grid.stream()) < 0 ||
                std::fflush(grid.stream()) != 0 || !states.open(".bt") || !dataset.openFolder())
                _exit(90);
            writeFile(dataset.temporaryPath(), "half a dataset");
            writeFile(fs::path(dataset.temporaryPath()).parent_path() / "dem.hdr", "side");
            writeFile(fs::path(dataset.temporaryPath()).parent_path() / ".dem.lock", "side");
            const std::string stem = states.temporaryPath().substr(0, states.temporaryPath().size() - 3);
            for (int k = 0; k < 300; ++k) // more than one read of the folder takes
                writeFile(stem + ".side-" + std::to_string(k) + ".aux.xml", "side");
            writeFile(grid.temporaryPath() + ".aux.xml", "side");
            // A result's folder inside another's, as a driver's trial grid is.
            ResultFile trial(wxString((folder / "trial.tif").string()));
            if (!trial.openFolder())
                _exit(92);
            ResultFile inner(wxString(trial.temporaryPath()));
            if (!inner.openFolder())
                _exit(93);
            writeFile(inner.temporaryPath(), "half a trial");
            raise(signal);
            _exit(91);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(entries().empty()) << entries().size() << " left, the first " << entries().front();
    }
}

// Temporary folders left beside a result by processes that ended go, and
// only they: not the folder of a process that still writes, nor anything
// else that looks like one.
TEST_F(ResultFileTest, RemovesTheLeftoversOfEndedProcessesOnly)
{
    FolderHolder running(folder / "running.tif");
    FolderHolder killed(folder / "killed.tif");
    ASSERT_FALSE(running.heldFolder().empty());
    ASSERT_FALSE(killed.heldFolder().empty());
    killed.kill();
    killed.end();

    // This process writes a result too: its folder is no leftover either.
    ResultFile own(wxString((folder / "own.tif").string()));
    ASSERT_TRUE(own.openFolder()) << own.error();
    writeFile(own.temporaryPath(), "half a grid");

    fs::create_directory(folder / "data");
    writeFile(folder / "data" / "grid.tif", "kept");
    struct Entry
    {
        const char* what;
        fs::path path;
        bool removed;
    };
    const std::vector<Entry> entries = {
        {"the folder of a process that still writes", running.heldFolder(), false},
        {"the folder this process writes into", fs::path(own.temporaryPath()).parent_path(), false},
        {"the folder of a process killed", killed.heldFolder(), true},
        {"a file of such a name", folder / ".velmora-file01", false},
        {"a link to a folder", folder / ".velmora-link01", false},
        {"an empty folder, perhaps just made", folder / ".velmora-empty1", false},
        {"a folder of another name", folder / ".velmora-longer1", false},
    };
    writeFile(folder / ".velmora-file01", "kept");
    fs::create_directory_symlink(folder / "data", folder / ".velmora-link01");
    fs::create_directory(folder / ".velmora-empty1");
    fs::create_directory(folder / ".velmora-longer1");
    writeFile(folder / ".velmora-longer1" / "grid.tif", "kept");

    const std::vector<std::string> removed =
        ResultFile::removeLeftovers(wxString((folder / "new.tif").string()));
    std::vector<std::string> expected;
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(fs::exists(fs::symlink_status(entry.path)), !entry.removed);
        if (entry.removed)
            expected.push_back(entry.path.string());
    }
    EXPECT_EQ(removed, expected);
    EXPECT_EQ(readFile(running.heldFolder() / "running.tif"), "half a grid");
    EXPECT_EQ(readFile(folder / "data" / "grid.tif"), "kept");

    // Once it has ended, the folder of the other goes too.
    running.end();
    EXPECT_EQ(ResultFile::removeLeftovers(wxString((folder / "new.tif").string())),
              std::vector<std::string>{running.heldFolder().string()});
}

} // namespace
