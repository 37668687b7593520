#pragma once

// Viewport guides: what the renderers ask every guide to draw (into the scene, its
// interface and the overlay), and the guides that show a material's texture on the
// meshes. Until the scene keeps its own guide list, the guides of the open scene are
// listed here in the scene's order. The texture previews hold only their state: what
// is shown, for which material and channel.
//
// Main thread only.

#include "core/SmartReference.h"
#include "image/texture/TextureResourceSet.h"

#include <vector>

namespace qorv {

class Button;
class MatFieldEnum;
class Material;
struct VPDrawParams;

class VPGuide : public SmartReferenceObject {
public:
    ~VPGuide() override;
    // The open scene's guides in order.
    static std::vector<SmartReference<VPGuide>>& sceneGuides();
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
};

class VPGuideTexturePreviewBase : public VPGuide {
public:
    // Ends every active texture preview of the scene's guides.
    static void clearAllPreviews();
    // The one button lit while its preview shows (null for none).
    static Button* getWatchedButton();
    static void setWatchedButton(Button* button);

    virtual void clearPreview(bool notify);

protected:
    Material* mMaterial = nullptr;
    MatFieldEnum* mChannel = nullptr;
};

// A guide that shows one texture of a material (projected by UV or triplanar).
class VPGuideSingleTexturePreview : public VPGuideTexturePreviewBase {
public:
    // True when it now shows exactly that texture of that material.
    bool compare(const Material* material, const TextureResource* texture) const;
    void clearPreview(bool notify) override;
    void previewMaterialTexture(Material* material, TextureResource* texture, MatFieldEnum* channel);
    TextureResource* getPreviewedTexture() const { return mTexture.get(); }

private:
    SmartReference<TextureResource> mTexture;
};

class VPGuideTexturePreview : public VPGuideSingleTexturePreview {
public:
    void setIgnoreTextureTransforms(bool ignore) { mIgnoreTransforms = ignore; }
    bool getIgnoreTextureTransforms() const { return mIgnoreTransforms; }

private:
    bool mIgnoreTransforms = false;
};

class VPGuideTextureTriplanarPreview : public VPGuideSingleTexturePreview {};

class VPGuideTextureSetPreview : public VPGuideTexturePreviewBase {
public:
    bool compare(const Material* material, const TextureResourceSet* set) const;
    void clearPreview(bool notify) override;
    void previewMaterialTextures(Material* material, TextureResourceSet* set, MatFieldEnum* channel);
    TextureResourceSet* getPreviewedTextures() const { return mSet.get(); }

private:
    SmartReference<TextureResourceSet> mSet;
};

}  // namespace qorv
