// NodeBatch: the per-node formulas of the ring search (interp/ring/),
// worked out for one segment and all nodes of a square at once, one node
// per vector lane, on the best instruction set the processor offers
// (chosen at run time; a portable version serves every other processor).
//
// Every lane performs exactly the operations of the scalar formula it
// stands for, in the same order: IEEE add, subtract, multiply, divide and
// square root, no fused multiply-add (this file's code is built with
// -ffp-contract=off), no reassociation, no approximate reciprocal; the
// comparisons and selections reproduce std::min, std::max and std::clamp
// including their answers for not-a-number operands. So each lane's value
// is bit for bit the scalar one, whichever instruction set runs it.
//
// All arrays hold `count` values (at most maxLanes), read or written by
// the call; the caller owns them.
#ifndef VELMORA_INTERP_NODE_BATCH_H
#define VELMORA_INTERP_NODE_BATCH_H

#include <cstdint>
#include <string>
#include <vector>

namespace NodeBatch {
// The most nodes a call handles: those of a square of 4 x 4.
constexpr int32_t maxLanes = 16;

// The segment, with its length sqrt(dx * dx + dy * dy) and 1 / length.
struct Segment
{
    double x1, y1, x2, y2;
    double length, inverseLength;
};

// The constants of the bounds (see ring::RingBounds::earliestRingWithin
// and ring::RingBounds::band).
struct Bounds
{
    double buffer;
    double inverseBuffer;
    double bandSlack;
    double tangentSlack;
    double hugeLength;
    double largestRing;
};

// The square of the distance from each node to the segment's nearest point
// (ring::RingBounds::nearestPointSquared).
void nearestPointSquared(const Segment& s, const double* px, const double* py, int32_t count,
                         double* squared);

// For a segment longer than the bounds' smallest length: each node's
// distance to the nearer end point, sqrt(min(q1, q2)) as the segment
// index ranks it; its earliest ring (ring::RingBounds::earliestRingWithin
// with the step trusted); and from `squared` (nearestPointSquared) the band
// of rings that can cut it (ring::RingBounds::band), whole numbers held as
// doubles, with `untrusted` set to 1 where that band falls back to the
// scalar untrustedBand (or is not finite) and 0 elsewhere.
void workOut(const Segment& s, const Bounds& bounds, const double* px, const double* py,
             const double* squared, int32_t count, double* distance, double* earliest, double* firstRing,
             double* lastRing, uint8_t* untrusted);

// The exact ring cut test (ring l of radius l * buffer cuts the segment
// strictly inside), run for each node from firstRing up to lastRing for at
// most `rounds` rings. `ring` receives the first ring that cuts, 0 when no
// ring up to lastRing does, or minus the ring to go on from when the
// rounds ran out first. Lanes whose firstRing exceeds lastRing get 0.
void firstCutRings(const Segment& s, double buffer, const double* px, const double* py,
                   const double* firstRing, const double* lastRing, int32_t count, int32_t rounds,
                   double* ring);

// The crossing test of the ring search (ring::pieceCrossesSegment) of the piece from
// P to I against segments from..end - 1 of the columns, those of height
// `height` only, a vector of segments at a time. Returns the first that
// the piece crosses strictly inside both, or `end` when none does. The
// columns hold at least `end` values.
int32_t firstCrossing(const double* x1, const double* y1, const double* x2, const double* y2,
                      const double* heights, double height, int32_t from, int32_t end, double px, double py,
                      double ix, double iy);

// How many doubles a vector of that instruction set holds. Working out
// all nodes of a square where only the node searched needs a value pays
// only from 4 lanes on: with 2 (SSE4) or 1 (the portable version) the
// square's nodes are better worked out one by one, as they need it.
int32_t lanesPerVector();

// The instruction set the calls above run on.
std::string targetName();

// For tests: the instruction sets this processor can run the calls on,
// best first, each with its name; and a way to force one of them (0 lets
// the processor's best be chosen again).
struct Target
{
    int64_t id;
    std::string name;
};
std::vector<Target> availableTargets();
void forceTarget(int64_t id);
} // namespace NodeBatch

#endif
