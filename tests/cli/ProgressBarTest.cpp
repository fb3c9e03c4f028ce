#include "cli/ProgressBar.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "cli/GridCommandLine.h"
#include "cli/GridJob.h"

using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// A clock the test moves by hand.
struct ManualClock
{
    ProgressBar::Clock::time_point time{};
    ProgressBar::Now reader()
    {
        return [this] { return time; };
    }
};

// The whole text written to a C stream, which the test then reads.
struct CapturedFile
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), std::fclose};
    std::string text() const
    {
        std::fflush(file.get());
        std::rewind(file.get());
        std::string result;
        for (int c; (c = std::fgetc(file.get())) != EOF;)
            result += char(c);
        return result;
    }
};

// A C++ stream that writes through a C stream, so that the messages and
// the bar arrive in one file in the order they were written, as they do
// on a terminal.
class FileStreamBuffer : public std::streambuf
{
public:
    explicit FileStreamBuffer(std::FILE* file) : file(file) {}

protected:
    int overflow(int c) override { return c == EOF ? 0 : std::fputc(c, file); }
    std::streamsize xsputn(const char* text, std::streamsize size) override
    {
        return std::streamsize(std::fwrite(text, 1, size_t(size), file));
    }

private:
    std::FILE* file;
};

} // namespace

TEST(ProgressBar, ShowsBarPercentAndTimeLeft)
{
    struct Case
    {
        int64_t done;
        int64_t total;
        seconds elapsed;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {0, 200, seconds(0), "[..............................]   0%"},
        {50, 200, seconds(10), "[#######.......................]  25%  0:30 left"},
        {100, 200, seconds(45), "[###############...............]  50%  0:45 left"},
        {9, 1000, seconds(10), "[..............................]   0%"},
        {10, 1000, seconds(10), "[..............................]   1%  16:30 left"},
        {20, 1000, seconds(100), "[..............................]   2%  1:21:40 left"},
        {200, 200, seconds(90), "[##############################] 100%"},
        {0, 0, seconds(0), "[##############################] 100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressBar::render(c.done, c.total, c.elapsed), c.expected) << c.done << " of " << c.total;
}

TEST(ProgressBar, DrawsAfterAQuarterOfASecondAtMostFourTimesASecondAndErasesItself)
{
    ManualClock clock;
    CapturedFile terminal;
    ProgressBar bar(terminal.file.get(), 100, clock.reader());
    const std::string first = "\r" + ProgressBar::render(10, 100, milliseconds(250)) + "\033[K";
    const std::string second = "\r" + ProgressBar::render(30, 100, milliseconds(600)) + "\033[K";
    struct Step
    {
        milliseconds at;
        int64_t done;
        std::string screen;
    };
    const Step steps[] = {
        {milliseconds(0), 1, ""},
        {milliseconds(249), 5, ""}, // a quick run shows nothing
        {milliseconds(250), 10, first},
        {milliseconds(400), 20, first}, // too soon after the last drawing
        {milliseconds(600), 30, first + second},
    };
    for (const Step& step : steps) {
        clock.time = ProgressBar::Clock::time_point(step.at);
        bar.update(step.done);
        EXPECT_EQ(terminal.text(), step.screen) << "at " << step.at.count() << " ms";
    }
    bar.finish();
    EXPECT_EQ(terminal.text(), first + second + "\r\033[K");
    bar.update(40);
    EXPECT_EQ(terminal.text(), first + second + "\r\033[K") << "drawn after it was finished";
}

TEST(ProgressBar, QuickRunLeavesNothingToErase)
{
    ManualClock clock;
    CapturedFile terminal;
    {
        ProgressBar bar(terminal.file.get(), 100, clock.reader());
        bar.update(100);
    }
    EXPECT_EQ(terminal.text(), "");
}

// A whole run of velmora-grid's job with a terminal: a clock that moves a
// second at every reading makes the bar draw whatever the machine's speed,
// and the bar is gone from the line before the summary is written.
TEST(ProgressBar, OnATerminalTheBarIsErasedBeforeTheSummary)
{
    const std::filesystem::path folder = velmora_test::freshTestFolder("velmora-progress");
    velmora_test::writeFile(folder / "hill.bna", velmora_test::hillBna);
    std::vector<std::string> arguments = {"velmora-grid", (folder / "hill.bna").string(),
                                          (folder / "hill.grd").string(), "--width", "20"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    GridCommandLine commandLine(int(argv.size()), argv.data());
    ASSERT_EQ(commandLine.parse(), GridCommandLine::Outcome::run);

    CapturedFile terminal;
    FileStreamBuffer buffer(terminal.file.get());
    std::ostream messages(&buffer);
    std::ostringstream diagnostics;
    GridJob job(commandLine.getSettings(), diagnostics, messages, terminal.file.get());
    ProgressBar::Clock::time_point time{};
    job.setProgressClock([&time] { return time += seconds(1); });
    ASSERT_EQ(job.run(), gridWritten) << terminal.text();
    const std::string screen = terminal.text();
    std::filesystem::remove_all(folder);

    const size_t summary = screen.find("velmora-grid: wrote ");
    ASSERT_NE(summary, std::string::npos) << screen;
    const size_t bar = screen.find("\r[");
    ASSERT_NE(bar, std::string::npos) << "no progress bar in: " << screen.substr(0, 200);
    EXPECT_LT(bar, summary);
    EXPECT_NE(screen.find("left\033[K", bar), std::string::npos) << screen.substr(bar, 200);
    EXPECT_EQ(screen.rfind("\r\033[K", summary), summary - 4) << "bar not erased";
}
