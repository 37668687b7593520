#pragma once

// What a material surface (the fill source of a fill or paint layer) looks like on the
// preview ball: each requested channel of the surface becomes a small channel texture,
// the textures are linked into a private preview material by the selected project's
// linker, and the material is drawn by the previewer into the caller's thumbnail. One
// instance serves every surface editor.
//
// The channel textures are drawn by the fill layer's own code (SurfacePreviewFill): the
// projector's tiling (placements over the mesh laid by UV), the channels' adjustments,
// a reference material's paint; a channel the fill draws nothing for (a material channel
// its paint has no value for) shows its goal colour. The mask is shown as grey.
//
// Main thread only; the final draw waits for shader compiles.

#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/editor/MaterialPreviewer.h"
#include "rux/src/ShaderResource.h"
#include "texproject/Channels.h"

#include <cstdint>
#include <memory>

namespace qorv {

class LayerProject;
class MaterialSurface;
class SurfacePreviewFill;

class MaterialSurfacePreviewer : public MaterialPreviewer {
public:
    MaterialSurfacePreviewer();
    ~MaterialSurfacePreviewer() override;

    // The preview material: the built-in default named "Surface Previewer", in no set.
    void createMaterial();
    // Draws the surface's channels into `target` (a new 512 x 512 RGBA8 texture of tile
    // 1001 when empty); `project` gives the channel formats (defaults without one),
    // `frames` is the surface's frame count (1 for a still surface). True when something
    // changed since the last call (a new target, or any channel visited); false, drawing
    // nothing, when nothing did and `force` is false.
    bool updateSurfacePreview(const MaterialSurface& surface, const LayerProject* project, ChannelBitmask channels,
                              SmartReference<TextureResource>& target, bool force, int32_t frames);

    // Per channel, the surface channel's hash mixed with the frame count last seen.
    uint64_t channelHashes[kChannelCount] = {};
    SmartReference<Material> material;
    ChannelBitmask lastChannels{0xFFFFFFu};
    // Turns the mask channel's texture into the grey RGBA8 maskTexture.
    SmartReference<ShaderResource> maskShader;
    // RGBA8 copy of the mask channel, made on first use and reused (made again for a
    // box of another size).
    SmartReference<TextureResource> maskTexture;
    // Draws each channel with the fill layer's code.
    std::unique_ptr<SurfacePreviewFill> fill;
};

}  // namespace qorv
