#pragma once

// A tile's compositor as the paint engine keeps it: the layer that takes the paint makes
// it around its own compositing, above the engine, and lends it to the engine's record
// of the tile (LayerPainter::setTileCompositor), or a renderer lends one for all tiles
// (LayerPainter::setAlternatePaintCompositor). The engine compares the effect it lays
// into, makes it let go of that effect when the effect or its project goes, and hands a
// lent one for all tiles the stroke itself.
//
// Main thread only.

#include "core/SmartReference.h"
#include "texproject/PaintingTile.h"

namespace qorv {

class LayerEffect;
class ProjectVRAMDetails;
class StrokeBuffer;
class StrokeBufferGpu;

class PaintTileCompositor : public SmartReferenceObject {
public:
    ~PaintTileCompositor() override = default;

    // The effect the tile's paint goes into; null once it let go of it. Only compared.
    virtual const LayerEffect* getEffectTarget() const = 0;
    // Lets go of the effect and of every texture of it it holds (outputs, copies of what
    // the tile showed): nothing reaches the effect through it afterwards.
    virtual void releaseTarget() = 0;
    // Lays the tile's stroke so far (`device`: its device buffer, null when the stroke has
    // none), `finished` on the stroke's last hand-over; false when it could not. Called
    // for the compositor lent for all tiles; a tile record's is reached by the layer's
    // own hand-over, and the default refuses.
    virtual bool composite(const UDIMTile& tile, const StrokeBuffer& stroke, StrokeBufferGpu* device, bool finished)
    {
        (void)tile;
        (void)stroke;
        (void)device;
        (void)finished;
        return false;
    }
    // Drops its copies of what the tile showed before the stroke (taken again by the next).
    virtual void clearTargetCopies() {}
    // Counts the device textures it holds into a project's memory report.
    virtual void collectVRAMDetails(ProjectVRAMDetails& details) const { (void)details; }
};

}  // namespace qorv
