#pragma once

// The scene object of an environment sky ('SKYO'): it owns a sky resource and the
// settings the scene keeps per sky (brightness, backdrop, rotation about the vertical
// axis, importance sampling, procedural parameters). Directional lights that are its
// direct children are its sky lights, scaled with its brightness.
//
// Active sky: showing a sky makes it the scene's active sky and hands its resource to
// the renderers (every other sky is hidden first, by the exclusive-visibility flag);
// hiding the active sky leaves the renderers the blank sky; destroying it activates the
// first other sky in depth-first order. Main thread only.

#include "core/Vector.h"
#include "render/SkyBoxResource.h"
#include "render/SkyRenderSettings.h"
#include "scene/SceneObject.h"

#include <string>
#include <vector>

namespace qorv {

class AutoWindow;
class Control;
class LightSceneObject;

class SkyBoxSceneObject : public SceneObject {
public:
    static constexpr uint32_t kType = fourCC("SKYO");
    explicit SkyBoxSceneObject(Scene* scene);
    ~SkyBoxSceneObject() override;
    uint32_t getType() const override { return kType; }
    void transformChanged() override;
    void hideChanged() override;
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;
    void readFinalize(Serializer::Hint hint) override;
    void duplicateFinalize() override;
    // Called after the scene time changes and when the sky is shown.
    virtual void evaluateState();

    // Installs the resource (null is ignored) and takes its brightness values; on the
    // active sky the scene draws it at once.
    void setSkyBox(SkyBoxResource* resource, bool procedural);
    SkyBoxResource* getSkyBox() const { return skyBox.get(); }
    // Loads a sky file; `show` also clears the object's own hidden flag.
    bool loadSkyBox(const char* path, bool show);
    // Builds the sky from a panorama or cross image and shows it.
    bool importImage(const char* path);
    // Shares the other sky's resource when it came from a file; skies built in memory
    // are never shared.
    bool shareSkyBox(const SkyBoxSceneObject* other);
    // Generates the sky from proceduralParams: into a new resource when the current one
    // is a shared sky from a file, else in place. updateSun also aims the child light
    // named "Sun" (made when missing) at the sun and gives it the sun's colour.
    void generateProcSky(bool updateSun);
    // The first direct child light named "Sun", or null.
    LightSceneObject* findSunLight() const;
    // Removes the direct children that are directional lights.
    void clearLightChildren();
    // The first directional light child after `after` (from the start for null); null
    // when `after` is not one or none follows.
    LightSceneObject* iterateLightChildren(const LightSceneObject* after) const;

    float getRotation() const { return rotation; }
    void setRotation(float degrees);
    float getBrightness() const { return brightness; }
    void setBrightness(float value);
    // Applies the brightness and keeps every sky light proportional to brightness times
    // child-light brightness; only on the active sky.
    void onChangeBrightness();
    float getLightBrightness() const { return childLightBrightness; }
    // Sets the factor without rescaling the existing sky lights.
    void setLightBrightness(float value);
    float computeLightBrightness(float value) const { return value * childLightBrightness; }
    const vec4& getBackgroundColor() const { return backgroundColor; }
    void setBackgroundColor(const vec4& colour) { backgroundColor = colour; }
    bool getImportanceSample() const { return importanceSample; }
    void setImportanceSample(bool value);
    bool isProcedural() const { return procedural; }
    SkyBoxResource::ProceduralSkyParams getProceduralParams() const { return proceduralParams; }
    const SkyRenderSettings& getRenderSettings() const { return renderSettings; }
    void setRenderSettings(const SkyRenderSettings& settings) { renderSettings = settings; }
    std::string getImageReference() const { return imagePath; }
    // Changes with the brightness values, background colour and sources; not with the
    // rotation or the backdrop settings.
    uint64_t getHash() const;

    // The library writer of "Save...": writes the sky's resource as a sky file named
    // after `assetName` (made safe first) inside `folder`. False (logged) for a sky
    // without a resource or a failed write.
    bool writeLibrarySky(const std::string& folder, const std::string& assetName) const;

    // Whether this is the scene's active sky.
    bool isActive() const;

    // ---- Panel (SkyBoxScenePanel.cpp) ----
    void placeGUI(AutoWindow* window) override;
    void placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection) override;
    // The panel's buttons. Import asks for an image or a sky file; a sky file replaces
    // the resource without touching the sky lights or the visibility.
    static void onImport(Control* control, SkyBoxSceneObject* sky);
    static void onExport(Control* control, SkyBoxSceneObject* sky);
    static void onLibraryExport(Control* control, SkyBoxSceneObject* sky);
    static void onBrowsePresets(Control* control, SkyBoxSceneObject* sky);
    void exportToLibrary() { onLibraryExport(nullptr, this); }
    // Same resource, brightness, child-light brightness and importance flag (true when
    // empty): only then can the selection be exported as one sky.
    static bool areImageSettingsSame(const std::vector<SkyBoxSceneObject*>& skies);

    // The panel's calendar and clock (day of the year 1..365 without leap years, time in
    // hours): month and day of month of a day, a day moved to another month (its day of
    // month clamped) or day of month, the time slider's 5-minute steps, the "h:mm" text
    // and its lenient reading (digits only; minutes clamped to 0..59).
    static int monthOfDay(int day);
    static int dayOfMonth(int day);
    static int dayWithMonth(int day, int month);
    static int dayWithDayOfMonth(int day, int value);
    static int timeSliderValue(float time);
    static std::string timeText(float time);
    static float parseTimeText(const char* text);

    static bool sSourceOpenClose;
    static bool sLocationOpenClose;
    static bool sSkyOpenClose;
    static bool sBackdropOpenClose;
    // The panel's "Backdrop Blur" pair, enabled only in the "Blurred Sky" mode.
    SmartReference<Control> blurSlider;
    SmartReference<Control> blurTextBox;

    SmartReference<SkyBoxResource> skyBox;
    SmartReference<SkyBoxResource> blankSky;
    float brightness = 1.0f;
    float childLightBrightness = 1.0f;
    float appliedChildLightBrightness = 1.0f;
    float backgroundBrightness = 1.0f;
    bool importanceSample = true;
    vec4 backgroundColor = vec4(0.05818f, 0.06772f, 0.07805f, 0.0f);
    bool backgroundColorMissing = false;
    SkyRenderSettings renderSettings;
    bool procedural = false;
    bool appliedProcedural = false;
    bool guessTimeZone = true;
    SkyBoxResource::ProceduralSkyParams proceduralParams;
    float rotation = 0.0f;
    std::string imagePath;

private:
    void setSceneResource(SkyBoxResource* resource);
    void placeProceduralRows(AutoWindow* source, const std::vector<SkyBoxSceneObject*>& skies);
};

}  // namespace qorv
