// Everything a search carries from one node to the next: what earlier
// nodes suggest about where the next one will be decided, and so which
// source to try and with what radius. Each value changes the speed, never
// a result: every source checks what it concludes against the node itself
// and declines when its candidates cannot tell, whatever the hints said,
// and a node that every other source declines is searched over its exact
// list (or every segment). A record reset at any node (see
// Options::keepHints) gives the very same bytes.
//
// What a source gathered for a region (a square's segments, an open
// area's) is not a hint but a cache: it serves the nodes within that
// region only, as each source checks.
#ifndef VELMORA_INTERP_RING_HINTS_H
#define VELMORA_INTERP_RING_HINTS_H

#include <cstdint>
#include <limits>

#include "interp/SegmentIndex.h"
#include "interp/ring/Bounds.h"

namespace ring {
struct Hints
{
    // The first nearby search tries a radius that decides a node by ring 4,
    // as good a guess as any before a node has been decided.
    explicit Hints(const RingBounds& bounds) : nearby{bounds.radiusFor(4)} {}

    struct Nearby
    {
        double radius;         // where the last nearby search was decided
        bool suggested = true; // whether the exact list before suggests a nearby search
        int32_t pause = 0;     // nodes that go straight to the exact list
    };
    struct Square
    {
        int32_t widestRing = 0; // the widest deciding ring among the square's nodes so far
        // The centre of the last square gathered and the distance of its
        // 250th nearest segment (see SquareGathering).
        double lastX = 0.0, lastY = 0.0, lastReach = 0.0;
        // How many nodes of the current square needed their exact lists;
        // whether one of them did (its neighbours likely will too).
        int32_t listsNeeded = 0;
        bool listWanted = false;
    };
    struct Open
    {
        bool wanted = false; // whether the open node before searched beyond the candidates' rings
        // The last open node, and the ring each of its searches ended at.
        double lastX = std::numeric_limits<double>::quiet_NaN();
        double lastY = std::numeric_limits<double>::quiet_NaN();
        int32_t firstRing = 0;
        int32_t secondRing = 0;
        // The candidates of the open area that gave the last first and
        // second cuts (-1: none).
        int32_t firstWinner = -1;
        int32_t secondWinner = -1;
    };

    Nearby nearby;
    Square square;
    Open open;
    double widerRadius = 0.0; // where the last wider search was decided (0: none yet)
    // The index's scratch of the queries around single nodes and around
    // squares and open areas: each remembers the reach of its last query.
    SegmentIndex::Search nodeQueries;
    SegmentIndex::Search gatherQueries;
};
} // namespace ring

#endif
