#pragma once
// The fill effect ("FILL", "Fill"): every channel it writes comes from its material
// surface. A channel of one solid colour (no material, no texture, not under a carve
// group) is drawn by the compositor's colour composite, or, when the layer covers what
// lies below completely, by a clear of the layer below in place; a colour channel of a
// surface with a material composites its colour. A texture channel composites the
// tile's texture through the blend stage, laid by the projector (by UV, or tri-planar
// and planar over the meshes) with its adjustments; one whose texture did not load
// leaves the tile as it was. A channel taken from the surface's material (its value, or
// the material as a solid) is drawn by the surface's own fill in the tile's texture
// space, in the graph's pass, with the channel's adjustments: every channel takes the
// material's value or map for it (see mat/matpaint.frag for the table: Albedo with
// coverage, Normal in tangent space, Metalness of a metalness-workflow material, the
// single values as grey), the Mask the channel and component its settings name; a
// channel the material has no value for takes the project's default colour of the
// channel, as a colour fill at its defaults would.
//
// Stored as "EfBase", an empty "EfFill", then the surface's blocks; reading loads the
// surface's textures.

#include "effects/Effect.h"
#include "rux/src/ShaderParam.h"
#include "texproject/MaterialSurface.h"
#include "texproject/compositor/LayerShaderLibrary.h"


namespace qorv {

struct EffectFillPayload;
struct EffectFillTexturePayload;

class EffectFill : public Effect {
public:
    // A surface without a material, projected tri-planar, every channel at its project
    // default colour.
    EffectFill();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Fill"; }

    void setChannelColor(uint32_t channel, const vec4& color) { mSurface.setColor(int32_t(channel), color); }
    void setChannelImage(uint32_t channel, const SmartReference<TextureResource>& texture)
    {
        mSurface.setTexture(int32_t(channel), texture);
    }
    void setMaterial(const SmartReference<Material>& material) { mSurface.setMaterial(material, true); }
    // What the project's fill-layer commands call through the layer's effect.
    void setMaterial(Material* material) override { setMaterial(SmartReference<Material>(material)); }
    void setColor(uint32_t index, const vec4& color) override { setChannelColor(index, color); }
    MaterialSurface& getSurface() { return mSurface; }
    const MaterialSurface& getSurface() const { return mSurface; }

    // No material, no texture (loaded or as a descriptor) on the channel, and the layer's
    // parent is not a carve group.
    bool isSolidColor(uint32_t channel) const;

    // A projection placed by position on the mesh (tri-planar by default) makes the
    // result follow the mesh, so the base hash takes in the linked meshes.
    bool dependsOnMesh() const override { return mSurface.projector.isMeshDependent(); }
    // The projector's gizmos in the Planar and Tri-Planar placements, which have a box to
    // move; the paint selection tools always.
    void placeTools(std::vector<SmartReference<VPTool>>& tools) override;

    // Effect::getHash continued over the surface's hash of the channel.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    // A stored reference material comes back from the project's scene by name once the
    // scene's materials are read (a load, an undo step, a paste).
    void sceneReadFinalize(uint16_t hint) override;
    // A material deleted from the scene stops being the surface's reference (its
    // channels go back to their own values); all channels change then.
    uint32_t materialChanged(Material* material, bool deleted) override;
    // What the effect keeps on the device, in the project's GPU memory report.
    void collectVRAMDetails(ProjectVRAMDetails* details) const override;
    // The surface's channel textures and its reference material: what a copy of the
    // layer or a packed scene must carry along.
    void collectTextureRefs(std::vector<SmartReference<TextureResource>>& textures) const override;
    void collectMaterialRefs(std::vector<SmartReference<Material>>& materials, bool flag) const override;
    void write(Serializer& serializer) const override;
    // Blocks absent from the stream keep the settings.
    void read(Serializer& serializer) override;

    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    void render(const GraphRender* context, const EffectFillPayload* payload) const;
    // Whether the channel's texture is drawn with its adjustments (a contrast other
    // than 1, invert, a goal colour (textureGoal), a left-handed Normal map); else it
    // composites as it is.
    bool textureAdjusted(uint32_t channel) const;
    // Whether the channel's texture is moved to a goal colour: one the user set, other
    // than the texture's mean and the project's default colour of the channel.
    bool textureGoal(uint32_t channel) const;
    static bool textureGoal(const MaterialSurface& surface, uint32_t channel);
    // The adjustments a surface channel's texture is laid with (surfacetextureadjust.h),
    // by the fill and by the decal: a contrast that is not a number keeps the texture as
    // it is; grey for a channel of fewer than three components that is not adjusted as a
    // normal map.
    struct TextureAdjustment {
        vec4 mean, goal;
        float contrast = 1.0f;
        bool invert = false, hasGoal = false, flipGreen = false;
        bool grey = false, normal = false;
    };
    static TextureAdjustment textureAdjustment(const MaterialSurface& surface, uint32_t channel,
                                               const ChannelFormat& format);
    // The names a program takes the adjustment under: the fill layer's (surfacetexture-
    // adjust.h) by default; a program that also holds the surface fill's own adjustments
    // takes them under names of its own, with the grey and normal choices as integers
    // (0: not bound, as the fill layer compiles them in).
    struct TextureAdjustmentNames {
        rux::ShaderParamName mean = RUX_PARAM("uSurfaceMean"), goal = RUX_PARAM("uSurfaceGoal"),
                             contrast = RUX_PARAM("uSurfaceContrast"), invert = RUX_PARAM("uSurfaceInvert"),
                             hasGoal = RUX_PARAM("uSurfaceHasGoal"), flipGreen = RUX_PARAM("uSurfaceFlipGreen");
        rux::ShaderParamName grey = 0, normal = 0;
    };
    // Binds the adjustment's uniforms to the bound program (under the fill layer's names).
    static void bindTextureAdjustment(const TextureAdjustment& adjustment);
    static void bindTextureAdjustment(const TextureAdjustment& adjustment, const TextureAdjustmentNames& names);
    // The adjusted texture shader's defines: "SURFACE_ADJUSTMENT", with "IS_GRAYSCALE"
    // for a grey channel and "SURFACE_NORMAL" for one adjusted as a normal map.
    static void setupAdjustColor(LayerShaderLibrary::Permutation& permutation, bool grey, bool normal);
    // Whether the projector lays textures by UV with a tiling, offset or rotation: such
    // textures take the adjusted pass too, which places them.
    bool textureUVPlaced() const;
    // Whether the projector lays textures over the meshes (Tri-Planar or Planar) and the
    // project has meshes: such textures take the adjusted pass too. Without meshes a
    // texture is laid by UV as it is.
    bool texturePositional() const;
    // How far the project's Normal map tilts the normal that weighs a tri-planar
    // placement (the projector's "Normal Map Influence", 0..1; a value that is not a
    // number as 0), or 0 when the texture is not laid tri-planar over the meshes or the
    // project has no Normal map on the tile.
    float textureNormalInfluence(const UDIMTile& tile) const;
    // The same for a surface of `projector` laid over `project`'s meshes.
    static float normalInfluenceOf(const Projector& projector, LayerProject* project, const UDIMTile& tile);
    static constexpr uint32_t kFillNormalMap = 2;  // the tangent-space Normal input map
    // The pass of an adjusted or placed texture channel, or of one whose texture is not
    // the tile's size (effectfilltexture.frag: it reads the texture filtered).
    GraphRender::Handle setupAdjustedTexture(GraphRender& context, const PaintingTile& tile, uint32_t channel,
                                             const LayerBlendStage& stage, const rux::Texture* texture) const;
    void renderAdjustedTexture(const GraphRender* context, const EffectFillTexturePayload* payload) const;

private:
    MaterialSurface mSurface;
    // Texture channels with their adjustments.
    LayerShaderLibrary mTextureLibrary;
    // The pass of a channel taken from the material, or null (the layer covers nothing
    // of the tile).
    GraphRender::Handle setupSurfaceFill(GraphRender& context, const GraphRender::Handle& input,
                                         const PaintingTile& tile, uint32_t channel,
                                         const LayerBlendStage& stage) const;
};

} // namespace qorv
