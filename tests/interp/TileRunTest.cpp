// The tiles of a whole run shared out from one counter: every tile done
// once, each block handed on once, in order, on the calling thread, only
// after all its tiles are done; no tile started beyond the window of blocks
// in flight; a stop after a block hands on no block after it; an exception
// reaches the caller. Whatever the threads' turns, so on any machine.
#include "interp/TileRun.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "interp/WorkerPool.h"

namespace {

// One scenario for runCase(). The index into tilesPerBlock is the block number; window serves both
// as the limit of blocks in flight and as the number of slots the checks expect.
struct RunCase
{
    const char* name;
    std::vector<int32_t> tilesPerBlock;
    int32_t window;
    int32_t workers;
    int32_t stopAfter; // the block whose finish() says stop; -1: none
};

// What one run saw.
struct Seen
{
    // How often each tile of each block was done. The counts are atomic since tiles run on several
    // workers, and each inner vector is built at its full size because atomics can be neither
    // copied nor moved.
    std::vector<std::vector<std::atomic<int32_t>>> tileDone;
    std::vector<int32_t> finished; // blocks in the order handed on
    std::vector<std::string> faults;
    std::mutex faultLock;
    std::atomic<int32_t> handedOn{0};
    std::atomic<bool> offCallerThread{false};

    explicit Seen(const std::vector<int32_t>& tiles)
    {
        for (const int32_t count : tiles)
            tileDone.emplace_back(static_cast<size_t>(std::max(count, 0)));
    }
    // Workers call this too, so it collects text under a lock; the tests then expect an empty
    // list, and a failure prints its contents.
    void fault(const std::string& what)
    {
        const std::lock_guard<std::mutex> guard(faultLock);
        faults.push_back(what);
    }
};

// Runs one case with callbacks that check the rules while blocks are in flight, and passes on the
// result of TileRun::run(), which the tests compare with the number of blocks handed on.
int32_t runCase(const RunCase& c, WorkerPool& pool, Seen& seen)
{
    TileRun run(c.tilesPerBlock, c.window);
    const std::thread::id caller = std::this_thread::get_id();
    const auto work = [&](int32_t, int32_t block, int32_t tile, int32_t slot) {
        // handedOn only grows, so a late reading cannot accuse a permitted tile. With 12 blocks
        // handed on and a window of 8, blocks up to 19 may start.
        const int32_t handedOn = seen.handedOn.load();
        if (block >= handedOn + c.window)
            seen.fault("tile of block " + std::to_string(block) + " started with " +
                       std::to_string(handedOn) + " blocks handed on");
        // With a window of 3, blocks 2 and 5 both use slot 2; they can share it because block 5
        // may not start until block 2 has been handed on.
        if (slot != block % c.window)
            seen.fault("block " + std::to_string(block) + " in slot " + std::to_string(slot));
        ++seen.tileDone[static_cast<size_t>(block)][static_cast<size_t>(tile)];
    };
    const auto finish = [&](int32_t block, int32_t slot) {
        if (std::this_thread::get_id() != caller)
            seen.offCallerThread = true;
        if (slot != block % c.window)
            seen.fault("block " + std::to_string(block) + " handed on from slot " + std::to_string(slot));
        for (size_t t = 0; t < seen.tileDone[static_cast<size_t>(block)].size(); ++t)
            if (seen.tileDone[static_cast<size_t>(block)][t] != 1)
                seen.fault("block " + std::to_string(block) + " handed on before tile " + std::to_string(t));
        seen.finished.push_back(block);
        // Set before returning, so that a tile admitted because of this block finds the raised
        // count in its window check.
        seen.handedOn = block + 1;
        return block != c.stopAfter;
    };
    return run.run(pool, c.workers, work, finish);
}

} // namespace

TEST(TileRun, HandsEveryBlockOnInOrderAfterAllItsTilesWithinTheWindow)
{
    // Blocks without tiles have no last tile to set off their handing on, yet they must turn up in
    // their place in the order.
    const RunCase cases[] = {
        {"one block, one thread", {5}, 8, 1, -1},
        {"many blocks, one thread", {3, 1, 4, 1, 5, 9, 2, 6}, 2, 1, -1},
        {"many blocks, window of one", std::vector<int32_t>(40, 7), 1, 4, -1},
        {"many blocks, window of eight", std::vector<int32_t>(200, 13), 8, 6, -1},
        {"empty blocks among others", {0, 4, 0, 0, 9, 0, 1, 0}, 3, 4, -1},
        {"only empty blocks", {0, 0, 0}, 2, 3, -1},
        {"no blocks", {}, 4, 3, -1},
        {"more threads than tiles", {1, 1}, 8, 6, -1},
        {"uneven blocks, the last one small", {100, 100, 100, 3}, 2, 5, -1},
    };
    WorkerPool pool(6);
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen(c.tilesPerBlock);
        const int32_t handedOn = runCase(c, pool, seen);
        const int32_t blocks = static_cast<int32_t>(c.tilesPerBlock.size());
        EXPECT_EQ(handedOn, blocks);
        std::vector<int32_t> inOrder;
        for (int32_t b = 0; b < blocks; ++b)
            inOrder.push_back(b);
        EXPECT_EQ(seen.finished, inOrder);
        // Looks again after the run, as finish() would miss a tile repeated once its block had
        // been handed on.
        for (int32_t b = 0; b < blocks; ++b)
            for (size_t t = 0; t < seen.tileDone[static_cast<size_t>(b)].size(); ++t)
                EXPECT_EQ(seen.tileDone[static_cast<size_t>(b)][t], 1) << "block " << b << " tile " << t;
        EXPECT_EQ(seen.faults, std::vector<std::string>{});
        EXPECT_FALSE(seen.offCallerThread);
    }
}

TEST(TileRun, AStopAfterABlockHandsNoLaterBlockOnAndStartsNoneBeyondTheWindow)
{
    // Stopping after block 12 with a window of 8 means 13 blocks handed on, so blocks up to 20 may
    // have started and 21 to 29 must be untouched. For the stop at block 29 the last loop has
    // nothing to check.
    const RunCase cases[] = {
        {"stop after the first block", std::vector<int32_t>(30, 11), 4, 6, 0},
        {"stop in the middle", std::vector<int32_t>(30, 11), 8, 6, 12},
        {"stop in the middle, one thread", std::vector<int32_t>(30, 11), 8, 1, 12},
        {"stop at the last block", std::vector<int32_t>(30, 11), 3, 4, 29},
    };
    WorkerPool pool(6);
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen(c.tilesPerBlock);
        const int32_t handedOn = runCase(c, pool, seen);
        EXPECT_EQ(handedOn, c.stopAfter + 1);
        ASSERT_EQ(seen.finished.size(), static_cast<size_t>(c.stopAfter + 1));
        EXPECT_EQ(seen.finished.back(), c.stopAfter);
        // Blocks from the window's end on were never started.
        for (size_t b = static_cast<size_t>(c.stopAfter + 1 + c.window); b < seen.tileDone.size(); ++b)
            for (size_t t = 0; t < seen.tileDone[b].size(); ++t)
                EXPECT_EQ(seen.tileDone[b][t], 0) << "block " << b << " tile " << t;
        EXPECT_EQ(seen.faults, std::vector<std::string>{});
    }
}

TEST(TileRun, AnExceptionOfATileOrOfAHandingOnReachesTheCaller)
{
    WorkerPool pool(4);
    for (const bool inFinish : {false, true}) {
        SCOPED_TRACE(inFinish ? "handing on" : "tile");
        TileRun run(std::vector<int32_t>(50, 20), 4);
        // Block 7 fails and is never handed on, so a window of 4 admits blocks up to 10, at most
        // 220 tiles in all. The limit checked below is 840, the tiles of blocks 8 to 49.
        std::atomic<int32_t> tilesAfterFailure{0};
        std::atomic<bool> failed{false};
        EXPECT_THROW(run.run(
                         pool, 4,
                         [&](int32_t, int32_t block, int32_t tile, int32_t) {
                             // Other workers may still start tiles before the failure stops them,
                             // which is why the check below is a bound and not zero.
                             if (failed)
                                 ++tilesAfterFailure;
                             if (!inFinish && block == 7 && tile == 3) {
                                 failed = true;
                                 throw std::runtime_error("tile");
                             }
                         },
                         [&](int32_t block, int32_t) {
                             if (inFinish && block == 7) {
                                 failed = true;
                                 throw std::runtime_error("handing on");
                             }
                             return true;
                         }),
                     std::runtime_error);
        // The others stopped within the window instead of doing the rest.
        EXPECT_LT(tilesAfterFailure.load(), 50 * 20 - 8 * 20);
    }
    // The pool goes on serving.
    std::atomic<int32_t> calls{0};
    // This makes one call per worker, so a worker lost to the exceptions would leave the count
    // short.
    pool.runOnEach(4, [&](int32_t) { ++calls; });
    EXPECT_EQ(calls.load(), std::min(4, pool.size()));
}
