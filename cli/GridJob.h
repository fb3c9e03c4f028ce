// GridJob: one batch run of velmora-grid. Runs the library's job and
// translates its outcome into messages on a stream and an exit status.
#ifndef VELMORA_CLI_GRIDJOB_H
#define VELMORA_CLI_GRIDJOB_H

#include <cstdio>
#include <iosfwd>
#include <string>
#include <utility>

#include "cli/GridExitCode.h"
#include "cli/GridSettings.h"
#include "cli/ProgressBar.h"
#include "velmora/Job.h"

class GridJob
{
public:
    // diagnostics receives one line per node (unless settings.quiet) and
    // messages the warnings, errors and the closing summary; progress, when
    // not null, is the terminal the progress bar is drawn on. None is owned.
    GridJob(GridSettings settings, std::ostream& diagnostics, std::ostream& messages, std::FILE* progress);

    // The clock the progress bar reads; the steady clock unless set.
    void setProgressClock(ProgressBar::Now clock) { progressClock = std::move(clock); }

    GridExitCode run();

private:
    GridExitCode translate(const velmora::GridOutcome& outcome);
    void reportSummary(const velmora::GridOutcome& outcome, double seconds);
    void report(const std::string& text);

    GridSettings settings;
    std::ostream& diagnostics;
    std::ostream& messages;
    std::FILE* progress;
    ProgressBar::Now progressClock = ProgressBar::Clock::now;
};

#endif
