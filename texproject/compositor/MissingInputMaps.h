#pragma once
// The input maps a project derives from its normals (Curvature, Height and AO, when
// their slots are generated ones) made again where what they derive from changed: the
// Normal input map of each tile, else a normal built from the Bump input map. A map
// whose hashes and tile sizes still match is left as it is.
//
// Main thread only.

#include "rux/src/Texture.h"
#include "texproject/compositor/ShaderPile.h"

#include <cstdint>
#include <memory>

namespace qorv {

class LayerProject;

// The bump-to-normal shaders with their defines, and the flat normal they tilt: a 1 x 1
// texture of their own, so the conversion needs no texture file.
struct BumpToNormalShaders {
    ShaderPile pile{"data/shader/paint/layer/bump2normal.vert", "data/shader/paint/layer/bump2normal.frag"};
    uint32_t clipTest = pile.addDefine("CLIP_TEST");
    uint32_t dither = pile.addDefine("USE_DITHER");
    std::unique_ptr<rux::Texture> flatNormal;
};

// Draws the normal of the bump map into the target (flat where the bump is flat):
// `weight` is the normal's height against a slope of one bump step per bump texel.
// False when the shader, the flat normal or the target's output cannot be made.
bool renderBumpToNormal(BumpToNormalShaders& shaders, rux::Texture* target, const rux::Texture* bump, float weight);

// The same over a normal of its own: `base` (not the target, which it is drawn into)
// tilted by the bump's slopes taken `pixelSize` apart in tile coordinates; with a clip
// texture only where its first component is not 0.
struct BumpToNormalDraw {
    rux::Texture* target = nullptr;
    const rux::Texture* base = nullptr;
    const rux::Texture* bump = nullptr;
    const rux::Texture* clip = nullptr;
    float pixelSize[2] = {0.0f, 0.0f};
    float weight = 1.0f;
    // Tilts of the base up to this size count as none (an 8-bit flat normal's 128 is
    // half a step off).
    float flatTilt = 0.0f;
};
bool renderBumpToNormal(BumpToNormalShaders& shaders, const BumpToNormalDraw& draw);

// Regenerates the project's derived maps; true when any was made again. Without an
// enabled Normal or Bump map with textures, every generated derived map is cleared.
bool renderMissingInputMaps(LayerProject& project, BumpToNormalShaders& shaders);

// What the id's derived map is made of, before (intermediate) and after its blend and
// contrast.
uint64_t computeIntermediateGeneratedInputMapHash(const LayerProject& project, uint32_t id);
uint64_t computeGeneratedInputMapHash(const LayerProject& project, uint32_t id);

} // namespace qorv
