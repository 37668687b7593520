/*
 * Shows a modal list of paint layers dropped across the border between colour and mask, then
 * converts their pixels and moves them under the target. A caller uses begin(), which gives null
 * when nothing needs converting, then addLayer() for each layer, then show(), which builds one row
 * per entry gathered so far. The list boxes write their choices back into those entries. Convert,
 * Cancel and hiding lead to end(), which empties the state for the next use. The pixel work itself
 * is done by the convertPixels hook.
 */
#include "texproject/PaintLayerConversionWindow.h"

#include "gui/Buttons.h"
#include "gui/ListBox.h"
#include "gui/PreviewButton.h"
#include "gui/ScrollBox.h"
#include "gui/Text.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"

#include <algorithm>

namespace qorv {

// Holds nothing until it is assigned, so convertLayer() tests it before the call. The copy mode is
// 0 out of the mask, 1 for Shape and 2 for Value. A false result leaves the layer's channels as
// they were.
std::function<bool(Layer& layer, int32_t source, int32_t destination, uint32_t copyMode)>
    PaintLayerConversionWindow::convertPixels;

namespace {

// The channels allowed in a list: those of the layer that the project has, never the
// Mask channel itself (the pixels would be moved onto themselves and then cleared).
ChannelBitmask paintConversionAllowed(const Layer* layer)
{
    const LayerProject* project = LayerProject::selected;
    // Bit 0 is the Mask channel. Channels 0, 2 and 5 make the word 37, and clearing bit 0 leaves
    // 36. A null layer allows nothing.
    uint32_t word = layer ? layer->channels.word() & ~1u : 0;
    if (project)
        word &= project->channels.word();
    return ChannelBitmask(word);
}

// A list of the allowed channels in display order; the entry's channel becomes Albedo
// (else the first allowed) when it is not among them.
SmartReference<ListBox> paintConversionChannelList(const char* title, ChannelBitmask allowed, int32_t& channel)
{
    // The channel is a reference into the entry, so the default picked here counts as the user's
    // choice if the list is never touched. With no channel allowed it becomes -1, which keeps
    // Convert disabled.
    if (!allowed.has(channel))
        channel = allowed.has(2) ? 2 : (allowed.firstOrdered() < kChannelCount ? allowed.firstOrdered() : -1);
    SmartReference<ListBox> list(new ListBox(title));
    // Counts rows, not channels: selectItem() is given the position in display order, while the
    // channel number travels as the item's id.
    int index = 0, selected = -1;
    for (int32_t c = allowed.firstOrdered(); c < kChannelCount; c = allowed.nextOrdered(c), ++index) {
        list->addItem(getChannelName(c), uint64_t(c));
        if (c == channel)
            selected = index;
    }
    if (selected >= 0)
        list->selectItem(selected, false);
    return list;
}

}  // namespace

bool isConvertibleLayerType(const Layer* layer)
{
    // A null layer and a layer without an effect are both not convertible.
    return layer && layer->effect && layer->effect->getType() == kEffectTypePaint;
}

std::pair<bool, bool> PaintLayerConversionWindow::beginCommon(const std::vector<Layer*>& layers, uint32_t dropFlags,
                                                                const Layer* target)
{
    bool colourPaint = false, maskPaint = false;
    for (const Layer* layer : layers) {
        if (!isConvertibleLayerType(layer))
            continue;
        if (layer->isMaskDescendant())
            maskPaint = true;
        else
            colourPaint = true;
    }
    // The row link of a drop on a row's top half belongs to the layer window, which
    // gives its own drops the mask flags; here only the flags and the target count.
    const bool intoMask = (dropFlags & kDropMaskIcon) || (dropFlags & kDropIntoMask) ||
                          (target && target->isMaskDescendant());
    // At most one result is true, since one needs intoMask and the other its opposite. A colour
    // layer and a mask layer dropped together on a mask icon give {true, false}: only the colour
    // one has to change.
    return {colourPaint && intoMask, maskPaint && !intoMask};
}

PaintLayerConversionWindow* PaintLayerConversionWindow::begin(Layer* target, const std::vector<Layer*>& layers,
                                                              uint32_t dropFlags)
{
    const auto [toMask, fromMask] = beginCommon(layers, dropFlags, target);
    if (!toMask && !fromMask)
        return nullptr;
    auto* window = Editor::Main ? Editor::Main->getWindow<PaintLayerConversionWindow>(kWindowId) : nullptr;
    if (!window)
        return nullptr;
    // toMask alone gives the direction, because past the test above a false value means fromMask
    // is true.
    window->start(target, toMask);
    return window;
}

PaintLayerConversionWindow::PaintLayerConversionWindow() : AutoWindow("Paint Layer Conversion") {}

void PaintLayerConversionWindow::start(Layer* destination, bool toMask)
{
    mDestination = destination;
    mToMask = toMask;
}

void PaintLayerConversionWindow::addLayer(Layer* layer, Layer* anchor)
{
    LayerParams params;
    // The smart reference holds the layer until end() clears the list. Channel and method start
    // from the defaults of LayerParams.
    params.layer = SmartReference<Layer>(layer);
    params.anchor = anchor;
    mLayers.push_back(params);
}

void PaintLayerConversionWindow::show()
{
    // Built anew at each show, since the rows depend on the entries added after begin().
    placeGUI();
    if (Editor::Main)
        Editor::Main->showModalWindow(kWindowId);
}

void PaintLayerConversionWindow::placeGUI()
{
    clearElements();
    // Reset along with the controls, so that checkValid() cannot reach a button from an earlier
    // build.
    mConvertButton = nullptr;
    setModal();
    setVisibleFrame(false);
    setMinimumWidth(400.0f);
    setDefaultWidth(400.0f);
    setPadding(4.0f, 6.0f, 4.0f, 4.0f);
    addElement(SmartReference<Control>(new Text("The following layers must be converted to continue:")));
    addReturn();

    SmartReference<ScrollBox> scroll(new ScrollBox());
    scroll->setStretchable(true, true);
    SmartReference<AutoWindow> column(new AutoWindow());
    column->setMinimumHeight(200.0f);
    column->setStretchable(true, true);
    column->setVisibleFrame(false);
    column->setPadding(4.0f, 0.0f, 2.0f, 2.0f);
    // Remembered so that its height can set the size of the scroll area below.
    AutoWindow* firstRow = nullptr;
    for (size_t i = 0; i < mLayers.size(); ++i) {
        LayerParams& params = mLayers[i];
        Layer* layer = params.layer.get();
        SmartReference<AutoWindow> row(new AutoWindow());
        row->setStretchable(true, false);
        row->setVisibleFrame(false);
        row->setMinimumHeight(48.0f);
        row->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
        if (!firstRow)
            firstRow = row.get();
        if (!layer->isGroup()) {
            SmartReference<PreviewButton> preview(new PreviewButton());
            preview->setFixedWidth(40.0f);
            preview->setFixedHeight(40.0f);
            row->addElement(preview);
        }
        SmartReference<AutoWindow> details(new AutoWindow());
        details->setStretchable(true, true);
        details->setVisibleFrame(false);
        details->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
        details->addElement(SmartReference<Control>(new Text(layer->name.c_str())));
        details->addReturn();
        // The lists write into the entry by its index: the entries may be gone (end)
        // before the controls are.
        const auto bind = [this, i](ListBox* list, bool method) {
            // The callback is stored in the very list it points to, so the plain pointer is valid
            // when the callback runs.
            list->selectCallback = [this, i, list, method] {
                uint64_t id = 0;
                if (i < mLayers.size() && list->getSelectedItemID(id))
                    (method ? mLayers[i].method : mLayers[i].channel) = int32_t(id);
                checkValid();
            };
        };
        const bool paint = isConvertibleLayerType(layer);
        // Only a layer that changes sides gets choices. On the way into the mask the user picks
        // which of the layer's own channels to take and how to turn it into a mask.
        if (paint && mToMask && !layer->isMaskDescendant()) {
            SmartReference<ListBox> source =
                paintConversionChannelList("Source", paintConversionAllowed(layer), params.channel);
            bind(source.get(), false);
            details->addElement(source);
            details->addStretchSpace();
            SmartReference<ListBox> method(new ListBox("Method"));
            method->addItem("Shape", uint64_t(kMethodShape));
            method->addItem("Value", uint64_t(kMethodValue));
            // Row 0 is Shape and row 1 is Value, in the order they were added.
            method->selectItem(params.method == kMethodValue ? 1 : 0, false);
            bind(method.get(), true);
            details->addElement(method);
        } else if (paint && !mToMask && layer->isMaskDescendant()) {
            // On the way out of the mask the choices come from the target layer's channels, not
            // from the layer being moved.
            SmartReference<ListBox> destination =
                paintConversionChannelList("Destination", paintConversionAllowed(mDestination), params.channel);
            bind(destination.get(), false);
            details->addElement(destination);
        } else {
            details->addElement(SmartReference<Control>(new Text("Layer does not need conversion")));
        }
        details->arrangeElements();
        row->addElement(details);
        row->arrangeElements();
        column->addElement(row);
        if (i + 1 < mLayers.size())
            column->addReturn(3);
    }
    column->arrangeElements();
    scroll->setContainedControl(column);
    addElement(scroll);
    addReturn();
    SmartReference<Button> convert(new Button("Convert"));
    // end() comes before hideWindow(): it empties the entries, so onHide() finds nothing left to
    // cancel. In the other order the hide would discard the entries before they were converted.
    convert->callback = [this] {
        end(true);
        if (Editor::Main)
            Editor::Main->hideWindow(kWindowId);
    };
    convert->setEnabled(false);
    mConvertButton = convert.get();
    addElement(convert);
    SmartReference<Button> cancel(new Button("Cancel"));
    cancel->callback = [this] {
        end(false);
        if (Editor::Main)
            Editor::Main->hideWindow(kWindowId);
    };
    addElement(cancel);

    // The first row stands for all of them, with 48 as the least height. At 48 the scroll area is
    // 4.5 * 48 = 216 high and the window 276.
    const float rowHeight = firstRow ? std::max(48.0f, firstRow->getContentHeight()) : 48.0f;
    const float scrollHeight = 4.5f * rowHeight;
    scroll->getBounds() = GUIRect(0.0f, 0.0f, 400.0f, scrollHeight);
    setMinimumHeight(scrollHeight + 60.0f);
    setDefaultHeight(scrollHeight + 60.0f);
    arrangeElements();
    // Runs last, when the lists have settled their default channels and the button exists.
    checkValid();
}

void PaintLayerConversionWindow::checkValid()
{
    bool valid = true;
    // One entry with channel -1 is enough to disable the button.
    for (const LayerParams& params : mLayers)
        valid = valid && params.channel != -1;
    if (mConvertButton)
        mConvertButton->setEnabled(valid);
}

// mEnding keeps a hide that happens during end() from entering it a second time. Once end() has
// run, the target is null and the list empty, so a later hide does nothing here.
void PaintLayerConversionWindow::onHide()
{
    // Hiding by any means but Convert moves nothing.
    if (!mEnding && (mDestination || !mLayers.empty()))
        end(false);
    AutoWindow::onHide();
}

void PaintLayerConversionWindow::convertLayer(LayerParams& params)
{
    Layer* layer = params.layer.get();
    LayerProject* project = LayerProject::selected;
    // Channel 0 is the Mask channel, so a layer that already has it when going into the mask, or
    // lacks it when coming out, is left as it is.
    if (!layer || !project || !isConvertibleLayerType(layer) || layer->channels.has(0) == mToMask)
        return;
    // With channel 2 chosen, going into the mask moves 2 to 0 and coming out moves 0 to 2.
    const int32_t source = mToMask ? params.channel : 0;
    const int32_t destination = mToMask ? 0 : params.channel;
    // An entry without a channel holds -1 and stops here, before the hook is called.
    if (source < 0 || destination < 0 || source == destination)
        return;
    const uint32_t mode = !mToMask ? 0u : params.method == kMethodValue ? 2u : 1u;
    if (!convertPixels || !convertPixels(*layer, source, destination, mode))
        return;
    // Changed only after the pixels were converted, so channels and pixels stay in step. A layer
    // leaving the mask gets all the project's channels, not just the chosen one.
    layer->channels = mToMask ? ChannelBitmask(1u) : project->channels;
}

void PaintLayerConversionWindow::end(bool convert)
{
    // Set for the whole run and dropped on the last line, after the state is empty; onHide()
    // relies on it.
    mEnding = true;
    if (convert && mDestination) {
        for (LayerParams& params : mLayers) {
            convertLayer(params);
            // Done for each entry, also when convertLayer() had nothing to do or the hook failed:
            // the drop still moves the layer.
            mDestination->addChild(params.layer, params.anchor);
            mDestination->checkIntegrity();
            params.layer->checkIntegrity();
        }
        // Given once after the loop, so a drop of several layers has one hint for all of them.
        History::forceUndoHint(mLayers.size() == 1 ? "Move and Convert Layer" : "Move and Convert Layers");
        if (LayerProject::selected)
            LayerProject::selected->checkIntegrity(true);
        if (Editor::Main)
            Editor::Main->forceHistory(false, false, false, false);
    }
    // Cancelling comes straight here: the entries are dropped and no layer has been touched.
    mDestination = nullptr;
    mLayers.clear();
    mEnding = false;
}

}  // namespace qorv
