#pragma once

// A small picture of how a layer's strokes look: the stroke preview of a vector layer's
// panel and of a paint layer's tube brush. Each texture project keeps one for its
// panels (LayerProject::getSplinePreviewer); what draws it lives above this library and
// is made through LayerProject::splinePreviewerFactory.
//
// Main thread only.

#include "core/SmartReference.h"

#include <cstdint>

namespace qorv {

class LayerEffect;
class TextureResource;

class StrokePreviewer : public SmartReferenceObject {
public:
    // The picture's size in texels; an unchanged width keeps the picture as it is.
    virtual void resize(uint32_t width, uint32_t height) = 0;
    // Draws the source's strokes (its style, surface, brush and channels; the last
    // source again when null).
    virtual void preview(const LayerEffect* source) = 0;
    // The last picture drawn; null before the first or when nothing could be drawn.
    virtual TextureResource* previewTexture() const = 0;
};

}  // namespace qorv
