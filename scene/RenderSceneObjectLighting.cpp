// The "Lighting" drawer's contents for the hybrid and ray-traced methods, and the
// drawers they share with other panels: the viewport's sample count, the two
// denoisers and the fog. Every control edits the render options directly.

#include "scene/RenderSceneObject.h"

#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "render/DenoiseBackend.h"

#include <cmath>
#include <limits>

namespace qorv {

// Builds the lighting controls for the hybrid and ray-traced methods out of small file-local
// helpers that each place a bound slider, bounce count, list or sample count. The two method
// functions fill the window they are given, then nest a "Viewport" drawer with the denoiser and
// end with the fog. Controls are bound to the option fields themselves, so an edit lands in the
// render object at once and the change handlers only correct the value already stored there. Those
// fields must therefore outlive the controls. The flags here hold each drawer's open state across
// panel rebuilds.
bool RenderSceneObject::sHybridViewportOpen = true;
bool RenderSceneObject::sHybridDenoiseOpen = true;
bool RenderSceneObject::sRayTracingViewportOpen = true;
bool RenderSceneObject::sDenoiseOpen = true;
bool RenderSceneObject::sFogLightOpenClose = true;

namespace {

// Hybrid and ray tracing have separate caps. Each is passed to the bounce helper, which applies it
// after an edit, so a stored count above the cap stays as it is until someone changes it.
constexpr uint32_t kLightingHybridBounceCap = 16;
constexpr uint32_t kLightingRayTracingBounceCap = 64;

// A slider and its number box bound to one float, with one handler for both.
void lightingPlaceSlider(AutoWindow* window, const char* label, const char* tooltip, float* value, float low,
                         float high, float logScale, const Function<void()>& changed = {})
{
    // The slider goes in before its box, and placeHybridFilterUI counts on that order to find both
    // controls again by index. Placing anything between or before them here would hand it the
    // wrong elements.
    auto* slider = window->emplaceElement<Slider>(label);
    slider->setRange(low, high);
    // A scale of 0 means the slider keeps its default response; the denoise strengths and most fog
    // rows use this.
    if (logScale > 0.0f)
        slider->setLogScale(logScale);
    auto* box = window->emplaceElement<TextBox>();
    // Both controls track the same float, so a value set in one is the value the other shows.
    slider->trackValue(*value);
    box->trackValue(*value);
    slider->setTooltip(tooltip, false);
    box->setTooltip(tooltip, false);
    // Without a handler the callbacks stay unset. With one, both controls need it, or a number
    // typed in the box would skip the correction that a slider drag gets.
    if (changed) {
        slider->changeCallback = changed;
        box->changeCallback = changed;
    }
    window->addReturn();
}

// A bounce spinner and its number box; both cap the count after every change.
template <typename Count>
void lightingPlaceBounces(AutoWindow* window, const char* label, const char* tooltip, Count* value, uint32_t cap)
{
    // The count's type is a template parameter because the bound fields need not share one integer
    // type.
    auto* spinner = window->emplaceElement<Spinner>(label);
    spinner->setIncrement(1.0f);
    auto* box = window->emplaceElement<TextBox>();
    spinner->trackValue(*value);
    box->trackValue(*value);
    spinner->setTooltip(tooltip, false);
    box->setTooltip(tooltip, false);
    // Widening to 64 bits keeps a signed -1 negative and an unsigned 4294967295 huge, so
    // capBounceCount turns either into the cap. The lambda copies the pointer, not the count, so
    // it reads the value as it stands after the edit.
    auto capIt = [value, cap] { *value = Count(RenderSceneObject::capBounceCount(int64_t(*value), cap)); };
    spinner->changeCallback = capIt;
    box->changeCallback = capIt;
}

// A list whose items stand for the values 0, 1, 2 of an int field.
void lightingPlaceList(AutoWindow* window, const char* label, const char* tooltip, int32_t* value,
                       std::initializer_list<const char*> items)
{
    // The item's position is the stored value, so reordering the items or inserting one in the
    // middle would change what existing settings mean.
    auto* list = window->emplaceElement<ListBox>(label);
    for (const char* item : items)
        list->addItem(item);
    list->trackValue(*value);
    list->setTooltip(tooltip, false);
}

// The viewport's sample count: a text, a step-only spinner and a number box.
void lightingPlaceViewportSamples(AutoWindow* window, int32_t* count)
{
    const char* tooltip = "render_rt_accumulate";
    window->emplaceElement<Text>("Samples")->setTooltip(tooltip, false);
    auto* spinner = window->emplaceElement<Spinner>(nullptr);
    spinner->setIncrement(1.0f);
    // Dragging would skip the power-of-two steps.
    spinner->setDrag(0.0f, true);
    auto* box = window->emplaceElement<TextBox>();
    spinner->trackValue(*count);
    box->trackValue(*count);
    spinner->setTooltip(tooltip, false);
    box->setTooltip(tooltip, false);
    // The handler needs the spinner to learn the step's direction. It is stored in that same
    // spinner, so the plain pointer lasts as long as the handler does.
    Spinner* stepper = spinner;
    // The count has already moved by one when this runs. From 16, a step up arrives as 17 and
    // becomes 32, and a step down arrives as 15 and becomes 8.
    spinner->changeCallback = [count, stepper] {
        // A negative count is taken as 0 first, since a direct cast to unsigned would make it
        // enormous and push the result to the upper limit.
        const uint32_t stepped = *count < 0 ? 0u : uint32_t(*count);
        *count = int32_t(RenderSceneObject::stepViewportSamples(stepped, stepper->getIncrementAmount() >= 0.0f));
    };
    // Typed numbers are only limited, not snapped to a power of two: 100 stays 100, -5 becomes 1
    // and 70000 becomes 65536.
    box->changeCallback = [count] { *count = int32_t(RenderSceneObject::clampTypedSamples(double(*count))); };
}

}  // namespace

// With a cap of 16, the counts 0 to 16 pass unchanged, while 17 and -1 both give 16. A negative
// count goes to the cap, not to zero.
uint32_t RenderSceneObject::capBounceCount(int64_t count, uint32_t cap)
{
    // The counts are unsigned: a negative one is a huge count, cut like any other.
    if (count < 0 || count > int64_t(cap))
        return cap;
    return uint32_t(count);
}

float RenderSceneObject::unclampAtLimit(float clamp)
{
    // The limit equals the top of the clamp sliders, so dragging one fully right removes the
    // clamp, while 999 still clamps. Change the slider ranges and this number together.
    return clamp >= 1000.0f ? std::numeric_limits<float>::infinity() : clamp;
}

void RenderSceneObject::placeHybridUI(AutoWindow* window)
{
    SceneRenderOptions& o = renderOptions;
    lightingPlaceBounces(window, "Bounces", "render_hybrid_diffuse_bounces", &o.hDBC, kLightingHybridBounceCap);
    window->addStretchSpace();
    lightingPlaceBounces(window, "Specular Bounces", "render_hybrid_specular_bounces", &o.hSBC,
                         kLightingHybridBounceCap);
    window->addReturn();
    auto* refraction = window->emplaceElement<CheckBox>("Refraction");
    refraction->trackValue(o.hRtRfr);
    refraction->setTooltip("render_hybrid_raytraced_refraction", false);
    window->addStretchSpace();
    lightingPlaceBounces(window, "Refraction Bounces", "render_hybrid_refraction_bounces", &o.hRBC,
                         kLightingHybridBounceCap);
    window->addReturn();
    // The handlers capture these pointers by value. They point into the render object's options,
    // not at locals, so they stay valid after this function returns.
    float* direct = &o.hDClamp;
    float* indirect = &o.hIClamp;
    lightingPlaceSlider(window, "Direct Lighting Clamp", "render_hybrid_clamp", direct, 1.0f, 1000.0f, 5.0f,
                        [direct] { *direct = unclampAtLimit(*direct); });
    lightingPlaceSlider(window, "Indirect Lighting Clamp", "render_hybrid_clamp", indirect, 1.0f, 1000.0f, 5.0f,
                        [indirect] { *indirect = unclampAtLimit(*indirect); });
    lightingPlaceSlider(window, "Shadow Offset", "render_lighting_hybrid_shadowBias", &o.hShdBias, 0.0f, 1000.0f,
                        3.0f);

    if (AutoWindow* viewport = placeGUIDrawer(window, "Viewport", &sHybridViewportOpen, false, nullptr)) {
        lightingPlaceList(viewport, "Light Sampling Quality", "render_lighting_light_sampling_quality", &o.hSQ,
                          {"Low", "Medium", "High"});
        viewport->addReturn();
        lightingPlaceViewportSamples(viewport, &o.hAcm);
        viewport->addReturn();
        // These start as null because placeHybridFilterUI leaves them untouched when its drawer is
        // not placed.
        Slider* specular = nullptr;
        TextBox* specularBox = nullptr;
        placeHybridFilterUI(viewport, o.hybridFilter, specular, specularBox);
        viewport->arrangeElements();
    }
    placeFogSettingsUI(window, false);
    window->arrangeElements();
}

void RenderSceneObject::placeHybridFilterUI(AutoWindow* window, HybridFilterOptions& filter, Slider*& specular,
                                            TextBox*& specularBox)
{
    AutoWindow* d = placeGUIDrawer(window, "Denoise", &sHybridDenoiseOpen, false, nullptr);
    if (!d)
        return;
    auto* on = d->emplaceElement<CheckBox>("Denoise");
    on->trackValue(filter.enabled);
    on->setTooltip("render_lighting_hybrid_denoise_enabled", false);
    d->addReturn();
    // The strengths are stored by position: 0 direct, 1 diffuse, 2 specular.
    lightingPlaceSlider(d, "Direct Lighting Denoise Strength", "render_lighting_hybrid_denoise_direct_strength",
                        &filter.strengths[0], 0.0f, 1.0f, 0.0f);
    lightingPlaceSlider(d, "Diffuse GI Denoise Strength", "render_lighting_hybrid_denoise_diffuse_strength",
                        &filter.strengths[1], 0.0f, 1.0f, 0.0f);
    // Taken just before the specular row is added, the count is the index its slider will get. If
    // 5 elements exist, the slider is element 5 and its box element 6.
    const size_t before = d->getElementCount();
    lightingPlaceSlider(d, "Specular Denoise Strength", "render_lighting_hybrid_denoise_specular_strength",
                        &filter.strengths[2], 0.0f, 1.0f, 0.0f);
    specular = dynamic_cast<Slider*>(d->getElement(before).get());
    specularBox = dynamic_cast<TextBox*>(d->getElement(before + 1).get());
    d->arrangeElements();
}

void RenderSceneObject::placeRayTracingUI(AutoWindow* window)
{
    SceneRenderOptions& o = renderOptions;
    lightingPlaceBounces(window, "Bounces", "render_rt_reflection_bounces", &o.raytraceReflectionBounceCount,
                         kLightingRayTracingBounceCap);
    window->addStretchSpace();
    lightingPlaceBounces(window, "Transmission", "render_rt_transmission_bounces",
                         &o.raytraceTransmissionBounceCount, kLightingRayTracingBounceCap);
    window->addReturn();
    lightingPlaceSlider(window, "Diffuse Intensity", "render_rt_diffuse_intensity", &o.raytraceDiffuseIntensity,
                        0.0f, 4.0f, 1.5f);
    lightingPlaceSlider(window, "Reflection Intensity", "render_rt_reflection_intensity",
                        &o.raytraceReflectionIntensity, 0.0f, 4.0f, 1.5f);
    // As in the hybrid panel, a clamp of 1000 becomes infinity after the edit, here for the path's
    // direct and indirect radiance.
    float* direct = &o.raytraceDirectRadianceClamp;
    float* indirect = &o.raytraceIndirectRadianceClamp;
    lightingPlaceSlider(window, "Direct Radiance Clamp", "render_rt_clamp", direct, 1.0f, 1000.0f, 5.0f,
                        [direct] { *direct = unclampAtLimit(*direct); });
    lightingPlaceSlider(window, "Indirect Radiance Clamp", "render_rt_indirect_clamp", indirect, 1.0f, 1000.0f,
                        5.0f, [indirect] { *indirect = unclampAtLimit(*indirect); });
    lightingPlaceSlider(window, "Shadow Offset", "render_lighting_shadowBias", &o.rtSBias, 0.0f, 1000.0f, 3.0f);
    auto* advanced = window->emplaceElement<CheckBox>("Advanced Sampling");
    advanced->trackValue(o.raytraceAdvancedSampling);
    advanced->setTooltip("render_rt_advanced_sampling", false);
    window->addStretchSpace();
    lightingPlaceList(window, "Caustics", "render_rt_caustics", &o.raytraceCaustics, {"Coarse", "Medium", "Fine"});
    window->addReturn();

    if (AutoWindow* viewport = placeGUIDrawer(window, "Viewport", &sRayTracingViewportOpen, false, nullptr)) {
        lightingPlaceViewportSamples(viewport, &o.raytraceAccumFrameCount);
        viewport->addStretchSpace();
        // The stored values are 0 for "Off", 1 for "30 fps" and 2 for "60 fps".
        lightingPlaceList(viewport, "Adaptive", "render_rt_adaptive", &o.rtAcmM, {"Off", "30 fps", "60 fps"});
        viewport->addReturn();
        // The null output marks this as the viewport's denoiser: it gets the "Temporal" box, and
        // picking a mode checks no output size.
        placeDenoiseUI(viewport, o.denoise, nullptr);
        viewport->arrangeElements();
    }
    placeFogSettingsUI(window, true);
    window->arrangeElements();
}

void RenderSceneObject::placeDenoiseUI(AutoWindow* window, DenoiseOptions& options, OutputOptions* output)
{
    // All denoise drawers placed through this function share one open flag, whether they belong to
    // the viewport or to an output.
    AutoWindow* d = placeGUIDrawer(window, "Denoise", &sDenoiseOpen, false, nullptr);
    if (!d)
        return;
    auto* mode = d->emplaceElement<ListBox>("Denoise");
    for (const char* item : {"Off", "CPU", "GPU"})
        mode->addItem(item);
    // A stored mode the list does not know shows "Off" and stays until an item is picked.
    DenoiseOptions* denoise = &options;
    // The list goes through a getter and a setter instead of tracking the field, because a pick
    // must also clear the temporal flag and an unknown mode needs a item to show.
    mode->trackLambda<int>(
        [denoise] {
            const int32_t m = denoise->rayTraceDenoiseMode;
            return m == 1 || m == 2 ? int(m) : 0;
        },
        [denoise](int item) {
            denoise->rayTraceDenoiseMode = item;
            denoise->rayTraceDenoiseTemporal = false;
        });
    // Item 2 is "GPU", and it can be picked only where that backend is supported. A stored GPU
    // mode is still displayed as such, since the getter does not test support.
    mode->setEnabledFunc(2, [](int) { return DenoiseBackend::checkSupport(DenoiseBackend::GPU); });
    mode->setTooltip(output ? "capture_image_denoise_mode" : "render_rt_denoise_mode", false);
    // For this check to see the picked mode, `options` has to be the denoise options of the same
    // `output`. The result can be ignored because the size is cut in place: with GPU chosen, a
    // width of 6000 becomes 4096.
    if (output)
        mode->selectCallback = [output] { verifyOutputOptions(*output); };
    d->addStretchSpace();
    auto* quality = d->emplaceElement<ListBox>("Quality");
    for (const char* item : {"Low", "Medium", "High"})
        quality->addItem(item);
    quality->trackValue(options.rayTraceDenoiseQuality);
    quality->setTooltip(output ? "capture_image_denoise_quality" : "render_rt_denoise_quality", false);
    d->addReturn();
    lightingPlaceSlider(d, "Denoise Strength", output ? "capture_image_denoise" : "render_rt_denoise",
                        &options.rayTraceDenoiseStrength, 0.0f, 1.0f, 0.0f);
    if (!output) {
        // The viewport's path tracer filters each sample as it comes with this on (a mode
        // pick clears it: tick it after choosing the mode). Final renders never use it.
        d->addReturn();
        auto* temporal = d->emplaceElement<CheckBox>("Temporal");
        temporal->trackValue(options.rayTraceDenoiseTemporal);
        temporal->setTooltip("render_rt_denoise_temporal", false);
    }
    d->arrangeElements();
}

void RenderSceneObject::placeFogSettingsUI(AutoWindow* window, bool rayTracing)
{
    AutoWindow* d = placeGUIDrawer(window, "Fog", &sFogLightOpenClose, false, nullptr);
    if (!d)
        return;
    // Fog values are shared by the lighting methods, so a change made under hybrid also shows
    // under ray tracing.
    lightingPlaceSlider(d, "Ambient / Sky Illumination", "render_fog_illum_sky", &renderOptions.fogSkyIllumination,
                        0.0f, 1.0f, 0.0f);
    lightingPlaceSlider(d, "Light Illumination", "render_fog_illum_light", &renderOptions.fogLightIllumination, 0.0f,
                        10.0f, 2.5f);
    if (rayTracing)
        lightingPlaceSlider(d, "Anisotropy", "render_rt_fog_aniso", &renderOptions.rayTraceVolumetricFogAnisotropy,
                            -1.0f, 1.0f, 0.5f);
    d->arrangeElements();
}

}  // namespace qorv
