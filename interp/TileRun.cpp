#include "interp/TileRun.h"

#include <algorithm>
#include <utility>

#include "interp/WorkerPool.h"

namespace {
// The most tiles a thread claims at once.
constexpr int64_t tilesPerClaim = 32;
} // namespace

TileRun::TileRun(std::vector<int32_t> tilesPerBlock, int32_t window)
    : tiles(std::move(tilesPerBlock)), blocks(static_cast<int32_t>(tiles.size())),
      blocksInFlight(std::max(window, 1)), tilesLeft(new std::atomic<int32_t>[blocksInFlight])
{
    firstTile.assign(tiles.size() + 1, 0);
    for (size_t b = 0; b < tiles.size(); ++b) {
        tiles[b] = std::max(tiles[b], 0);
        firstTile[b + 1] = firstTile[b] + tiles[b];
    }
}

int32_t TileRun::run(WorkerPool& pool, int32_t workers, const Work& tileWork, const Finish& blockFinish)
{
    work = &tileWork;
    finish = &blockFinish;
    nextTile = 0;
    runWorkers = std::max(workers, 1);
    claimed.assign(static_cast<size_t>(runWorkers), Claimed());
    handedOn = 0;
    stopped = false;
    for (int32_t block = 0; block < std::min(blocksInFlight, blocks); ++block)
        openSlot(block);
    pool.runOnEach(workers, [this](int32_t worker) {
        try {
            if (worker == 0)
                callerLoop();
            else
                workerLoop(worker);
        } catch (...) {
            abort();
            throw;
        }
    });
    return handedOn;
}

void TileRun::workerLoop(int32_t worker)
{
    Tile tile;
    while (claim(worker, tile) && waitForWindow(tile.block))
        doTile(worker, tile);
}

// The calling thread hands on every block as soon as it is done, and works
// tiles in between; with no tile left to claim it waits for the blocks
// still worked by the others.
void TileRun::callerLoop()
{
    while (handOnFinished()) {
        Tile tile;
        if (!claim(0, tile)) {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [this] { return stopped || tilesLeft[handedOn % blocksInFlight] == 0; });
            continue;
        }
        // Beyond the window: the blocks before it are held by the other
        // threads, which are working their tiles, never waiting.
        while (tile.block >= handedOn + blocksInFlight) {
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [this] { return stopped || tilesLeft[handedOn % blocksInFlight] == 0; });
            }
            if (!handOnFinished())
                return;
        }
        doTile(0, tile);
    }
}

// A thread claims a run of neighbouring tiles at a time: up to
// tilesPerClaim while many are left, one at a time towards the end, so
// that the threads finish together.
bool TileRun::claim(int32_t worker, Tile& tile)
{
    if (stopped)
        return false;
    Claimed& mine = claimed[static_cast<size_t>(worker)];
    const int64_t total = firstTile.back();
    if (mine.next == mine.end) {
        const int64_t left = total - nextTile.load(std::memory_order_relaxed);
        const int64_t run = std::clamp<int64_t>(left / (int64_t(runWorkers) * 8), 1, tilesPerClaim);
        mine.next = nextTile.fetch_add(run);
        mine.end = std::min(mine.next + run, total);
        if (mine.next >= total) {
            mine.next = mine.end = total;
            return false;
        }
    }
    const int64_t next = mine.next++;
    // The last block starting at or before the tile: empty blocks share
    // their start with the block after them.
    const auto after = std::upper_bound(firstTile.begin(), firstTile.end(), next);
    tile.block = static_cast<int32_t>(after - firstTile.begin() - 1);
    tile.tile = static_cast<int32_t>(next - firstTile[tile.block]);
    return true;
}

bool TileRun::waitForWindow(int32_t block)
{
    if (block < handedOn + blocksInFlight)
        return !stopped;
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return stopped || block < handedOn + blocksInFlight; });
    return !stopped;
}

void TileRun::doTile(int32_t worker, const Tile& tile)
{
    const int32_t slot = tile.block % blocksInFlight;
    (*work)(worker, tile.block, tile.tile, slot);
    if (tilesLeft[slot].fetch_sub(1, std::memory_order_acq_rel) == 1) {
        const std::lock_guard<std::mutex> guard(lock);
        changed.notify_all();
    }
}

// Hands on the finished blocks at the head of the run, in order; false
// when the run is over: every block handed on, or finish() ended it.
bool TileRun::handOnFinished()
{
    while (!stopped && handedOn < blocks &&
           tilesLeft[handedOn % blocksInFlight].load(std::memory_order_acquire) == 0) {
        const int32_t block = handedOn;
        const bool goOn = (*finish)(block, block % blocksInFlight);
        // The slot is free again; its next block may start once the count
        // of blocks handed on says so.
        if (block + blocksInFlight < blocks)
            openSlot(block + blocksInFlight);
        {
            const std::lock_guard<std::mutex> guard(lock);
            handedOn = block + 1;
            stopped = stopped || !goOn;
        }
        changed.notify_all();
    }
    return !stopped && handedOn < blocks;
}

void TileRun::openSlot(int32_t block)
{
    tilesLeft[block % blocksInFlight].store(tiles[block], std::memory_order_relaxed);
}

void TileRun::abort()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        stopped = true;
    }
    changed.notify_all();
}
