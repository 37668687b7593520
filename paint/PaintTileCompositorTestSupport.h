#pragma once

// Test support: a compositor lent to the paint engine that records what it is handed
// and whether it was made to let go of its effect.

#include "paint/PaintTileCompositor.h"

#include <vector>

namespace qorv::testing {

class RecordingTileCompositor : public PaintTileCompositor {
public:
    explicit RecordingTileCompositor(const LayerEffect* effect) : mEffect(effect) {}
    const LayerEffect* getEffectTarget() const override { return mEffect; }
    void releaseTarget() override
    {
        mEffect = nullptr;
        ++released;
    }
    bool composite(const UDIMTile& tile, const StrokeBuffer& stroke, StrokeBufferGpu*, bool finished) override
    {
        handOvers.push_back({tile, &stroke, finished});
        return true;
    }
    void collectVRAMDetails(ProjectVRAMDetails&) const override { ++counted; }
    void clearTargetCopies() override { ++copiesCleared; }

    struct HandOver {
        UDIMTile tile;
        const StrokeBuffer* stroke;
        bool finished;
    };
    std::vector<HandOver> handOvers;
    int released = 0;
    int copiesCleared = 0;
    mutable int counted = 0;

private:
    const LayerEffect* mEffect;
};

}  // namespace qorv::testing
