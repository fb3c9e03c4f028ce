/*
 * Shares rounds of work between the calling thread and helper threads that live as long as the
 * pool. The job's pointer is stored first, then start() sets the counters and raises the round
 * number under the lock, which wakes the helpers. The caller and the helpers taking part run the
 * same work(), and finish() blocks until the last helper has reported, then rethrows the first
 * failure kept. Only then may another round begin.
 */
#include "interp/WorkerPool.h"

#include <algorithm>
#include <system_error>
#include <utility>

WorkerPool::WorkerPool(int32_t workers)
{
    for (int32_t worker = 1; worker < workers; ++worker) {
        try {
            helpers.emplace_back(&WorkerPool::serve, this, worker);
        } catch (const std::system_error&) {
            // Stopping at the first failure leaves no gap in the worker numbers, so they all stay
            // below size().
            break;
        }
    }
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        closing = true;
    }
    roundStarted.notify_all();
    for (std::thread& helper : helpers)
        helper.join();
}

void WorkerPool::run(int32_t count, int32_t workers, const Work& work)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        job = &work;
    }
    start(count, workers);
    this->work(0);
    finish();
}

void WorkerPool::runOnEach(int32_t workers, const std::function<void(int32_t)>& each)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        eachWorker = &each;
    }
    start(0, workers);
    work(0);
    finish();
}

void WorkerPool::start(int32_t count, int32_t workers)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        units = count;
        nextUnit = 0;
        // With three helpers size() is 4: a request for 9 workers gives 4, and one for 0 gives 1,
        // the caller alone.
        roundWorkers = std::clamp(workers, 1, size());
        busyHelpers = roundWorkers - 1;
        failure = nullptr;
        ++round;
    }
    roundStarted.notify_all();
}

void WorkerPool::finish()
{
    std::unique_lock<std::mutex> guard(lock);
    roundDone.wait(guard, [this] { return busyHelpers == 0; });
    // work() picks its mode by eachWorker, so a pointer left behind would divert the next run().
    job = nullptr;
    eachWorker = nullptr;
    if (failure)
        std::rethrow_exception(std::exchange(failure, nullptr));
}

// A helper's life: wait for a round it takes part in, work, report.
void WorkerPool::serve(int32_t worker)
{
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock);
            // Comparing with seen keeps a helper that has finished its share from joining the same
            // round again.
            roundStarted.wait(guard, [&] { return closing || (round != seen && worker < roundWorkers); });
            if (closing)
                return;
            seen = round;
        }
        work(worker);
        {
            const std::lock_guard<std::mutex> guard(lock);
            --busyHelpers;
        }
        roundDone.notify_one();
    }
}

// Takes units of the round until none is left, or runs the round's
// function for each worker once.
void WorkerPool::work(int32_t worker)
{
    if (eachWorker != nullptr) {
        try {
            (*eachWorker)(worker);
        } catch (...) {
            keepFailure();
        }
        return;
    }
    for (;;) {
        const int32_t unit = nextUnit.fetch_add(1);
        if (unit >= units)
            return;
        try {
            (*job)(worker, unit);
        } catch (...) {
            keepFailure();
            nextUnit = units; // let the others stop early
        }
    }
}

void WorkerPool::keepFailure()
{
    const std::lock_guard<std::mutex> guard(lock);
    if (!failure)
        failure = std::current_exception();
}
