#pragma once

// What one output map of the export settings will look like: the selected project's
// channels drawn through a packing shader, slot by slot as the map assigns channels to
// red, green, blue and alpha. A slot without a channel (or whose channel has nothing to
// show yet) draws white. Each slot shows the project's current output texture of its
// channel (first tile).
//
// Main (GUI drawing) thread only.

#include "gui/Control.h"
#include "texproject/PaintExport.h"

#include <functional>

namespace qorv {

class ShaderResource;
class TextureResource;

class PainterExportPreview : public Control {
public:
    // What the packing shader is given.
    struct Packing {
        // Per slot (red, green, blue, alpha): the texture, null for white.
        TextureResource* slots[4] = {nullptr, nullptr, nullptr, nullptr};
        // One texture feeds all four slots (RGBA, Grayscale).
        bool singleSource = false;
        // Each slot is its own texture's component (or first component for a texture
        // of one channel).
        bool perSlot = true;
        // The alpha slot shows a real channel.
        bool alpha = false;
    };
    // The packing of `asset`, with `texture` giving a channel's texture (null when it has
    // none). Types past the known ones pack as one source.
    static Packing packing(const PaintExport::Asset& asset, const std::function<TextureResource*(uint32_t)>& texture);

    PainterExportPreview();
    ~PainterExportPreview() override;

    void setAssetTemplate(const PaintExport::Asset& asset) { mAsset = asset; }
    const PaintExport::Asset& getAssetTemplate() const { return mAsset; }

    // 81 x 81 units and a margin of one all round.
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    // Lets go of the shared shader and white texture (with the device).
    static void releaseResources();

private:
    PaintExport::Asset mAsset;
};

}  // namespace qorv
