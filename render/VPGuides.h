#pragma once

// Viewport guides: what the renderers ask every guide to draw (into the scene, its
// interface and the overlay), and the guides that show a material's texture on the
// meshes. The guides of the open scene are listed here in the scene's order (the editor
// fills the list). The texture previews here hold their state: what is shown, for which
// material and channel, or on which meshes, and the button that claims it; the viewport
// library draws it on the meshes.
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
    // A preview that goes unlights the watched button like a cleared one.
    ~VPGuideTexturePreviewBase() override;
    // Ends every active texture preview of the scene's guides.
    static void clearAllPreviews();
    // Ends the scene guides' previews of this material (it is being deleted: the guides
    // name it by pointer, and a later material at the same address must not inherit them).
    static void clearPreviewsOf(const Material* material);
    // The one button lit while its preview shows (null for none). The guide keeps a
    // reference, so a button whose window went is still safe to unlight.
    static Button* getWatchedButton();
    // Records the button; changes no lit state.
    static void setWatchedButton(Button* button);
    static void clearWatchedButton() { setWatchedButton(nullptr); }
    // Lets go of the watched button without unlighting it: the device's release calls
    // it, so that a button held then is freed while its device textures can still go.
    static void releaseWatchedButton();

    // Ends the preview. Outside painting mode this unlights the watched button and
    // forgets it (whoever lit it: a preview ended by another way than its own button
    // must not leave the button claiming it still shows). `release` (the set and pair
    // previews) also takes the shown textures out of the registry when that loses
    // nothing: see releaseShownTextures.
    virtual void clearPreview(bool release);
    // Whether it shows something now.
    virtual bool isActive() const { return false; }

    // A painting view's preview: it leaves the watched button alone (it serves no
    // button) and, for the single preview, shows two-channel textures as two channels.
    void setPaintingMode(bool on) { mPaintingMode = on; }
    bool getPaintingMode() const { return mPaintingMode; }

    // What a release does with the textures a cleared preview showed (`set`, a shown
    // set, may be null): a texture stored under its own name that nobody else holds
    // leaves the registry, but only when its file holds what it shows (tracked, and the
    // file's time is the one it last read or wrote). A map still being written, drawn
    // into since, or never saved stays, or it would be lost. A set nobody else holds
    // leaves the registry unless one of its textures would die with it unsaved.
    static void releaseShownTextures(std::vector<SmartReference<TextureResource>> textures,
                                     SmartReference<TextureResourceSet> set);

protected:
    void unlightWatchedButton();

    Material* mMaterial = nullptr;
    MatFieldEnum* mChannel = nullptr;
    bool mPaintingMode = false;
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
    void clearPreview(bool release) override;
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
    void clearPreview(bool release) override;
    void previewMaterialTextures(Material* material, TextureResourceSet* set, MatFieldEnum* channel);
    TextureResourceSet* getPreviewedTextures() const { return mSet.get(); }
    bool isActive() const override { return bool(mSet) || !mPairs.empty(); }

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
    bool mAlphaBackground = true;
};

}  // namespace qorv
