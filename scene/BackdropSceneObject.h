#pragma once

// An image behind the rendered scene as seen through a camera. The object is not
// positioned; where it sits in the tree decides which camera shows it (a camera
// collects the visible backdrops among its descendants). Its Backdrop record is what
// cameras and the scene's backdrop list point at; the destructor takes that address
// out of the list, so the list never holds a freed record.
//
// Main thread only.

#include "core/SmartReference.h"
#include "scene/SceneObject.h"

#include <cstdint>
#include <vector>

namespace rux {
struct TextureDesc;
}

namespace qorv {

class TextureResource;

class Backdrop {
public:
    enum Mode : uint32_t { Stretch = 0, Fill = 1, Fit = 2, Center = 3, ModeCount = 4 };

    Backdrop();
    ~Backdrop();
    Backdrop(const Backdrop& other);
    Backdrop& operator=(const Backdrop& other);

    uint32_t mode = Stretch;
    SmartReference<TextureResource> image;
    float alpha = 1.0f;
    bool alphaEnabled = true;
};

class BackdropSceneObject : public SceneObject {
public:
    static constexpr uint32_t kType = fourCC("BDRO");
    // The names of the modes, in mode order.
    static const char* const kModeNames[Backdrop::ModeCount];

    explicit BackdropSceneObject(Scene* scene);
    ~BackdropSceneObject() override;
    uint32_t getType() const override { return kType; }

    void placeGUI(AutoWindow* window) override;
    void placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection) override;
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;

    // Copies mode, image, alpha and alpha switch.
    void setBackdropInfo(const Backdrop* info);

    Backdrop backdrop;

    // The "Backdrop" drawer's open state, for every backdrop panel.
    static bool sBackdropOpen;

    // The description every backdrop image is loaded and shown with.
    static rux::TextureDesc imageDesc();
    // Places the "Image" box in the drawer, bound to the image references of the
    // selected backdrops at once and loading with `desc`. The texture box belongs to the
    // image UI, which sits above this library, so the program installs the function;
    // without one the panel has no image box.
    using ImageBoxPlacer = void (*)(AutoWindow* drawer, const std::vector<SmartReference<TextureResource>*>& images,
                                    const rux::TextureDesc& desc);
    static ImageBoxPlacer placeImageBox;
};

}  // namespace qorv
