#pragma once

// Small pictures of vector strokes: the stroke preview of a vector layer's panel and the
// thumbnails of vector brush presets. The previewer owns a private texture project
// ("Spline Previewer") with one vector layer ("Vector Previewer Layer") whose plain UV
// spline holds two fixed shapes: an open curve for strokes and a closed lens for solid
// fills. A preview copies the previewed layer's style and width into that layer,
// composites the private project and draws it as a material on the preview square into
// `output` ("SplinePreviewer output"). The previewed layer is never touched.
//
// Main thread only (device work through the project and the material previewer).

#include "core/SmartReference.h"
#include "texproject/Channels.h"
#include "texproject/SmartProject.h"

#include <cstdint>

namespace qorv {

class EffectRasterized;
class EffectSpline;
class Image;
class JSONObject;
class LayerProject;
class TextureResource;

class SplinePreviewer : public SmartReferenceObject {
public:
    // `thumbnailVariant`: the diagonal curve of preset thumbnails, else the panel's
    // horizontal one.
    SplinePreviewer(uint32_t width, uint32_t height, ChannelBitmask channels, bool thumbnailVariant);
    ~SplinePreviewer() override;
    SplinePreviewer(const SplinePreviewer&) = delete;
    SplinePreviewer& operator=(const SplinePreviewer&) = delete;

    // The private project's tiles become width x width and the output width x height;
    // nothing happens when the tiles already have that width (the height is not asked).
    void resize(uint32_t width, uint32_t height);
    // Takes the source's style, render mode and width when given (a vector layer, or a
    // paint layer whose brush draws tubes), then draws.
    void updatePreviewer(const EffectRasterized* source);
    // Applies a vector brush preset to the preview layer and draws.
    void updateFromJSON(const JSONObject& preset);
    // The preview's stroke width for a source: a vector layer's width at its display
    // scale, else the brush size, both brought to the preview's scale (0.01 .. 0.2).
    static float previewWidth(const EffectRasterized& source);

    // The last picture drawn (null before the first or when nothing could be drawn).
    SmartReference<TextureResource> output;
    // The thumbnail material is linked to the private project; a resize or a change of
    // the project's channels links it again on the next draw.
    bool materialLinked = false;

    LayerProject* getProject() const { return mSmart.project.get(); }
    EffectSpline* getPreviewEffect() const;
    // The picture of the last draw, as the output holds it.
    const SmartReference<Image>& getImage() const { return mImage; }

private:
    void render();

    SmartMaterial::SmartProject mSmart;
    uint32_t mOutputWidth = 0, mOutputHeight = 0;
    SmartReference<Image> mImage;
};

}  // namespace qorv
