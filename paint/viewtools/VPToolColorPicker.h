#pragma once

// A viewport tool that reads the colour a UDIM texture set has where the user clicks a
// mesh: the colour-mask effect hands it the project and an input map's texture set,
// assigns the picked and finished callbacks and starts it; it stands in for the active
// tool until the pick ends (after one pick when stopAfterPick is set, on Escape, or by
// its owner). It is built on the transform tool with an inert target, so it selects
// nothing and moves nothing.
//
// Main thread only; the colour read waits for the device inside the click.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "gui/Control.h"
#include "image/texture/TextureResourceSet.h"
#include "render/VPToolSingleSample.h"
#include "viewport/VPToolTransform.h"

namespace qorv {

class LayerProject;
class SubMeshSceneObject;

// Never empty, always locked: the transform tool under the picker moves nothing.
class ToolTargetColorPicker : public VPToolTransform::Target {
public:
    bool empty() const override { return false; }
    bool locked() const override { return true; }
    matrix getTransform(bool) override { return matrix(); }
    void multiply(const matrix&, bool, bool, bool, const char*) override {}
};

class VPToolColorPicker : public VPToolTransform {
public:
    static constexpr uint32_t kType = makeToolCode('P', 'C', 'L', 'R');

    VPToolColorPicker();

    bool setProject(LayerProject* project);
    // False (warned) for a null or empty set.
    bool setTextureMap(const SmartReference<TextureResourceSet>& set);
    // Stands in for the active tool; false when the tool state refuses.
    bool startVPColorPicker();
    // Gives the viewport back to the suspended tool and releases the texture map.
    bool stopVPColorPicker();

    // Left presses only (handled whether or not the tool is active): samples the map at
    // the clicked sub-mesh's texture coordinate, then runs the picked callback, also on
    // a miss (the previous colour stays).
    bool mouseDown(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    int32_t getMouseCursor(Viewport*, float, float) override { return 3; }
    void globalInputKey(const Input& input) override;

    // The sub-mesh along the input's pick ray, or null.
    SubMeshSceneObject* getClickedObject(const VPInputParams& params) const;
    // The texture coordinate of the painted surface under the input; with
    // applyTextureMatrix, turned and scaled by the material's texture transform (its
    // offset is not added). False on a miss or without a sub-mesh (warned).
    bool sampleUV(const VPInputParams& params, const SubMeshSceneObject* subMesh, float& u, float& v,
                  bool applyTextureMatrix) const;
    // (r, g, b, 1) of the set at (u, v); (0, 0, 0, 1) when it cannot be read.
    static vec4 sampleColor(const TextureResourceSet* set, float u, float v, const LayerProject* project,
                            const SubMeshSceneObject* subMesh);
    // Draws the project's meshes with the set on them, each on its tile and through the
    // first linked material's texture transform, with the bound view. False (warned)
    // without a project, false when the previewer's program cannot be made.
    static bool drawPreviewMesh(LayerProject* project, const TextureResourceSet& set);
    // While picking, the map being picked from shows on the project's meshes.
    bool interfaceNeedsAccurateDepth(const VPDrawParams& params) const override;
    void drawInterface(const VPDrawParams& params) override;

    // (e0 u + e4 v, e1 u + e5 v): the texture matrix without its translation.
    static void turnUV(const matrix& textureMatrix, float& u, float& v);

    ControlCallback pickedCallback;
    ControlCallback finishedCallback;
    SmartReference<TextureResourceSet> textureMap;
    vec4 pickedColor;
    float pickedUV[2] = {0.0f, 0.0f};
    SubMeshSceneObject* pickedSubMesh = nullptr;
    bool stopAfterPick = true;
    bool active = false;
    LayerProject* project = nullptr;

    // Replaces the painting tools' cast that finds the surface under the pointer
    // (tests); empty: the cast runs.
    static Function<bool(const VPInputParams& params, float& u, float& v)> SurfaceUVHook;
};

// Lets colour-selection layers pick their colours with this tool: one tool, reused while
// it runs (a source change hands it the new map); each pick goes to the layer's picked
// entry (EffectColorMask::takePickedColor) and recomposites when the entry changed.
void registerColorMaskPicker();
// Lets drops onto a project with a Material ID map (materials, smart materials, layers)
// read the ID colour under the pointer and put it into colour-selection masks, and a
// dropped brush become a decal layer placed where it meets the mesh.
void registerMaterialDropColorHooks();


}  // namespace qorv
