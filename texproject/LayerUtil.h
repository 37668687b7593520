#pragma once

// What the painting display of a viewport asks of the selected texture project: which
// channel a display channel stands for, the caption of a display mode, and the textures
// to show for a channel, made again only when their key says they changed.
//
// The composite shows the project's channel textures; a layer's own display is
// rendered by the project's live compositor.
//
// Main thread only.

#include "app/KeyBind.h"
#include "core/SmartReference.h"
#include "core/Vector.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rux {
class Texture;
}

namespace qorv {

class CopyPayload;
class EffectRasterized;
class GUIRect;
class Image;
class PastePayload;
class EffectPaint;
class EffectRasterized;
class Layer;
class LayerEffect;
class Scene;
class LayerProject;
class PaintingTile;
struct UDIMTile;
class TextureResource;
class TextureResourceSet;
class TileVolumetricData;
class LinkedMeshes;

class LayerUtil {
public:
    // The 64-bit FNV offset basis: the key of "no display textures made yet".
    static constexpr uint64_t kEmptyKey = 14695981039346656037ull;

    // The channel unchanged unless it is -1 ("Current Map") and a project is selected;
    // then the project's active channel, or when that is -1 the first channel of its
    // set in display order (24 when it has none).
    static int32_t getDisplayChannel(int32_t channel);
    // "No Project Selected" without a project; "Current Map" for -1 and for a channel
    // other than Mask that the project does not have; else the channel's name.
    static const char* getDisplayModeText(int32_t channel);
    // Replaces `set` and `key` when the display textures of the channel changed since
    // `key` was made; true when it replaced them. False at once for -1, 24 or without a
    // selected project. `whole` shows the composite rather than the selected layer; a
    // rectangle with positive size asks for textures of that size (null: full size).
    // ---- The catalogue of layer kinds a user can add ----

    struct EffectItem {
        // Effect type code, first letter in the most significant byte.
        uint32_t type = 0;
        std::string name;
        // The bindable command that adds it; hash 0 and no id for the layer types.
        KeyBind command = KeyBind(0, "");
    };
    struct EffectCategory {
        std::vector<EffectItem> items;
        std::string name;
    };
    // "Content": Paint, Vector, Fill, Decal.
    static EffectCategory getLayerTypes();
    static EffectCategory getAdjustments();
    // Sorted by name.
    static EffectCategory getInputProcessors();
    static EffectCategory getProcedurals();
    // The four categories above, in that order.
    static std::vector<EffectCategory> getFullEffectList();

    // ---- The layer tree ----
    //
    // Walks go depth first from the root, a layer before its children, into the mask
    // children of a layer that edits its mask and into the colour children otherwise.

    // Counts the layers of the walk below `node` until `layer`; true when reached. Null
    // arguments set the counter to -1.
    static bool getIndex(const Layer* layer, const Layer* node, int32_t& counter);
    // The layer's place in its tree's walk: 0 for the root, -1 for null or a layer the
    // walk does not reach.
    static int32_t getTraversalIndex(const Layer* layer);
    // The layer at that place of the walk of the tree holding `anyLayer`; the root (0)
    // is never found.
    static bool findFromTraversalIndex(int32_t index, Layer*& outLayer, const Layer* anyLayer);
    // The layer of the subtree with the id: the layer, its colour and then its mask
    // children; null when none.
    static Layer* findLayerFromUID(uint64_t uid, Layer* layer);
    // The listed layers no other entry contains, in list order; a carve group holding a
    // regular mask stands for its hidden parent.
    static std::vector<Layer*> justTheParents(const std::vector<Layer*>& layers);
    // Whether the layers justTheParents keeps share one parent (true for none).
    static bool layersCanBeGrouped(const std::vector<Layer*>& layers);
    // The same for the selected project's selection; false without one.
    static bool selectedLayersCanBeGrouped();
    // Every listed layer followed by its descendants, each once.
    static std::vector<Layer*> alsoTheChildren(const std::vector<Layer*>& layers);
    static void setLayerColorRecursively(Layer* layer, uint8_t colorTag);
    // Renames the layer ("<name> 2", "<name> 3", ...) while another layer of its tree
    // has its name.
    static void giveUniqueName(Layer* layer);
    // The selection as plain pointers.
    static std::vector<Layer*> selectionOf(const LayerProject& project);

    // The projects of the scene's texture-project objects, depth first from its root (an
    // object without a project gives null); none without a scene.
    static std::vector<LayerProject*> getAllProjects(const Scene* scene);

    // ---- The selected project's layer under edit and the layer commands ----

    // The selected project's active layer; null without a project or a selection.
    static Layer* getEditorLayer();
    // Whether the effect owned by `owner` is hidden: the layer or a group above it has
    // its visible flag clear. False without a layer.
    static bool effectIsHidden(const Layer* owner);
    // Its mask effect while it edits its mask or is a carve group, else its content.
    static LayerEffect* getEditorEffect();
    // The effect as the rasterized effect it is; null for an effect of another kind (or
    // none). The type is the effects library's, above this one: the effect answers
    // (LayerEffect::asRasterized).
    static EffectRasterized* asRasterizedEffect(LayerEffect* effect);
    // The same for a paint layer's effect ('PINT'): the paint effect it is, else null.
    static EffectPaint* asPaintEffect(LayerEffect* effect);
    static EffectPaint* (*PaintCastHook)(LayerEffect* effect);
    // Whether the project paints the sub-mesh with that object id.
    static bool submeshIsPaintable(uint64_t subMeshId);
    static const PaintingTile* getPaintingTileForUDIM(const LayerProject* project, const UDIMTile& tile);
    static bool selectedLayersContainsSyncPoints();
    // The visible adjustments reading neighbouring pixels above the layer at any level,
    // nearest level first.
    static std::vector<Layer*> getNonatomicAdjustments(const Layer* layer);
    // The rules of the layer commands, on the selected project's selection.
    static bool canRasterizeSolo();
    static bool canRasterizeWithChildren();
    static bool canMergeSelected();
    static bool canRasterizeMask();
    // The selected layers become one paint layer named after the shallowest of them.
    static Layer* mergeSelectedLayers();
    // The layer's mask stack becomes one paint mask.
    static void rasterizeLayerMask(Layer* layer);

    // ---- Copy and paste ----
    //
    // Payloads: "Layers" ("Meta" count and first type code, then the layers) with
    // "Layer-Deps"; "Layer-Contents" (under the copy-paste hint: "Meta" type, then the
    // layer without children) with "Layer-Contents-Deps"; "Layer-Mask" (the layer
    // without content and colour children) with "Layer-Mask-Deps". A dependency payload
    // is "Deps" (count) and one "dep" (str, name, type) per texture, then per material
    // the pasting scene may lack.

    // Null for no layers. Layers inside another listed layer count through it.
    static SmartReference<CopyPayload> generateDepsPayloadForLayers(std::vector<SmartReference<Layer>> layers,
                                                                    bool wholeLayers, const char* kind);
    // Makes the payload's materials the selected project's scene does not hold.
    static void unpackCopiedMaterials(const SmartReference<PastePayload>& payload);
    // The selected project's selection (the outermost layers); the clipboard is emptied
    // first. Nothing selected leaves the clipboard as it was.
    static void copySelectedLayers(Layer* layer);
    static void copyLayerSettings(Layer* layer, bool clearFirst);
    // Nothing for a layer without a mask.
    static void copyLayerMaskStack(Layer* layer, bool clearFirst);
    // Into the root without a target or onto it, into an expanded target, else next to
    // the target; each pasted layer lands against the same target (the last read is
    // nearest) and gets a name unique in its tree. Returns the pasted layers.
    static std::vector<Layer*> pasteLayers(Layer* target);
    // The copied settings onto the target; its name, children and masks stay.
    static void pasteLayerSettings(Layer* target);
    // The copied mask stack's children after the target's own; the mask effect as the
    // copy had it unless the target is a carve group.
    static void pasteMaskStack(Layer* target);

    // The layer alone, rendered by the project's live compositor for the channel on
    // the tile (the project's descriptor of that tile, else 4096 x 4096), scaled so
    // neither side exceeds maxSize (0xFFFFFFFF: no limit), as a BGRA8 image (a mask as
    // grey); null for a layer outside a project or when nothing was rendered.
    static SmartReference<Image> layerToImage(Layer* layer, uint32_t channel, const UDIMTile& tile,
                                              uint32_t maxSize);

    // An asset chosen in the content library for the selected project: kind 5 a smart
    // material as new layers (refused while a mask layer is active), kind 6 a smart mask
    // on the active layer (`extra` names the undo step). True when layers were added;
    // brushes (kind 7) and other kinds are not taken here.
    static bool importFromLibrary(int32_t assetKind, const char* path, const char* extra);

    // ---- Neutral textures ----

    // Shared textures loaded once on first use (the device must be up; null without
    // one) and let go with the device: white, black, a flat tangent-space normal, mid
    // grey; and transparent black, the mask of a tile with nothing selected on it.
    static rux::Texture* getWhiteTexture();
    // The preprocessed (blurred) stencil of paint tool `tool`'s brush, else the white
    // texture. The tools' stencils are the painting library's, above this one: it
    // installs StencilTextureHook (null: that tool has none).
    static rux::Texture* getStencilTexture(int32_t tool);
    static rux::Texture* (*StencilTextureHook)(int32_t tool);
    static rux::Texture* getBlackTexture();
    static rux::Texture* getFlatNormalTexture();
    static rux::Texture* getFlatGrayTexture();
    static rux::Texture* getBlackTransparentTexture();
    // New sets with one texture per painting tile, in tile order, carrying the tile's
    // UDIM number: transparent black, white, or the set's own texture of the tile with
    // transparent black where it has none. The per-tile textures are made once per tile
    // and shared by every set. Null without a device.
    static SmartReference<TextureResourceSet> getBlankTextureSet(const std::vector<PaintingTile>& tiles);
    static SmartReference<TextureResourceSet> getWhiteTextureSet(const std::vector<PaintingTile>& tiles);
    static SmartReference<TextureResourceSet> getSparseTextureSet(const std::vector<PaintingTile>& tiles,
                                                                  const TextureResourceSet* set);

    // ---- Volume data ----

    // Fills `out` (emptied first) with one volume per painting tile of the project: the
    // world boxes of the linked sub-meshes' triangles on the tile (by material name in
    // tile mode 1, by the UDIM tiles their UVs cover otherwise; tile mode 0 has the
    // one tile (0, 0)), a box per sub-mesh and an octree over the triangle boxes, the
    // octrees built on the main job queue. Main thread.
    static void generateVolumeData(std::map<UDIMTile, SmartReference<TileVolumetricData>>& out,
                                   const LayerProject& project, const LinkedMeshes& meshes);

    static bool updateDisplayTexture(SmartReference<TextureResourceSet>& set, uint64_t& key, int32_t channel,
                                     bool whole, const GUIRect* rect);
    // The display textures of the selected project's active layer (its root without
    // one), padded; null without a project or for channel -1 and 24.
    static SmartReference<TextureResourceSet> getDisplayTexture(int32_t channel, bool whole, const GUIRect* rect);
    // What shows the layer (or with `whole` the project) in the display channel: the
    // composited channel textures for the whole project, else the project's live
    // compositor renders the layer, its effect or its mask on the painting tiles (at
    // the rectangle's size when it has one; tiles switched off for the layer left out).
    // Null when there is nothing to show.
    static SmartReference<TextureResourceSet> getDisplayTextureForLayer(Layer* layer, int32_t channel, bool whole,
                                                                        bool pad, const GUIRect* rect);
    // Paints the colour over the texture's texels outside the project's UV islands of
    // the tile; nothing for a null texture or project or a tile without a G-buffer.
    static void maskTextureToUVArea(rux::Texture* texture, const LayerProject* project, const UDIMTile& tile,
                                    const vec4& color);
    // Pads the texture beyond the tile's UV islands with the padding lookup of the
    // tile's G-buffer level of the texture's size: skirt texels copy their island, the
    // rest take the islands' average. False, leaving it as it was, without a G-buffer,
    // without a level of that size or when the level's lookup has no seam data.
    static bool padTextureBeyondUVIslands(TextureResource* texture, LayerProject* project, const UDIMTile& tile);
};

}  // namespace qorv
