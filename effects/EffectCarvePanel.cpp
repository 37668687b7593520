// The carve group's settings panel.
#include "effects/EffectCarveGroupMask.h"

#include "core/Log.h"
#include "effects/CarvePanelControls.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/Text.h"
#include "texproject/Layer.h"

#include <algorithm>

namespace qorv {

namespace {

// The column and the name list are both one knob taller than the slider, and this size also sets
// the closest spacing of two borders.
constexpr float kCarveKnobSize = 26.0f;

} // namespace

// The k gaps between handles share the length: each gap gets 200 at first, falling evenly to 100
// at five gaps and staying there. Two handles give (160 + 20) * 1 = 180, three give (120 + 40) * 2
// = 320, six give 500. With zero or one handle there is no gap and the result is 0, so callers
// must test it before dividing by it.
float EffectCarveGroupMask::sliderHeightForHandles(unsigned handles)
{
    const float k = handles > 0 ? float(handles - 1) : 0.0f;
    const float f = std::min(k / 5.0f, 1.0f);
    return ((1.0f - f) * 200.0f + f * 100.0f) * k;
}

void EffectCarveGroupMask::placeGUI(AutoWindow* window)
{
    if (!window)
        return;
    SmartReference<AutoWindow> settings(new AutoWindow());
    settings->setVisibleFrame(false);
    SmartReference<Drawer> settingsDrawer(new Drawer("Carve Settings"));
    settingsDrawer->setContainedWindow(settings, false);
    window->addElement(settingsDrawer);
    window->addReturn();
    SmartReference<CheckBox> base(new CheckBox("Invisible Base Layer"));
    base->trackValue(invisibleBase);
    base->setTooltip("carve_group_invisible_base", false);
    // The base flag decides whether the bottom knob is hidden, the black image is added and slot 0
    // gets a row, so the whole column is rebuilt. The gradient is updated first because refreshUI
    // takes the slider height from its color count.
    base->callback = [this]() {
        updateGradientData(true);
        refreshUI();
    };
    settings->addElement(base);
    settings->addReturn();

    SmartReference<AutoWindow> blending(new AutoWindow());
    blending->setVisibleFrame(false);
    blending->setPadding(6.0f, 6.0f, 0.0f, 4.0f);
    SmartReference<Drawer> blendingDrawer(new Drawer("Carve Blending"));
    blendingDrawer->setContainedWindow(blending, false);
    window->addElement(blendingDrawer);
    window->addReturn();
    // Must be set before refreshUI, which logs an error and builds nothing without it.
    carveBlendingPanel = blending;
    refreshUI();
}

// Rebuilds the blending drawer's content from the current child layers and gradient. Without a
// carve group or child layers the panel ends up with no controls.
void EffectCarveGroupMask::refreshUI()
{
    if (!carveBlendingPanel) {
        Log::error("EffectCarveGroupMask::refreshUI");
        return;
    }
    AutoWindow* panel = carveBlendingPanel.get();
    panel->clearElements();
    carveSlider = nullptr;
    nameList = nullptr;
    nameListContainer = new AutoWindow();
    rangeColumn = new AutoWindow();
    rangeColumn->setVisibleFrame(false);
    nameListContainer->setVisibleFrame(false);

    sliderHeight = sliderHeightForHandles(gradient.numColors());
    // Turns one knob into a fraction of the slider, so neighbouring knobs need not overlap: with
    // two colors 26 / 180 is about 0.144. A height of 0 leaves the old spacing instead of dividing
    // by zero.
    if (sliderHeight > 0.0f)
        gradient.minSpacing = kCarveKnobSize / sliderHeight;

    const Layer* group = getOwner();
    std::vector<SmartReference<Layer>> slots;
    getChildren(slots);
    if (group && group->isCarveGroup() && !slots.empty()) {
        SmartReference<CarveFixedPanel> column(new CarveFixedPanel(kCarveKnobSize, sliderHeight + kCarveKnobSize));
        SmartReference<GUITexture> handleImage;
        // A single slot has no border to move, so it gets no slider.
        if (slots.size() >= 2) {
            carveSlider = new CarveGradientSlider(gradient);
            carveSlider->handleStripHeight = kCarveKnobSize;
            carveSlider->setVertical(true, sliderHeight);
            carveSlider->showWeightHandles(true, true);
            carveSlider->refreshHandles();
            gradient.editLock = true;
            float knobHeight = kCarveKnobSize;
            // The first color that has both a handle and a weight handle supplies the knob height;
            // if none has both, kCarveKnobSize stands in.
            for (unsigned i = 0; i < gradient.numColors(); ++i) {
                const GradientData::GradientColor* c = gradient.getColor(i);
                if (c->handle && c->weightHandle) {
                    knobHeight = c->weightHandle->getKnobHeight();
                    break;
                }
            }
            // With the invisible base the bottom border is no band's: it is not shown.
            if (invisibleBase && gradient.numColors() > 0)
                if (Slider* bottom = gradient.getColor(0)->handle) {
                    bottom->setHidden(true);
                    bottom->setPickable(false);
                }
            if (sliderHeight > 0.0f)
                gradient.weightMargin = knobHeight * 0.5f / sliderHeight;
            // Moving a border rebuilds just the ranges and names, and leaves the slider being
            // moved in place.
            carveSlider->changeCallback = [this]() { updateMaterialsName(); };
            column->addElement(carveSlider);
            column->addReturn();
        }
        if (!invisibleBase) {
            SmartReference<BaseMaterialImage> baseImage(new BaseMaterialImage());
            baseImage->setImage(GUIDraw::createTexture("data/texture/black.tga"));
            column->addElement(baseImage);
        }
        panel->addElement(column);
        updateMaterialsName();
        panel->addSpace(4.0f);
        panel->addElement(rangeColumn);
        panel->addElement(nameListContainer);
    }
    panel->addReturn();
    panel->checkResize();
    panel->arrangeElements();
}

// Refills the two containers made by refreshUI, and does nothing before they exist. Slots,
// gradient colors and rows share one index.
void EffectCarveGroupMask::updateMaterialsName()
{
    if (!nameListContainer || !rangeColumn)
        return;
    nameListContainer->clearElements();
    rangeColumn->clearElements();
    nameListContainer->setPadding(0.0f, 0.0f, 0.0f, 0.0f);
    rangeColumn->setPadding(0.0f, 0.0f, 0.0f, 0.0f);
    const float listHeight = sliderHeight + kCarveKnobSize;
    nameListContainer->setBounds(GUIRect(0.0f, 0.0f, 100.0f, listHeight));
    nameList = nullptr;

    const Layer* group = getOwner();
    std::vector<SmartReference<Layer>> slots;
    getChildren(slots);
    const int n = int(slots.size());
    const int first = invisibleBase ? 1 : 0;
    // With an invisible base one slot is not enough, since slot 0 gets no row; both containers
    // then stay empty and nameList null.
    if (!group || !group->isCarveGroup() || n < 1 + first)
        return;
    nameList = new MaterialNameList(kCarveKnobSize);
    nameList->dropCallback = [this](int drop, int dragged) { exchangeLayers(uint32_t(drop), uint32_t(dragged)); };
    nameListContainer->addElement(nameList);
    nameListContainer->addReturn();
    // Rows are added from the top down, so the highest slot comes first.
    for (int u = n - 1; u >= first; --u) {
        // A slot without a color of its own has no border position to read, so it is skipped.
        if (gradient.numColors() < unsigned(u + 1))
            continue;
        // A band reaches from the border below to its own; the bottom slot has none below and
        // takes one knob. Positions 0, 0.25 and 1 at height 320 give 26, 80 and 240, together 346,
        // which equals listHeight.
        const float height = u == 0 ? kCarveKnobSize
                                    : (gradient.getColor(unsigned(u))->position -
                                       gradient.getColor(unsigned(u - 1))->position) *
                                          sliderHeight;
        SmartReference<RangeContainer> range(new RangeContainer(height, u, n, invisibleBase));
        SmartReference<MaterialNameContainer> row(new MaterialNameContainer(height, u, n, invisibleBase));
        SmartReference<DragImageContainer> dragPart(new DragImageContainer());
        const Layer* child = slots[size_t(u)].get();
        SmartReference<Text> name(new Text(child ? child->name.c_str() : ""));
        name->setPickable(false);
        dragPart->addSpace(4.0f);
        dragPart->addElement(name);
        row->addElement(dragPart);
        rangeColumn->addElement(range);
        rangeColumn->addReturn();
        nameList->addRow(row);
    }
    nameList->setBounds(GUIRect(0.0f, 0.0f, 100.0f, listHeight));
    rangeColumn->setBounds(GUIRect(0.0f, 0.0f, RangeContainer::kWidth, listHeight));
}

} // namespace qorv
