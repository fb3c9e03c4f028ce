#include "cli/ProgressBar.h"

#include <algorithm>
#include <cinttypes>
#include <utility>

namespace {

constexpr auto redrawInterval = std::chrono::milliseconds(250);
constexpr int barWidth = 30;

std::string formatDuration(int64_t seconds)
{
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, seconds / 60, seconds % 60);
    return text;
}

} // namespace

ProgressBar::ProgressBar(std::FILE* terminal, int64_t total, Now now)
    : terminal(terminal), total(total), now(std::move(now)), start(this->now()), lastDraw(start)
{}

ProgressBar::~ProgressBar()
{
    finish();
}

std::string ProgressBar::render(int64_t done, int64_t total, Clock::duration elapsed)
{
    const double fraction = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 1.0;
    const int filled = int(fraction * barWidth);
    std::string line(1, '[');
    line.append(filled, '#');
    line.append(barWidth - filled, '.');
    line += "] ";

    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%%", int(fraction * 100.0));
    line += percent;

    // The nodes are finished in blocks, so the first few say little about
    // the pace: estimate only from one percent on.
    if (fraction >= 0.01 && fraction < 1.0) {
        const double seconds = std::chrono::duration<double>(elapsed).count();
        const double left = seconds * (1.0 - fraction) / fraction;
        line += "  " + formatDuration(int64_t(left + 0.5)) + " left";
    }
    return line;
}

void ProgressBar::update(int64_t done)
{
    const Clock::time_point time = now();
    // Nothing is drawn in the first interval: a quick run shows no bar, and
    // a slow one has had time enough for a first estimate.
    if (finished || time - lastDraw < redrawInterval)
        return;
    const std::string line = render(done, total, time - start);
    std::fprintf(terminal, "\r%s\033[K", line.c_str());
    std::fflush(terminal);
    lastDraw = time;
    drawn = true;
}

void ProgressBar::finish()
{
    if (drawn && !finished) {
        std::fputs("\r\033[K", terminal);
        std::fflush(terminal);
    }
    finished = true;
}
