// The bake project's "Output" drawer: where the maps go and how they are written (path,
// samples, softening, bit depth, padding), a layered PSD export, and inside it the
// "Tiles" and "Maps" drawers.

#include "bake/BakerSceneObjects.h"

#include "bake/BakerPanelList.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Drawer states, shared by every bake project for the run of the program.
bool sBakerTilesDrawerOpen = true;
bool sBakerMapsDrawerOpen = true;

}  // namespace

void BakerSceneObject::placeOutputGUI(AutoWindow* window) {
    if (!window)
        return;
    window->clearElements();

    auto* path = window->emplaceElement<TextBox>();
    path->trackLambda<std::string>([this] { return outputPath; }, [this](std::string v) { outputPath = v; });
    path->setStretchable(true, false);
    path->setTooltip("baker_output_path", false);
    auto* browse = window->emplaceElement<Button>("...");
    browse->setTooltip("baker_output_path", false);
    browse->callback = [this] { onChangeOutputPath(); };
    window->addReturn();

    window->emplaceElement<Text>("Samples:");
    auto* samples = window->emplaceElement<TextBox>();
    // Typed counts above the most a bake takes are cut to it, as a stored one is.
    samples->trackLambda<int>([this] { return (int)outputSamples; },
                              [this](int v) { outputSamples = (uint32_t)std::clamp(v, 1, (int)kMaxSamples); });
    samples->setTooltip("baker_output_samples", false);
    auto* spinner = window->emplaceElement<Spinner>(nullptr);
    spinner->setIncrement(1.0f);
    spinner->setTooltip("baker_output_samples", false);
    // Up or down steps through the powers of two from wherever the count is.
    spinner->trackLambda<float>([this] { return (float)outputSamples; }, [this](float v) {
        outputSamples = stepSamples(outputSamples, v > (float)outputSamples);
    });
    window->addStretchSpace();
    auto* soften = window->emplaceElement<Slider>("Soften");
    soften->setRange(0.0f, 1.0f);
    soften->trackLambda<float>([this] { return outputSoften; }, [this](float v) { outputSoften = v; });
    soften->setTooltip("baker_output_filter", false);
    auto* softenBox = window->emplaceElement<TextBox>();
    softenBox->trackLambda<float>([this] { return outputSoften; }, [this](float v) {
        outputSoften = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    });
    softenBox->setTooltip("baker_output_filter", false);
    window->addReturn();

    bakerFieldList(window, "Format", {"8 Bits/Channel", "16 Bits/Channel", "32 Bits/Channel"}, outputFormat,
                    "baker_output_pformat");
    window->addStretchSpace();
    auto* psd = window->emplaceElement<Button>("Export PSD");
    psd->setTooltip("baker_export_psd", false);
    psd->callback = [this] { bake(BakeRequest{1, 1, 1, 1}); };
    window->addReturn();

    bakerFieldList(window, "Padding", {"None", "Moderate", "Extreme", "Custom"}, edgePadding, "baker_output_padding",
                    [this] { onAdjustPadding(); });
    window->addStretchSpace();
    window->emplaceElement<Text>("Padding Size: ");
    auto* paddingSize = window->emplaceElement<TextBox>();
    paddingSize->trackLambda<float>([this] { return edgePaddingSize; }, [this](float v) { edgePaddingSize = v; });
    paddingSize->setTooltip("baker_output_padding", false);
    mPaddingSizeBox = SmartReference<Control>(paddingSize);
    onAdjustPadding();
    window->addReturn();

    if (AutoWindow* tiles = placeGUIDrawer(window, "Tiles", &sBakerTilesDrawerOpen, false, nullptr))
        placeBakerTileGUI(tiles);
    window->addReturn();
    if (AutoWindow* maps = placeGUIDrawer(window, "Maps", &sBakerMapsDrawerOpen, false, nullptr))
        placeBakerMapsGUI(maps);
    window->arrangeElements();
}

}  // namespace qorv
