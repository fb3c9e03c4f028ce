// ProgressBar: a one-line progress display on a terminal: a bar, the
// percentage done and an estimate of the time left. Draws first a quarter
// of a second after the start, then at most four times a second, however
// often it is told, and erases itself when done.
#ifndef VELMORA_CLI_PROGRESSBAR_H
#define VELMORA_CLI_PROGRESSBAR_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

class ProgressBar
{
public:
    using Clock = std::chrono::steady_clock;
    // Where the bar reads the time; tests give it a clock of their own.
    using Now = std::function<Clock::time_point()>;

    // Draws on terminal (not owned); total is the number of steps.
    ProgressBar(std::FILE* terminal, int64_t total, Now now = Clock::now);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(int64_t done);
    // Erases the line; called by the destructor if not before.
    void finish();

    // The text of the line for a given state, without the carriage return.
    static std::string render(int64_t done, int64_t total, Clock::duration elapsed);

private:
    std::FILE* terminal;
    int64_t total;
    Now now;
    Clock::time_point start;
    Clock::time_point lastDraw;
    bool drawn = false;
    bool finished = false;
};

#endif
