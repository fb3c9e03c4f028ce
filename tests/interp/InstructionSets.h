// The instruction sets the vector lanes can run on here, and a guard that
// runs them on one of those while it lives: the equivalence suites hold
// every set against the plain procedure.
#ifndef VELMORA_TESTS_INTERP_INSTRUCTION_SETS_H
#define VELMORA_TESTS_INTERP_INSTRUCTION_SETS_H

#include <vector>

#include <gtest/gtest.h>

#include "interp/NodeBatch.h"

// On this project's machine AVX3 (AVX-512), AVX2, SSE4, SSSE3 and the
// portable version: the processor's best first and the portable one last,
// as found before any is forced.
inline const std::vector<NodeBatch::Target>& instructionSets()
{
    static const std::vector<NodeBatch::Target> targets = NodeBatch::availableTargets();
    return targets;
}

// Runs the vector lanes on one instruction set while it lives.
class ForcedTarget
{
public:
    explicit ForcedTarget(const NodeBatch::Target& target)
    {
        NodeBatch::forceTarget(target.id);
        EXPECT_EQ(NodeBatch::targetName(), target.name);
    }
    ~ForcedTarget() { NodeBatch::forceTarget(0); }
    ForcedTarget(const ForcedTarget&) = delete;
    ForcedTarget& operator=(const ForcedTarget&) = delete;
};

#endif
