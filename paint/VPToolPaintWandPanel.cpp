// The wand's settings panel and mini bar: tolerance, contiguous flood and its space,
// anti-aliasing, where the colours come from, and the preview of the texture the last
// fill read, in which a click picks the colour to select by.
#include "paint/VPToolPaintSelect.h"

#include "gui/AutoWindow.h"
#include "gui/ListBox.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/PanelSlider.h"
#include "paint/SampleSurface.h"
#include "paint/surface/SurfaceFlooder.h"

namespace qorv {

namespace {

// The Space list is only for a contiguous flood: it follows the setting however it
// changes (the panel's box, the mini bar's, a script).
class WandSpaceList : public ListBox {
public:
    explicit WandSpaceList(const bool& contiguous) : ListBox("Space:"), mContiguous(contiguous)
    {
        setEnabled(contiguous);
    }
    void animateSelf() override
    {
        ListBox::animateSelf();
        if (getEnabled() != mContiguous)
            setEnabled(mContiguous);
    }

private:
    const bool& mContiguous;
};

// The preview keeps showing what the last fill read.
class WandSample : public SampleSurface {
public:
    explicit WandSample(VPToolPaintWand& wand) : mWand(wand) { follow(); }
    void animateSelf() override
    {
        SampleSurface::animateSelf();
        follow();
    }

private:
    void follow()
    {
        TextureResourceSet* set = mWand.sourceSet.get();
        setTexture(SmartReference<TextureResource>(set ? set->firstValidOrDefault(nullptr) : nullptr));
    }
    VPToolPaintWand& mWand;
};

}  // namespace

void VPToolPaintWand::refillIfFlooding()
{
    if (flooder)
        doFill();
}

void VPToolPaintWand::placeToleranceAndModes(AutoWindow& panel, bool compact)
{
    WandSettings& s = wandSettings();
    placePanelSlider(panel, "Tolerance", "painttool_wandselect_tolerance", s.tolerance, 0.0f, 100.0f, 0.0f, compact,
                     [this] { refillIfFlooding(); });
    if (!compact)
        panel.addReturn();
    placePanelCheck(panel, "Contiguous", "painttool_wandselect_contiguous", s.contiguous);
    if (!compact)
        panel.addStretchSpace();
    placePanelCheck(panel, "Anti-Aliased", "painttool_select_anti_aliased", s.antiAliased);
}

void VPToolPaintWand::placeToolSettingsUI(Window& window, bool)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel)
        return;
    VPToolPaintSelect::placeToolSettingsUI(window, false);
    WandSettings& s = wandSettings();
    placeToleranceAndModes(*panel, false);
    panel->addReturn();
    auto* space = panel->emplaceElement<WandSpaceList>(s.contiguous);
    space->setTooltip("painttool_wandselect_space", false);
    space->addItem("UV");
    space->addItem("3D");
    space->trackLambda<int>([&s]() { return s.space ? 1 : 0; }, [&s](int v) { s.space = v != 0; });
    panel->addStretchSpace();
    placePanelList(*panel, "Select From: ", "painttool_wandselect_select_from", s.selectFrom,
                   {"Current Layer", "All Layers"});
    panel->addReturn();

    auto* sample = panel->emplaceElement<WandSample>(*this);
    const GUIRect& room = window.getBounds();
    float w = 0.0f, h = 0.0f;
    const float roomW = room.getWidth() - 16.0f, roomH = room.getHeight() - 76.0f;
    SampleSurface::fittedSize(sample->getTexture().get(), roomW > 0.0f ? roomW : 256.0f,
                              roomH > 0.0f ? roomH : 256.0f, w, h);
    sample->setBounds(GUIRect::fromXYWH(0.0f, 0.0f, w, h));
    sample->setStretchable(false, false);
    sample->onPick = [this](float u, float v) {
        pickPoint.x = u;
        pickPoint.y = v;
        doFill();
    };
    panel->addReturn();
    panel->arrangeElements();
}

void VPToolPaintWand::placeMiniUI(Window& window)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel)
        return;
    VPToolPaintSelect::placeToolSettingsUI(window, false);
    WandSettings& s = wandSettings();
    placeToleranceAndModes(*panel, true);
    placeCullingSliders(*panel, s.cullAngle, s.falloff, [this] { refillIfFlooding(); });
    placeIsolationUI(window, true);
    panel->addStretchSpace();
    panel->arrangeElements();
}

}  // namespace qorv
