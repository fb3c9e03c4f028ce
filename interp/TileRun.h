// TileRun: the tiles of a whole run handed to the threads of a pool one at
// a time, from one counter, with no pause between blocks. The tiles come in
// blocks; as soon as every tile of the oldest block is done, the calling
// thread hands the block on (its diagnostic lines and progress, in block
// order) between tiles of its own, while the other threads go on with the
// blocks after it. At most `window` blocks are in flight, so what the
// blocks keep (their lines) stays bounded; a thread that would start a
// block beyond the window waits until the oldest one is handed on.
//
// It knows nothing of nodes or searches: work() does a tile, finish()
// hands a block on and says whether the run goes on.
#ifndef VELMORA_INTERP_TILERUN_H
#define VELMORA_INTERP_TILERUN_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class WorkerPool;

class TileRun
{
public:
    // Tile `tile` of block `block`, on thread `worker` (0: the calling one).
    // `slot` (block % window) names the block's place among those in
    // flight, for what it keeps until it is handed on.
    using Work = std::function<void(int32_t worker, int32_t block, int32_t tile, int32_t slot)>;
    // Hands a finished block on, on the calling thread, blocks in order;
    // false ends the run after it: no further block is handed on.
    using Finish = std::function<bool(int32_t block, int32_t slot)>;

    // tilesPerBlock: the tiles of each block, in order (blocks may be
    // empty); window: the most blocks in flight (at least 1).
    TileRun(std::vector<int32_t> tilesPerBlock, int32_t window);

    int32_t window() const { return blocksInFlight; }

    // Runs every tile on at most `workers` threads of the pool and hands
    // every block on; returns the blocks handed on (all of them, unless
    // finish() ended the run). Tiles of blocks after the last one handed
    // on may have been worked too. An exception of work() or finish()
    // stops the other threads promptly and is rethrown.
    int32_t run(WorkerPool& pool, int32_t workers, const Work& work, const Finish& finish);

private:
    struct Tile
    {
        int32_t block = 0;
        int32_t tile = 0;
    };
    // The tiles a thread claimed at once and has not started yet: runs of
    // neighbouring tiles keep a thread's search near the segments it
    // gathered last.
    struct Claimed
    {
        int64_t next = 0;
        int64_t end = 0;
    };

    void workerLoop(int32_t worker);
    void callerLoop();
    bool claim(int32_t worker, Tile& tile);
    bool waitForWindow(int32_t block);
    void doTile(int32_t worker, const Tile& tile);
    bool handOnFinished();
    void openSlot(int32_t block);
    void abort();

    std::vector<int32_t> tiles;
    std::vector<int64_t> firstTile; // of each block, and the total at the end
    int32_t blocks = 0;
    int32_t blocksInFlight = 1;

    const Work* work = nullptr;
    const Finish* finish = nullptr;
    std::atomic<int64_t> nextTile{0};
    int32_t runWorkers = 1;
    std::vector<Claimed> claimed; // by each worker
    // Blocks handed on so far; tiles of blocks from handedOn + window on
    // wait.
    std::atomic<int32_t> handedOn{0};
    std::atomic<bool> stopped{false};
    // Tiles of the block in each slot that are not done yet.
    std::unique_ptr<std::atomic<int32_t>[]> tilesLeft;
    std::mutex lock;
    std::condition_variable changed; // a block done, handed on, or the run stopped
};

#endif
