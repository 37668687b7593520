#pragma once

// Viewport guides: what the renderers ask every guide to draw (into the scene, its
// interface and the overlay), and the guides that show a material's texture on the
// meshes. Until the scene keeps its own guide list, the guides of the open scene are
// listed here in the scene's order. The texture previews hold only their state: what
// is shown, for which material and channel, or on which meshes. Drawing it on the
// meshes arrives with the viewport tools.
//
// Main thread only.

#include "core/SmartReference.h"
#include "image/texture/TextureResourceSet.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Button;
class MatFieldEnum;
class Material;
struct CanvasDrawParams;
struct VPDrawParams;

// One texture to show on one sub-mesh object (a baked map, for instance). A UDIM tile's
// texture is shown only where the mesh's coordinates fall in that tile; npos shows it
// over all of them.
struct TexturePreviewPair {
    uint64_t meshObjectId = 0;
    SmartReference<TextureResource> texture;
    UDIMTile tile = UDIMTile::npos;
};

// A guide's type code: four letters, the first in the most significant byte.
constexpr uint32_t guideTypeCode(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

class VPGuide : public SmartReferenceObject {
public:
    ~VPGuide() override;
    // Identifies the kind of guide (0 for none); nothing looks guides up by it.
    virtual uint32_t getType() const { return 0; }
    // The open scene's guides in order.
    static std::vector<SmartReference<VPGuide>>& sceneGuides();
    // Makes the scene's guides, one of each kind in their drawing order; filled at
    // start-up by the viewports, which own most guides. Null: no guides.
    static void (*MakeSceneGuidesHook)(std::vector<SmartReference<VPGuide>>& guides);
    // Replaces the scene's guides with new ones from the hook (the editor calls it once
    // its scene exists) or, without a hook, empties the list.
    static void resetSceneGuides();
    // The first guide of class T, or null.
    template <typename T>
    static T* findFirst()
    {
        for (const SmartReference<VPGuide>& g : sceneGuides())
            if (T* t = dynamic_cast<T*>(g.get()))
                return t;
        return nullptr;
    }

    // What the renderers ask of every guide; a guide draws nothing unless it says so.
    // True when its interface must be depth-tested against an exact scene depth.
    virtual bool interfaceNeedsAccurateDepth(const VPDrawParams&) const { return false; }
    // Geometry drawn into the scene (with depth when the params' flags say the pass
    // writes it).
    virtual void drawScene(const VPDrawParams&) {}
    virtual void drawInterface(const VPDrawParams&) {}
    // Over the finished, presented image.
    virtual void drawOverlay(const VPDrawParams&) {}
    // Over a 2D canvas, each frame.
    virtual void drawCanvasOverlay(const CanvasDrawParams&) {}
};

class VPGuideTexturePreviewBase : public VPGuide {
public:
    // Ends every active texture preview of the scene's guides.
    static void clearAllPreviews();
    // The one button lit while its preview shows (null for none).
    static Button* getWatchedButton();
    static void setWatchedButton(Button* button);

    virtual void clearPreview(bool notify);
    // Whether it shows something now.
    virtual bool isActive() const { return false; }

protected:
    Material* mMaterial = nullptr;
    MatFieldEnum* mChannel = nullptr;
};

// A request of a single-texture preview's pair mode: these sub-mesh objects show the
// texture (untransformed: there is no material).
struct SingleTexturePreviewPair {
    std::vector<uint64_t> subMeshObjectIds;
    SmartReference<TextureResource> texture;
};

// A guide that shows one texture of a material (projected by UV or triplanar), or in pair
// mode textures on given sub-meshes. Each preview call replaces whatever was shown.
class VPGuideSingleTexturePreview : public VPGuideTexturePreviewBase {
public:
    // True when it now shows exactly that texture of that material.
    bool compare(const Material* material, const TextureResource* texture) const;
    void clearPreview(bool notify) override;
    void previewMaterialTexture(Material* material, TextureResource* texture, MatFieldEnum* channel);
    TextureResource* getPreviewedTexture() const { return mTexture.get(); }
    // Pair mode: each pair's sub-meshes show its texture.
    void previewTexture(const std::vector<SingleTexturePreviewPair>& pairs);
    // One pair; `linear` when the texture's values are not colours to be decoded from sRGB.
    void previewPainterTexture(const std::vector<uint64_t>& subMeshObjectIds, TextureResource* texture, bool linear);
    const std::vector<SingleTexturePreviewPair>& getPreviewedPairs() const { return mPairs; }
    // True when these pairs are already shown (same count, each the same texture over as
    // many objects; the ids themselves are not compared) or there is nothing to show;
    // always false in painting mode, which re-sends its pairs as it likes.
    bool compare(const std::vector<SingleTexturePreviewPair>& pairs) const;
    bool getLinearPreviewGamma() const { return mLinearGamma; }
    // A painting view's preview: two-channel textures show as two channels.
    void setPaintingMode(bool on) { mPaintingMode = on; }
    bool getPaintingMode() const { return mPaintingMode; }
    // Whether texels of low alpha are left out, and whether uncovered texels show the
    // checkered background (a preview call sets them back to off and on).
    void setUseAlphaTesting(bool on) { mAlphaTesting = on; }
    bool getUseAlphaTesting() const { return mAlphaTesting; }
    void setUseAlphaBackground(bool on) { mAlphaBackground = on; }
    bool getUseAlphaBackground() const { return mAlphaBackground; }
    bool isActive() const override { return bool(mTexture) || !mPairs.empty(); }

private:
    void reset();

    SmartReference<TextureResource> mTexture;
    std::vector<SingleTexturePreviewPair> mPairs;
    bool mLinearGamma = false;
    bool mAlphaTesting = false;
    bool mAlphaBackground = true;
    bool mPaintingMode = false;
};

class VPGuideTexturePreview : public VPGuideSingleTexturePreview {
public:
    uint32_t getType() const override { return guideTypeCode("TXPV"); }
    void setIgnoreTextureTransforms(bool ignore) { mIgnoreTransforms = ignore; }
    bool getIgnoreTextureTransforms() const { return mIgnoreTransforms; }

private:
    bool mIgnoreTransforms = false;
};

class VPGuideTextureTriplanarPreview : public VPGuideSingleTexturePreview {
public:
    uint32_t getType() const override { return guideTypeCode("TTXP"); }
};

// A guide that shows a texture set: a material's, a texture project's channel on the
// project's meshes (the viewports' painting display, "painting mode"), or one texture
// per mesh (a baked map). Each preview call replaces whatever was shown.
class VPGuideTextureSetPreview : public VPGuideTexturePreviewBase {
public:
    uint32_t getType() const override { return guideTypeCode("TXPS"); }
    bool compare(const Material* material, const TextureResourceSet* set) const;
    void clearPreview(bool notify) override;
    void previewMaterialTextures(Material* material, TextureResourceSet* set, MatFieldEnum* channel);
    TextureResourceSet* getPreviewedTextures() const { return mSet.get(); }
    bool isActive() const override { return bool(mSet) || !mPairs.empty(); }

    void setPaintingMode(bool on) { mPaintingMode = on; }
    bool getPaintingMode() const { return mPaintingMode; }
    // The set on the meshes with these object ids; `linearData` when its values are not
    // colours to be decoded from sRGB.
    void previewPainterTextures(const std::vector<uint64_t>& meshObjectIds, TextureResourceSet* set, bool linearData);
    void previewTextures(const std::vector<TexturePreviewPair>& pairs);
    // Whether uncovered texels show the checkered alpha background.
    void setUseAlphaBackground(bool on) { mAlphaBackground = on; }
    bool getUseAlphaBackground() const { return mAlphaBackground; }

    const std::vector<uint64_t>& getPreviewedMeshes() const { return mMeshes; }
    bool getLinearData() const { return mLinearData; }
    const std::vector<TexturePreviewPair>& getPreviewedPairs() const { return mPairs; }

private:
    // Drops what is shown without telling anyone (a new preview replaces it).
    void forget();

    SmartReference<TextureResourceSet> mSet;
    std::vector<uint64_t> mMeshes;
    std::vector<TexturePreviewPair> mPairs;
    bool mLinearData = false;
    bool mPaintingMode = false;
    bool mAlphaBackground = true;
};

}  // namespace qorv
