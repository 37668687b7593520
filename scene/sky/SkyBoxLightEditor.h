#pragma once

// The sky panel's light editor: the sky as a latitude-longitude panorama on which the
// sky's directional child lights sit as icons. A left click on empty sky adds a light
// there, a drag moves it and gives it the sky's colour at its direction, a right click
// removes it; skies and images dropped on it load into every edited sky.
//
// Panorama coordinates: u runs 0..1 from the left edge to the right, v 0..1 from the top
// edge down. A light's (u, v) comes from its world z axis (r0, r1, r2), which points
// toward the light: u = (atan2(r2, r0) + pi) / 2 pi with (r0, r2) normalised,
// v = 0.5 - asin(r1) / pi. That is where the GUI's latitude-longitude fill draws the sky
// in that direction (its texture t runs 0 at the bottom edge to 1 at the top, the
// zenith), so a light sits on what it was placed on and takes that colour.
//
// Main thread only.

#include "core/Matrix.h"
#include "gui/Control.h"

#include <string>
#include <vector>

namespace qorv {

class GUITexture;
class LightSceneObject;
class SceneObject;
class SkyBoxSceneObject;

class SkyBoxLightEditor : public Control {
public:
    SkyBoxLightEditor();
    ~SkyBoxLightEditor() override;

    void setObject(SkyBoxSceneObject* sky);
    void setObjects(const std::vector<SkyBoxSceneObject*>& list);

    // The height follows the width: 3/4 of it, rounded down.
    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;

    // Whether the edited skies look the same (fewer than two always do).
    bool skyboxValuesAgree() const;
    // The first directional child light of the skies (sky order, then child order) whose
    // icon is within 0.4 icon sizes of the point; null when none is.
    LightSceneObject* selectXY(float x, float y) const;
    LightSceneObject* selectUV(float u, float v) const;
    // The point (in the control's bounds space) as panorama coordinates, unclamped.
    void toUV(float x, float y, float& u, float& v) const;
    // The title with " (multiple selections)" when several skies are edited.
    std::string getTitle() const;

    static void findLatLongCoords(const SceneObject& light, float& u, float& v);
    // The light's local rotation for a panorama point: yaw -(u 360 + 90) degrees about Y,
    // then pitch v 180 - 90 degrees about X (the top edge's light comes from straight above).
    static matrix transformFromUV(float u, float v);
    // "Sky Light %i" with the smallest number from 1 that no child of the sky has.
    static std::string nextLightName(const SceneObject& sky);
    // A light's colour and brightness from the sky's colour in its direction: the colour
    // divided by its largest channel m (1 when 0), the brightness m^0.25 above 1 (else m)
    // times the sky's child-light brightness.
    static void applySkyColor(LightSceneObject& light, const float rgb[3], float childLightBrightness);

    std::vector<SkyBoxSceneObject*> skies;  // not owned; the panel rebuilds the editor with them
    LightSceneObject* draggedLight = nullptr;
    SmartReference<GUITexture> lightIcon;

private:
    bool placeDraggedLight(float x, float y);
    float iconWidth() const;
    float iconHeight() const;
};

}  // namespace qorv
