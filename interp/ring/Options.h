// What a test may switch off in the ring search, and what it counts: which
// source decided each node. Switching a source off changes the speed only:
// the node goes on to the next source, down to the exact list of 250 and
// the search over every segment, which cannot be switched off since they
// define the outcome.
#ifndef VELMORA_INTERP_RING_OPTIONS_H
#define VELMORA_INTERP_RING_OPTIONS_H

#include <array>
#include <cstdint>

namespace ring {
struct Options
{
    bool squareGathering = true; // a square's nodes over the segments gathered around it
    bool squareExactList = true; // a square's node over its exact list out of a wider gathering
    bool nearby = true;          // a node alone over the segments within a radius
    bool openAreas = true;       // open nodes side by side over one gathering
    bool widerRadius = true;     // the wider search within a growing radius before every segment
    bool longAndLevel = true;    // the bounds of long segments and the list of nearly level ones
    bool tinyScale = true;       // nodes where the cut test's products underflow for every segment
    bool keepHints = true;       // false: every node starts from fresh hints (see Hints.h)

    bool operator==(const Options&) const = default;
};

// The sources that decide a node. Each node is decided once among its 250
// candidates (the first four, nothingWithinReach or tinyScale), and a node
// those leave open once more by the wider search (openArea, widerRadius,
// everySegment). tinyScale decides the wider search as well.
enum class Source : uint8_t
{
    squareGathering,
    squareExactList,
    nearby,
    exactList,
    nothingWithinReach,
    openArea,
    widerRadius,
    everySegment,
    tinyScale,
};
constexpr int32_t sourceCount = 9;

constexpr const char* sourceName(Source source)
{
    constexpr const char* names[sourceCount] = {"square gathering", "square exact list",    "nearby",
                                                "exact list",       "nothing within reach", "open area",
                                                "wider radius",     "every segment",        "tiny scale"};
    return names[static_cast<int32_t>(source)];
}

// How many nodes each source decided.
struct SourceCounts
{
    std::array<int64_t, sourceCount> nodes{};

    void add(Source source) { ++nodes[static_cast<size_t>(source)]; }
    int64_t operator[](Source source) const { return nodes[static_cast<size_t>(source)]; }
    SourceCounts& operator+=(const SourceCounts& more)
    {
        for (size_t k = 0; k < nodes.size(); ++k)
            nodes[k] += more.nodes[k];
        return *this;
    }
};
} // namespace ring

#endif
