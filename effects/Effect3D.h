#pragma once
// The base of effects placed on the mesh through a projector (checker, scratch, blur,
// dirt, tiles and the mapped procedural effects): the projector, made in 3D mode, its
// block "Ef3D" after the effect base's, its part of the hash (with the Normal input map
// of the tile in the modes that place by position), scene-unit scaling, the bounds of
// the project's meshes, and the block form a material surface gives a channel texture.

#include "core/AxisBounds.h"
#include "effects/Effect.h"
#include "texproject/Projector.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <string>

namespace qorv {

class ProjectorDrawer;

class TextureResource;

class Effect3D : public Effect {
public:
    Effect3D() : projector(Projector::Positional) {}

    // The projector places by position on the mesh.
    bool dependsOnMesh() const override { return projector.isMeshDependent(); }
    // Effect::getHash, then the projector's hash, then in the mesh-dependent modes the
    // tile hash of the project's Normal input map.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // Without "Ef3D" the projector keeps its values.
    void read(Serializer& serializer) override;
    void scaleSceneUnits(float factor) override { projector.scaleSceneUnits(factor); }
    // The projector's gizmos, then the paint selection tools.
    void placeTools(std::vector<SmartReference<VPTool>>& tools) override;

    // The union of the local bounds of the meshes the project paints; all zero without
    // a project or meshes.
    AxisBounds getAxisBounds() const;
    static AxisBounds axisBoundsOf(const LayerProject* project);

    // Where the projector lays a procedural pattern, as the shaders' procedural header
    // reads it: by UV the tiling and offset (u, v, u, v) and the rotation's cosine and
    // sine; by position the frame of the projector's box, whose placement is relative
    // to the centre of the meshes' bounds as the viewport's gizmo draws it: a surface
    // point p lies at origin + p.x axisX + p.y axisY + p.z axisZ in it.
    struct Placement {
        vec4 uv{1.0f, 1.0f, 0.0f, 0.0f};
        vec2 uvRotation{1.0f, 0.0f};
        vec4 origin{0.0f, 0.0f, 0.0f, 0.0f};
        vec4 axisX{1.0f, 0.0f, 0.0f, 0.0f};
        vec4 axisY{0.0f, 1.0f, 0.0f, 0.0f};
        vec4 axisZ{0.0f, 0.0f, 1.0f, 0.0f};
    };
    Placement getPlacement() const;
    // The same for any projector over meshes of those bounds (the fill's surface
    // projector, for one).
    static Placement placementOf(const Projector& projector, const AxisBounds& bounds);
    // The projector's box over meshes of those bounds: placed relative to the centre of
    // the bounds, turned and scaled by the projector.
    static matrix placementBox(const Projector& projector, const AxisBounds& bounds);
    // Gives the configuration's transform stage the box's frame (size 2 about the origin,
    // so the stage keeps the frame unscaled) and the identity model: the stage's
    // projection matrix then maps a surface point into the box exactly as the placement's
    // origin and axes do. Layer shaders placing by position read that matrix.
    static void placeTransform(LayerRenderConfig& config, const Projector& projector, const AxisBounds& bounds);
    void placeTransform(LayerRenderConfig& config) const { placeTransform(config, projector, getAxisBounds()); }
    // "uPlacementUV" and "uPlacementUVRotation" of getPlacement (or of a given
    // placement), then the configuration's transform stage for the projector.
    void bindPlacementParams(const LayerRenderConfig& config) const;
    static void bindPlacementParams(const Placement& placed, const LayerRenderConfig& config,
                                    const Projector& projector);

    // A block `label` holding the texture's descriptor ("tex", none for a null texture),
    // then an empty "ChParams" block.
    void emulateMatSurfTextureWrite(const TextureResource* texture, const char* label, Serializer& serializer) const;
    // The texture of such a block, or null. A descriptor read from a file or a copy
    // (hint 0) has its first "mip 0" turned into "mip 1". The channel parameter blocks
    // after it are skipped while they follow, whatever count "pCount" claims.
    SmartReference<TextureResource> emulateMatSurfTextureRead(const char* label, Serializer& serializer) const;

    // The "Projection" drawer of the effect's projector in `window`, offering
    // `allowedModes` (Projector::Mode bits); every edit of the projector runs `changed`.
    ProjectorDrawer* placeProjectorDrawer(AutoWindow* window, uint32_t allowedModes, const ControlCallback& changed);

    Projector projector;

protected:
    // A pattern laid by UV has no box to move: only the selection tools then.
    void placeToolsUnlessUV(std::vector<SmartReference<VPTool>>& tools);
};

// The payload of an effect's pass: a copy of the pass's configuration, its input and
// its output.
struct EffectPayload : RenderPassPayload {
    EffectPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o);
    LayerRenderConfig config;
    GraphRender::Handle input;
    GraphRender::Handle output;
};

// A projected effect's pass: the effect payload and the shader the pass binds (not
// owned).
struct Effect3DPayload : EffectPayload {
    Effect3DPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o, const rux::Shader* s);
    const rux::Shader* shader;
};

} // namespace qorv
