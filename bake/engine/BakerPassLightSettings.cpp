/*
 * Fills a settings panel with controls bound straight to one lighting pass: each getter reads a
 * field of the pass and each setter writes it at once, so nothing has to be applied when the panel
 * closes. Where two controls share a field, both read the same value back. The order of the calls
 * is the layout, with addReturn ending a row, and the last controls depend on the pass's
 * lightMode.
 */
#include "bake/engine/BakerPassLight.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"

#include <cmath>

namespace qorv {

void BakerPassLight::settings(BakerPass* base, AutoWindow* panel) {
    auto* pass = dynamic_cast<BakerPassLight*>(base);
    // The cast gives null for a null base and for a pass of another type alike, and the panel then
    // gets no controls. The lambdas below keep this raw pointer, so the pass must outlive the
    // controls.
    if (!pass || !panel)
        return;
    auto* exposureSlider = panel->emplaceElement<Slider>("Exposure");
    exposureSlider->setRange(0.0f, 10.0f);
    exposureSlider->setLogScale(2.0f);
    auto* exposureBox = panel->emplaceElement<TextBox>();
    // The range of 0 to 10 is set on the slider alone; the box's setter stores the number it is
    // handed.
    for (ValueTracker* control : {(ValueTracker*)exposureSlider, (ValueTracker*)exposureBox}) {
        control->trackLambda<float>([pass] { return pass->exposure; }, [pass](float v) { pass->exposure = v; });
        control->setTooltip("baker_light_exposure", false);
    }
    panel->addReturn();

    panel->emplaceElement<Text>("Bounces:");
    auto* bounceBox = panel->emplaceElement<TextBox>();
    bounceBox->trackLambda<int>([pass] { return (int)pass->bounces; }, [pass](int v) { pass->bounces = v; });
    bounceBox->setTooltip("baker_light_bounces", false);
    auto* bounceSpinner = panel->emplaceElement<Spinner>(nullptr);
    bounceSpinner->setIncrement(1.0f);
    // Typed counts are kept as typed; the spinner keeps them within 0 to 8.
    bounceSpinner->trackLambda<float>([pass] { return (float)pass->bounces; }, [pass](float v) {
        // The value comes as a float, so it is rounded, not cut: 2.9999 gives 3. A step from a
        // typed 12 to 13 is stored as 8.
        pass->bounces = clampSpinnerBounces((int32_t)std::lround(v));
    });
    bounceSpinner->setTooltip("baker_light_bounces", false);

    panel->addStretchSpace();
    panel->emplaceElement<Text>("Samples:");
    auto* sampleBox = panel->emplaceElement<TextBox>();
    // Without the floor of 0, a typed -1 would wrap to 4294967295 samples.
    sampleBox->trackLambda<int>([pass] { return (int)pass->lightSamples; },
                                [pass](int v) { pass->lightSamples = (uint32_t)std::max(v, 0); });
    sampleBox->setTooltip("baker_light_samples", false);
    // The spinner only says up or down: the samples go by powers of two. What it saw
    // last is shared by every open panel.
    static int oldVal = 0;
    auto* sampleSpinner = panel->emplaceElement<Spinner>(nullptr);
    sampleSpinner->setIncrement(1.0f);
    sampleSpinner->trackLambda<float>([] { return (float)oldVal; }, [pass](float v) {
        const int value = (int)std::lround(v);
        // With oldVal at 0, a value of 1 takes 256 samples to 512; a second call with 1 changes
        // nothing. oldVal must be set after the comparison, or no step would be seen.
        if (value != oldVal)
            pass->lightSamples = stepSamples(pass->lightSamples, value > oldVal);
        oldVal = value;
    });
    sampleSpinner->setTooltip("baker_light_samples", false);
    panel->addReturn();

    auto* denoiseSlider = panel->emplaceElement<Slider>("Denoise Strength");
    auto* denoiseBox = panel->emplaceElement<TextBox>();
    for (ValueTracker* control : {(ValueTracker*)denoiseSlider, (ValueTracker*)denoiseBox}) {
        control->trackLambda<float>([pass] { return pass->denoiseStrength; },
                                    [pass](float v) { pass->denoiseStrength = v; });
        control->setTooltip("baker_light_denoise", false);
    }
    panel->addReturn();

    auto* ignore = panel->emplaceElement<CheckBox>("Ignore Groups");
    ignore->trackLambda<bool>([pass] { return pass->ignoreGroups; }, [pass](bool v) { pass->ignoreGroups = v; });
    ignore->setTooltip("baker_light_ignoregroups", false);
    if (pass->lightMode == 1 || pass->lightMode == 2) {
        panel->addStretchSpace();
        auto* materials = panel->emplaceElement<CheckBox>("Use Materials");
        materials->trackLambda<bool>([pass] { return pass->useMaterials; },
                                     [pass](bool v) { pass->useMaterials = v; });
        materials->setTooltip("baker_light_usematerials", false);
    }
    if (pass->lightMode == 3) {
        auto* light = panel->emplaceElement<ListBox>("Light");
        // The item's index is the stored indirectMode, so the order here must not change.
        for (const char* item : {"Full", "Diffuse", "Specular"})
            light->addItem(item);
        light->trackLambda<int>([pass] { return (int)pass->indirectMode; }, [pass](int v) {
            // An index outside the list keeps the old mode; -1 cast to uint16_t would become
            // 65535.
            if (v >= 0 && v <= 2)
                pass->indirectMode = (uint16_t)v;
        });
        light->setTooltip("baker_light_indirectmode", false);
    }
    panel->addReturn();
}

}  // namespace qorv
