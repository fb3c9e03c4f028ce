// WorkerPool: threads started once for a job and handed one round of work
// after another, instead of threads started and joined for every round.
// The calling thread works in every round as well. One caller at a time.
#ifndef VELMORA_INTERP_WORKERPOOL_H
#define VELMORA_INTERP_WORKERPOOL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool
{
public:
    using Work = std::function<void(int32_t worker, int32_t unit)>;

    // Up to `workers` threads in a round, the calling one among them; a
    // thread the system cannot start leaves its share to the others.
    explicit WorkerPool(int32_t workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The threads a round can use, the calling one included.
    int32_t size() const { return static_cast<int32_t>(helpers.size()) + 1; }

    // Calls work(worker, unit) for every unit of [0, count), on at most
    // `workers` threads (worker 0 is the calling thread, the others below
    // `workers`), and returns when all are done. Rethrows the first
    // exception a worker met; the other workers stop early.
    void run(int32_t count, int32_t workers, const Work& work);

    // Calls each(worker) once on every one of at most `workers` threads
    // (worker 0 is the calling thread), at the same time, and returns when
    // all have returned: for work that the threads share out among
    // themselves. Rethrows the first exception a worker met.
    void runOnEach(int32_t workers, const std::function<void(int32_t worker)>& each);

private:
    void start(int32_t count, int32_t workers);
    void finish();
    void serve(int32_t worker);
    void work(int32_t worker);
    void keepFailure();

    std::vector<std::thread> helpers;
    std::mutex lock;
    std::condition_variable roundStarted;
    std::condition_variable roundDone;
    uint64_t round = 0;
    bool closing = false;
    // The round in progress.
    const Work* job = nullptr;
    const std::function<void(int32_t)>* eachWorker = nullptr;
    int32_t units = 0;
    std::atomic<int32_t> nextUnit{0};
    int32_t roundWorkers = 0;
    int32_t busyHelpers = 0;
    std::exception_ptr failure;
};

#endif
