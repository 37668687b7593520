// The paint layer conversion window on headless frames: when a drop needs it, which
// channel its lists preselect, what Convert does to the layers (pixels through the
// hook, active channels, place, undo step) and that Cancel or hiding does nothing.
#include "texproject/PaintLayerConversionWindow.h"

#include "gui/Buttons.h"
#include "gui/GuiTestSupport.h"
#include "gui/ListBox.h"
#include "gui/ScrollBox.h"
#include "scene/History.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kConversionFillType = kEffectTypeFill;

// Every list box of the window, depth first, in element order.
void conversionListBoxes(const Control* control, std::vector<ListBox*>& out)
{
    // The list box test comes first and ends that branch, so a list's inner controls are not
    // walked. The cast drops const because the walk takes const pointers while the tests go on to
    // select items in the lists they get.
    if (auto* list = dynamic_cast<ListBox*>(const_cast<Control*>(control))) {
        out.push_back(list);
        return;
    }
    // A scroll box is entered through its one contained control. If that is null, all three casts
    // give null and the branch adds nothing.
    if (auto* scroll = dynamic_cast<const ScrollBox*>(control)) {
        conversionListBoxes(scroll->getContainedControl(), out);
        return;
    }
    // Serves both the window passed in at the start and any window nested inside it. Walking the
    // elements by index keeps the order the tests index by: the channel list first, then Method.
    if (auto* window = dynamic_cast<const AutoWindow*>(control))
        for (size_t i = 0; i < window->getElementCount(); ++i)
            conversionListBoxes(window->getElement(i).get(), out);
}

std::vector<ListBox*> conversionListBoxes(const PaintLayerConversionWindow& window)
{
    // The result holds plain pointers into the window's elements, so it has to be collected again
    // after placeGUI rebuilds the controls.
    std::vector<ListBox*> out;
    conversionListBoxes(&window, out);
    return out;
}

Button* conversionButton(const PaintLayerConversionWindow& window, const char* caption)
{
    // Searches only the window's direct elements, not the contents of the scroll box, and returns
    // the first button whose caption matches exactly.
    for (size_t i = 0; i < window.getElementCount(); ++i)
        if (auto* b = dynamic_cast<Button*>(window.getElement(i).get()); b && std::string(b->getText()) == caption)
            return b;
    return nullptr;
}

// One recorded call of the convertPixels hook, with its arguments as passed. The layer is kept by
// address for an identity check, which holds no reference to it.
struct ConversionCall {
    Layer* layer;
    int32_t source, destination;
    uint32_t mode;
};

// A selected project with Mask, Albedo (2), Roughness (4) and Metal (5) and a root holding a
// target layer with a mask stack, a colour paint layer and a fill layer.
class PaintLayerConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Bit n stands for channel n, so this word is 1 + 4 + 16 + 32 = 53. Bit 0 is the Mask
        // channel, which the conversions treat apart from the colour channels.
        project.channels = ChannelBitmask(1u | (1u << 2) | (1u << 4) | (1u << 5));
        LayerProject::selected = &project;
        Layer* root = project.getRootLayer();
        target = addLayer(root, kEffectTypePaint, "Target");
        maskPaint = SmartReference<Layer>(makeLayer(kEffectTypePaint, "Mask Paint"));
        target->addMaskChild(maskPaint, nullptr);
        colourPaint = addLayer(root, kEffectTypePaint, "Colour Paint");
        fill = addLayer(root, kConversionFillType, "Fill");
        // Stands in for the pixel copy: it records the arguments and answers with pixelsPresent,
        // so no textures are needed. The hook is static and the lambda captures this fixture,
        // which is why TearDown has to reset it before the fixture is destroyed.
        PaintLayerConversionWindow::convertPixels = [this](Layer& layer, int32_t source, int32_t destination,
                                                           uint32_t mode) {
            calls.push_back({&layer, source, destination, mode});
            return pixelsPresent;
        };
    }
    void TearDown() override
    {
        PaintLayerConversionWindow::convertPixels = nullptr;
        LayerProject::selected = nullptr;
        // The hint outlives a test, so it is drained here to keep one test's undo name out of the
        // next.
        History::getAndClearHint();
    }

    // Returns a bare pointer that every caller puts into a SmartReference at once. The effect gets
    // its owner before the layer takes hold of it.
    Layer* makeLayer(uint32_t type, const char* name)
    {
        auto* layer = new Layer;
        layer->name = name;
        auto* effect = new testing::RecordingEffect(type);
        effect->setOwner(layer);
        layer->effect = SmartReference<LayerEffect>(effect);
        layer->uid = Layer::generateUID();
        return layer;
    }
    Layer* addLayer(Layer* parent, uint32_t type, const char* name)
    {
        // The local reference ends with this function, so the returned pointer stays valid only as
        // long as the parent's stack keeps the layer.
        SmartReference<Layer> layer(makeLayer(type, name));
        parent->addColorChild(layer, nullptr);
        return layer.get();
    }

    // Declared first so that it is set up before the project and the layers and, as members are
    // destroyed in reverse order, outlasts them.
    testing::ScopedRecordingEffects effects;
    LayerProject project;
    Layer* target = nullptr;
    // A counted reference, unlike the plain pointers around it, so the layer stays alive in the
    // test's hands while a conversion moves it between stacks.
    SmartReference<Layer> maskPaint;
    Layer* colourPaint = nullptr;
    Layer* fill = nullptr;
    std::vector<ConversionCall> calls;
    // What the hook returns; false plays a layer without pixels in the source channel.
    bool pixelsPresent = true;
};

TEST_F(PaintLayerConversionTest, TheCommonTestByFlagsTargetAndLayerKind)
{
    // This layer sits in the target's mask stack, so dropping onto it counts as a drop into the
    // mask even with flags of 0.
    const Layer* maskTarget = maskPaint.get();
    struct Case {
        const char* what;
        std::vector<Layer*> layers;
        uint32_t flags;
        const Layer* target;
        bool toMask, fromMask;
    };
    // Direction depends on where the dragged layer is as well as on the drop. The same mask icon
    // flag gives (true, false) for the colour paint layer but (false, false) for the one already
    // in a mask, since nothing changes sides.
    const Case cases[] = {
        {"colour paint on the mask icon", {colourPaint}, PaintLayerConversionWindow::kDropMaskIcon, target, true,
         false},
        {"colour paint into a mask", {colourPaint}, PaintLayerConversionWindow::kDropIntoMask, target, true, false},
        {"colour paint onto a mask layer", {colourPaint}, 0, maskTarget, true, false},
        {"colour paint among colour layers", {colourPaint}, 0, target, false, false},
        {"mask paint into the colour stack", {maskPaint.get()}, 0, target, false, true},
        {"mask paint within the mask", {maskPaint.get()}, PaintLayerConversionWindow::kDropMaskIcon, target, false,
         false},
        {"a fill layer into a mask", {fill}, PaintLayerConversionWindow::kDropMaskIcon, target, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [toMask, fromMask] = PaintLayerConversionWindow::beginCommon(c.layers, c.flags, c.target);
        EXPECT_EQ(toMask, c.toMask);
        EXPECT_EQ(fromMask, c.fromMask);
    }
    EXPECT_TRUE(isConvertibleLayerType(colourPaint));
    EXPECT_FALSE(isConvertibleLayerType(fill));
    EXPECT_EQ(PaintLayerConversionWindow::begin(target, {fill}), nullptr) << "nothing to convert";
}

TEST_F(PaintLayerConversionTest, ListsPreselectAlbedoOrTheFirstChannelInDisplayOrder)
{
    struct Case {
        const char* what;
        bool toMask;
        uint32_t layerChannels;  // the dragged layer's (into a mask) or the target's
        // -2 rather than -1, because -1 already means "not chosen" in an entry's channel.
        int32_t expected;  // -2: the first of the channels in display order
        // Rows expected in the channel list, after channels that cannot be offered are left out.
        // With bits 5 and 7 on the layer and no 7 in the project, only channel 5 remains, so one
        // row.
        size_t items;
    };
    const Case cases[] = {
        {"source with Albedo", true, (1u << 2) | (1u << 4), 2, 2},
        {"source without Albedo", true, (1u << 4) | (1u << 5), -2, 2},
        {"source with channels the project lacks", true, (1u << 5) | (1u << 7), 5, 1},
        {"destination with Albedo", false, (1u << 2) | (1u << 5), 2, 2},
        {"destination without Albedo", false, (1u << 5) | (1u << 4), -2, 2},
        // The Mask channel is never a destination: the pixels would be cleared.
        {"destination holding the Mask channel", false, 1u | (1u << 5), 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layer* dragged = c.toMask ? colourPaint : maskPaint.get();
        // The channels on offer come from the dragged layer when going into a mask and from the
        // destination when coming out, so the case's word is set on whichever of the two applies.
        Layer* destination = c.toMask ? target : project.getRootLayer();
        (c.toMask ? colourPaint : destination)->channels = ChannelBitmask(c.layerChannels);
        // Display order need not follow channel numbers, so for bits 4 and 5 the expected channel
        // is asked of the bitmask instead of being written down as 4.
        const int32_t expected = c.expected == -2 ? ChannelBitmask(c.layerChannels).firstOrdered() : c.expected;
        SmartReference<PaintLayerConversionWindow> window(new PaintLayerConversionWindow());
        window->start(destination, c.toMask);
        window->addLayer(dragged);
        window->placeGUI();
        ASSERT_EQ(window->getLayers().size(), 1u);
        EXPECT_EQ(window->getLayers()[0].channel, expected);
        const std::vector<ListBox*> lists = conversionListBoxes(*window);
        ASSERT_EQ(lists.size(), c.toMask ? 2u : 1u) << "a channel list, and Method into a mask";
        uint64_t id = 0;
        ASSERT_TRUE(lists[0]->getSelectedItemID(id));
        // A list item's ID is the channel number itself, so the selected row and the entry's
        // channel must agree.
        EXPECT_EQ(int32_t(id), expected);
        EXPECT_EQ(size_t(lists[0]->getItemCount()), c.items);
        if (c.toMask) {
            EXPECT_EQ(lists[1]->getSelectedItemName(), "Shape");
        }
        ASSERT_NE(window->getConvertButton(), nullptr);
        EXPECT_TRUE(window->getConvertButton()->getEnabled());
        window->end(false);
    }
}

TEST_F(PaintLayerConversionTest, ConvertMovesConvertsAndNamesTheUndoStep)
{
    // Into the mask, "Value" chosen, Roughness as the source.
    colourPaint->channels = ChannelBitmask((1u << 2) | (1u << 4));
    SmartReference<PaintLayerConversionWindow> window(new PaintLayerConversionWindow());
    // The destination here is a layer inside the mask stack, which also serves as the anchor for
    // placing the dragged one.
    window->start(maskPaint.get(), true);
    window->addLayer(colourPaint, maskPaint.get());
    window->placeGUI();
    std::vector<ListBox*> lists = conversionListBoxes(*window);
    ASSERT_EQ(lists.size(), 2u);
    // The lists open on Albedo (2) and Shape, so the source 4 and mode 2 checked below can only
    // come from these two selections reaching the entry.
    lists[0]->selectItemByID(4, true);
    lists[1]->selectItemByName("Value", true);
    // Empties the hint so that the name read afterwards is the one Convert sets.
    History::getAndClearHint();
    Button* convert = conversionButton(*window, "Convert");
    ASSERT_NE(convert, nullptr);
    // Calls the button's callback directly, with the button as its argument, so no mouse input or
    // shown window is needed.
    convert->callback(convert);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].layer, colourPaint);
    EXPECT_EQ(calls[0].source, 4);
    EXPECT_EQ(calls[0].destination, 0);
    EXPECT_EQ(calls[0].mode, 2u) << "Value: colour to red";
    EXPECT_EQ(colourPaint->channels.word(), 1u) << "only the Mask channel";
    EXPECT_TRUE(colourPaint->isMaskDescendant()) << "moved into the mask stack";
    EXPECT_EQ(History::getAndClearHint(), "Move and Convert Layer");
    // Both the entries and the destination must be gone, because the same window is started again
    // for the next drop.
    EXPECT_TRUE(window->getLayers().empty());
    EXPECT_EQ(window->getDestinationLayer(), nullptr);

    // Out of the mask with a fill layer that needs nothing: the fill's entry never
    // gets a channel, so only Cancel is possible.
    calls.clear();
    window->start(project.getRootLayer(), false);
    window->addLayer(maskPaint.get());
    window->addLayer(fill);
    window->placeGUI();
    EXPECT_FALSE(window->getConvertButton()->getEnabled());
    window->end(false);

    // Two mask paint layers out of the mask: all of the project's channels, plain copy.
    SmartReference<Layer> second(makeLayer(kEffectTypePaint, "Second Mask Paint"));
    target->addMaskChild(second, nullptr);
    // Puts both layers back to the Mask channel alone, the state of mask paint; maskPaint is still
    // in the mask stack because the drop before was cancelled.
    maskPaint->channels = second->channels = ChannelBitmask(1u);
    // With one channel on the destination, both entries preselect 5 and Convert is enabled without
    // touching a list.
    project.getRootLayer()->channels = ChannelBitmask((1u << 5));
    window->start(project.getRootLayer(), false);
    window->addLayer(maskPaint.get());
    window->addLayer(second.get());
    window->placeGUI();
    EXPECT_TRUE(window->getConvertButton()->getEnabled());
    History::getAndClearHint();
    window->end(true);
    ASSERT_EQ(calls.size(), 2u);
    for (const ConversionCall& call : calls) {
        EXPECT_EQ(call.source, 0);
        EXPECT_EQ(call.destination, 5) << "the destination's only channel";
        EXPECT_EQ(call.mode, 0u);
    }
    // 53 without bit 0 is 52, channels 2, 4 and 5. The layers take the project's colour channels,
    // not just channel 5 that the destination holds and the pixels went to.
    EXPECT_EQ(maskPaint->channels.word(), project.channels.word() & ~1u) << "the project's colour channels";
    EXPECT_FALSE(maskPaint->isMaskDescendant());
    // Two entries give the plural name; the single entry above gave "Layer".
    EXPECT_EQ(History::getAndClearHint(), "Move and Convert Layers");
}

TEST_F(PaintLayerConversionTest, CancelHidingOrMissingPixelsChangeNothing)
{
    colourPaint->channels = ChannelBitmask(1u << 2);
    SmartReference<PaintLayerConversionWindow> window(new PaintLayerConversionWindow());
    // Both ways out run on one window, so the second round also shows that a cancelled window can
    // be started afresh.
    for (const char* how : {"Cancel", "hide"}) {
        SCOPED_TRACE(how);
        window->start(maskPaint.get(), true);
        window->addLayer(colourPaint, maskPaint.get());
        window->placeGUI();
        if (std::string(how) == "Cancel") {
            Button* cancel = conversionButton(*window, "Cancel");
            ASSERT_NE(cancel, nullptr);
            cancel->callback(cancel);
        } else {
            window->onHide();
        }
        EXPECT_TRUE(calls.empty());
        EXPECT_FALSE(colourPaint->isMaskDescendant());
        EXPECT_EQ(colourPaint->channels.word(), 1u << 2);
        EXPECT_TRUE(window->getLayers().empty());
    }

    // No pixels in the source channel: moved all the same.
    pixelsPresent = false;
    window->start(maskPaint.get(), true);
    window->addLayer(colourPaint, maskPaint.get());
    window->placeGUI();
    window->end(true);
    // The hook is still asked once and answers false; the move into the mask stack does not depend
    // on that answer.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(colourPaint->isMaskDescendant());
}

TEST_F(PaintLayerConversionTest, RowsSitAboveTheButtonsInsideTheWindow)
{
    // Declared before the window so that it is destroyed after it.
    test::HeadlessGui gui;
    ASSERT_NE(gui.start(600, 600), nullptr);
    colourPaint->channels = ChannelBitmask(1u << 2);
    SmartReference<PaintLayerConversionWindow> window(new PaintLayerConversionWindow());
    window->start(target, true);
    window->addLayer(colourPaint);
    window->addLayer(fill);
    window->placeGUI();
    // Set after placeGUI, so that the controls it has just built are the ones laid out in these
    // 400 by 400 bounds.
    window->setBounds(GUIRect(0.0f, 0.0f, 400.0f, 400.0f));
    const ScrollBox* scroll = nullptr;
    for (size_t i = 0; i < window->getElementCount(); ++i)
        if (auto* s = dynamic_cast<const ScrollBox*>(window->getElement(i).get()))
            scroll = s;
    const Button* convert = conversionButton(*window, "Convert");
    const Button* cancel = conversionButton(*window, "Cancel");
    ASSERT_TRUE(scroll && convert && cancel);
    const GUIRect& rows = scroll->getBounds();
    // 4.5 rows of 48 make 216, required although only two layers were added: the height is a
    // minimum, not a fit to the entries.
    EXPECT_GE(rows.getHeight(), 4.5f * 48.0f) << "four and a half rows at least";
    // Y grows upward here, so the button's top edge (Y1) must not pass the bottom edge (Y0) of the
    // rows.
    EXPECT_LE(convert->getBounds().getY1(), rows.getY0()) << "the buttons below the rows";
    EXPECT_GE(convert->getBounds().getY0(), window->getBounds().getY0());
    EXPECT_LE(convert->getBounds().getX1(), cancel->getBounds().getX0()) << "Convert, then Cancel";
    for (const ListBox* list : conversionListBoxes(*window)) {
        EXPECT_GT(list->getBounds().getWidth(), 0.0f);
        EXPECT_GT(list->getBounds().getHeight(), 0.0f);
    }
    window->end(false);
}

}  // namespace
}  // namespace qorv
