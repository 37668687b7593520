/*
 * Turns mouse input on a gradient's stops into edits of the bound GradientData and paints the
 * result. refreshHandles builds the handles and links them to the stops, so an edit that adds,
 * removes, reorders or replaces stops has to be followed by it. Mouse events are converted to
 * local space and passed to the handles, whose click callbacks lead to selectHandle, while a drag
 * ends in onUpdatePreview, which validates the gradient, refreshes its table and calls
 * changeCallback. The selection is kept in the gradient, not here. Menu actions on a single stop
 * find it again through contextUid.
 */
#include "gui/GradientSlider.h"

#include "core/Log.h"
#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"

#include <cstdio>
#include <cstring>

namespace qorv {

namespace {

// Names come from the stop's uid: uid 7 gives "H00007" for the stop handle and "W00007" for the
// weight handle. validateSelectedHandle looks handles up by the same string, so building and
// lookup must share this format.
std::string handleName(char kind, int uid)
{
    char name[32];
    std::snprintf(name, sizeof(name), kind == 'H' ? "H%.5i" : "W%.5i", uid);
    return name;
}

}  // namespace

// Keeps only the address of data, so the gradient must outlive the slider, whose destructor still
// walks it. No handles are made here; refreshHandles has to run before the existing stops can be
// seen or dragged.
GradientSlider::GradientSlider(GradientData& data, const char* /*label: not shown*/)
    : handleStrip(new MultiSlider(nullptr)), preview(new ImageBox(false)), colorWell(new ColorPicker(nullptr)), gradient(&data)
{
    preview->imageSize[0] = 0.0f;
    preview->imageSize[1] = 20.0f;
    preview->imageStretchX = true;
    preview->setsRGBDisplay(false);
    // Colour changes in the well and handle changes in the strip share one path, with this slider
    // as the user data that onUpdatePreview casts back.
    colorWell->onChange = ControlCallback(&GradientSlider::onUpdatePreview, this);
    handleStrip->changeCallback = ControlCallback(&GradientSlider::onUpdatePreview, this);
}

// The body runs before the smart references are released, so the pointers are cleared while the
// strip still holds its handles, and the gradient can go on to be used without this slider.
GradientSlider::~GradientSlider()
{
    // The stops point at handles the strip owns.
    for (unsigned i = 0; i < gradient->numColors(); ++i) {
        GradientData::GradientColor* c = gradient->getColor(i);
        c->handle = c->weightHandle = nullptr;
    }
}

// A function-local static, built on first use and kept until the program ends, so a copied
// gradient outlives the slider it came from.
GradientData& GradientSlider::clipboardGradient()
{
    static GradientData clipboard;
    return clipboard;
}

// The downcast is unchecked. It holds because refreshHandles stores GradientSliderHandle objects
// in this field; a null field stays null, which callers test for.
GradientSliderHandle* GradientSlider::stopHandle(const GradientData::GradientColor& c)
{
    return static_cast<GradientSliderHandle*>(c.handle);
}

GradientSliderHandle* GradientSlider::weightHandle(const GradientData::GradientColor& c)
{
    return static_cast<GradientSliderHandle*>(c.weightHandle);
}

// Existing handles keep their old orientation until refreshHandles, and the strip and preview keep
// their old rectangles until the next setBounds, since both read the fields set here.
void GradientSlider::setVertical(bool on, float height)
{
    vertical = on;
    verticalHeight = height;
    preview->imageSize[0] = previewHeight;
    preview->imageSize[1] = height;
    preview->imageStretchX = false;
    preview->imageStretchY = true;
    gradient->validateCurrentTexture();
    refreshImageBox();
    handleStrip->vertical = on;
}

// Swatches are converted only for gray that is not linear: (true, false) turns conversion on,
// while (true, true) and (false, false) leave the stop's values as they are.
void GradientSlider::displayGrayscale(bool gray, bool linearGray)
{
    grayscale = gray;
    for (unsigned i = 0; i < handleStrip->getHandleCount(); ++i)
        static_cast<GradientSliderHandle*>(handleStrip->getHandle(i))->swatchToLinear = gray && !linearGray;
    colorWell->setGrayscale(gray);
    colorWell->linearGrayscale = linearGray;
}

// Null is accepted because selectHandle may run over stops that have no handle yet.
void GradientSlider::setStopArt(GradientSliderHandle* handle, bool selected) const
{
    if (!handle)
        return;
    if (vertical)
        handle->setKnobTexture(selected ? "verticalgradientselectedhandle.tga" : "verticalgradienthandle.tga",
                               selected ? "verticalgradientselectedhandlehover.tga" : "verticalgradienthandlehover.tga");
    else
        handle->setKnobTexture(selected ? "gradientselectedhandle.tga" : "gradienthandle.tga",
                               selected ? "gradientselectedhandlehover.tga" : "gradienthandlehover.tga");
}

// Rebuilds the whole strip from the gradient. Three stops give five handles: three for the stops
// and two for the weights, as the first stop has no weight. Clearing the strip invalidates the
// handle pointers in the stops, so the loop overwrites both pointers of each stop. The selection
// is read from the gradient and applied again at the end.
void GradientSlider::refreshHandles()
{
    handleStrip->clearHandles();
    unsigned sel = 0;
    gradient->getSelectedColor(sel, false);
    const unsigned n = gradient->numColors();
    // Same rule as displayGrayscale, so rebuilt handles keep the current gray mode.
    const bool toLinear = grayscale && !colorWell->linearGrayscale;
    for (unsigned i = 0; i < n; ++i) {
        GradientData::GradientColor& c = *gradient->getColor(i);
        const std::string hName = handleName('H', c.uid);
        GradientSliderHandle* h = new GradientSliderHandle(hName.c_str());
        c.handle = h;
        h->swatchToLinear = toLinear;
        h->vertical = vertical;
        // In vertical mode the last stop's handle is hidden and the first one's is disabled, so
        // neither end can be dragged; the handles still exist and can be found by name.
        if (vertical && i + 1 == n)
            h->handleVisible = false;
        if (vertical && i == 0)
            h->setEnabled(false);
        handleStrip->addHandle(h, hName.c_str(), c.position);
        handleStrip->trackValue(hName.c_str(), c.position);
        // Points into the gradient, as does the position tracked above. Both hold only while the
        // stop stays at this address, which is why sorting, inserting and pasting are followed by
        // a rebuild.
        h->stop = &c;
        h->leftClickCallback = ControlCallback(&GradientSlider::onLeftClickMainHandle, this);
        h->rightClickCallback = ControlCallback(&GradientSlider::onRightClickMainHandle, this);
        h->doubleClickCallback = ControlCallback(&GradientSlider::onDoubleClickMainHandle, this);
        setStopArt(h, false);
        h->yOffset = 0.0f;
        c.weightHandle = nullptr;
        if (i == 0)
            continue;
        const std::string wName = handleName('W', c.uid);
        GradientSliderHandle* w = new GradientSliderHandle(wName.c_str());
        c.weightHandle = w;
        w->swatchToLinear = false;
        w->vertical = vertical;
        w->leftClickCallback = ControlCallback(&GradientSlider::onLeftClickWeightHandle, this);
        w->rightClickCallback = ControlCallback(&GradientSlider::onRightClickWeightHandle, this);
        w->doubleClickCallback = ControlCallback(&GradientSlider::onDoubleClickWeightHandle, this);
        handleStrip->addHandle(w, wName.c_str(), c.weightPosition);
        handleStrip->trackValue(wName.c_str(), c.weightPosition);
        w->setKnobTexture("gradienthandledot.tga", "gradienthandledothover.tga");
        // Lifts the weight dots 8 points within the horizontal strip; GradientSliderHandle::onKnob
        // allows for the same offset when testing hits.
        w->yOffset = vertical ? 0.0f : 8.0f;
        // Weights start hidden, and the selectHandle call after the loop shows those that belong
        // to the selection.
        w->handleVisible = false;
    }
    // No notification, because a rebuild is not a user's choice; callers that changed the
    // selection call selectCallback themselves.
    selectHandle(sel, false);
}

void GradientSlider::refreshImageBox()
{
    // The tables are the gradient's; the preview paints them (see drawSelf).
    preview->setsRGBDisplay(grayscale && !colorWell->linearGrayscale);
}

// Makes the stop current in the gradient, points the colour well at its colour, then updates the
// art and weight visibility of all handles. If selectColor returns null, the well goes on tracking
// its former colour. Pass notify as true when listeners should hear of the change.
void GradientSlider::selectHandle(unsigned index, bool notify)
{
    if (GradientData::GradientColor* c = gradient->selectColor(index)) {
        colorWell->trackColor(c->color);
        colorWell->setTooltip("gradientslider_edit_color_handle", false);
    }
    for (unsigned i = 0; i < gradient->numColors(); ++i) {
        const GradientData::GradientColor& c = *gradient->getColor(i);
        setStopArt(stopHandle(c), i == index);
        // Weight i lies between stops i - 1 and i, so a selected stop touches weights index and
        // index + 1. With four stops and index 1, weights 1 and 2 show and weight 3 stays hidden
        // unless showAllWeights is set.
        if (i > 0 && weightHandle(c))
            weightHandle(c)->handleVisible = i == index || i == index + 1 || showAllWeights;
    }
    if (notify)
        selectCallback(this);
}

void GradientSlider::showWeightHandles(bool show, bool all)
{
    if (all) {
        for (unsigned i = 1; i < gradient->numColors(); ++i)
            if (GradientSliderHandle* w = weightHandle(*gradient->getColor(i)))
                w->handleVisible = show;
        return;
    }
    unsigned sel = 0;
    if (!gradient->getSelectedColor(sel, true))
        return;
    // The two weights beside the selected stop, with the ends filtered out: for the last of four
    // stops the candidates are 3 and 4, and 4 is dropped; for the first they are 0 and 1, and 0 is
    // dropped.
    for (unsigned i : {sel, sel + 1})
        if (i > 0 && i < gradient->numColors())
            if (GradientSliderHandle* w = weightHandle(*gradient->getColor(i)))
                w->handleVisible = show;
}

// Leaves the handles alone when the stops are already in order, so a drag or hover state is not
// lost for nothing. It does not notify.
void GradientSlider::sortHandles()
{
    if (gradient->isSequential())
        return;
    gradient->sortColors();
    refreshHandles();
}

// Tells the gradient which stop or weight is being dragged so that it can validate that change.
// The first dragged handle found ends the search. With none dragged, as after a colour edit, it
// validates from stop 0 and refreshes the weights.
void GradientSlider::validateSelectedHandle()
{
    const unsigned n = gradient->numColors();
    for (unsigned i = 0; i < n; ++i) {
        const GradientData::GradientColor& c = *gradient->getColor(i);
        Slider* h = handleStrip->getHandleByName(handleName('H', c.uid).c_str());
        if (!h) {
            // A stop without a handle means the strip is out of step with the gradient; it is
            // logged and skipped, and the remaining stops are still checked.
            Log::warn("GradientSlider::validateSelectedHandle - missing handle %i of %i", int(i), int(n));
            continue;
        }
        if (h->isDragging()) {
            unsigned sel = 0;
            gradient->getSelectedColor(sel, true);
            gradient->validateColorChange(sel, false);
            return;
        }
        if (i > 0 && weightHandle(c) && weightHandle(c)->isDragging()) {
            gradient->validateColorChange(i, true);
            return;
        }
    }
    gradient->validateColorChange(0, false);
    gradient->refreshWeightHandles();
}

// The order matters: positions are validated first, the table is then brought up to date from
// them, and listeners are called last so that they see the finished gradient.
void GradientSlider::onUpdatePreview(Control*, void* p)
{
    GradientSlider* s = static_cast<GradientSlider*>(p);
    s->validateSelectedHandle();
    s->gradient->validateCurrentTexture();
    s->refreshImageBox();
    s->changeCallback(s);
}

// ---- Layout and drawing ----

void GradientSlider::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    // The strip keeps the slider's origin, which lets the mouse code use one local space for both.
    // A horizontal rect of 216 by 36 at (0, 0) gives a strip of 216 by 16 and, above it, a preview
    // of 200 by 20 at (8, 16). The 8-point inset is used again in mouseDown.
    GUIRect strip = rect;
    if (vertical)
        strip.setWidth(handleStripHeight);
    else
        strip.setHeight(handleStripHeight);
    handleStrip->setBounds(strip);
    if (vertical)
        preview->setBounds(GUIRect::fromXYWH(rect.getX0(), rect.getY0(), previewHeight, verticalHeight));
    else
        preview->setBounds(GUIRect::fromXYWH(rect.getX0() + 8.0f, rect.getY0() + handleStripHeight,
                                             rect.getWidth() - 16.0f, previewHeight));
}

// With the default heights a horizontal slider asks for 96 by 36, the strip's 16 plus the
// preview's 20. Width stretches in both orientations.
void GradientSlider::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    if (vertical) {
        width = previewHeight;
        height = verticalHeight;
    } else {
        width = 96.0f;
        height = handleStripHeight + previewHeight;
    }
    stretchX = true;
}

void GradientSlider::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
    // The qualified name switches off virtual dispatch, so Control's version runs on the preview
    // even if ImageBox overrides it.
    preview->Control::setEnabled(enabled);
    handleStrip->setEnabled(enabled);
}

void GradientSlider::setMouseOver(bool over)
{
    Control::setMouseOver(over);
    for (unsigned i = 0; i < handleStrip->getHandleCount(); ++i)
        handleStrip->getHandle(i)->setMouseOver(over);
}

void GradientSlider::releaseInputFocus() const { handleStrip->releaseInputFocus(); }

void GradientSlider::drawSelf() const
{
    // A disabled slider shows just the preview's frame, with neither gradient nor handles.
    if (!getEnabled()) {
        preview->drawFrame();
        return;
    }
    // The gradient's table painted as quads whose corner colours blend between samples.
    gradient->validateCurrentTexture();
    // GUI colours are linear: the linear table is what the preview shows.
    const std::vector<vec4>& table = gradient->getLinearTable();
    const GUIRect& b = preview->getBounds();
    if (!table.empty()) {
        constexpr int kSegments = 64;
        GUIDraw::begin(nullptr, GUIDraw::FillStandard);
        for (int i = 0; i < kSegments; ++i) {
            const float t0 = float(i) / kSegments, t1 = float(i + 1) / kSegments;
            // The fraction is mapped to a table index by truncation. With 256 entries, segment 32
            // runs from index 127 (0.5 * 255) to 131 (33/64 * 255), and the last segment ends
            // exactly at 255. Each segment starts at the index where the previous one ended, so no
            // colour step appears between quads.
            const vec4& c0 = table[size_t(t0 * float(table.size() - 1))];
            const vec4& c1 = table[size_t(t1 * float(table.size() - 1))];
            GUIRect r = vertical ? GUIRect(b.getX0(), b.getY0() + t0 * b.getHeight(), b.getX1(), b.getY0() + t1 * b.getHeight())
                                 : GUIRect(b.getX0() + t0 * b.getWidth(), b.getY0(), b.getX0() + t1 * b.getWidth(), b.getY1());
            // c0 colours the edge where the segment starts and c1 the edge where it ends: left and
            // right when horizontal, the lower and upper y when vertical. Only two of the corners
            // change roles between the two layouts.
            const bool v = vertical;
            r.setColorCorner(GUIRect::BottomLeft, c0.x, c0.y, c0.z, c0.w);
            r.setColorCorner(v ? GUIRect::BottomRight : GUIRect::TopLeft, c0.x, c0.y, c0.z, c0.w);
            r.setColorCorner(v ? GUIRect::TopLeft : GUIRect::BottomRight, c1.x, c1.y, c1.z, c1.w);
            r.setColorCorner(GUIRect::TopRight, c1.x, c1.y, c1.z, c1.w);
            GUIDraw::rect(r);
        }
        GUIDraw::end();
    }
    if (preview->getImage())
        preview->drawSelf();
    else if (preview->frameTexture)
        GUIDraw::frame(preview->frameTexture.get(), b, false);  // the gradient shows through
    // Drawn last so that the handles lie on top of the gradient and its frame.
    handleStrip->drawSelf();
}

// ---- Input ----

void GradientSlider::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    if (!getEnabled())
        return;
    // The handles live in the strip's space, which shares this slider's origin.
    makeLocalSpace(x, y);
    // The weight is offered the press before its stop, and the loop stops at the first handle that
    // starts a drag. taken records a hovered knob that did not start one, so that a press on it
    // does not insert a stop underneath.
    bool dragging = false, taken = false;
    for (unsigned i = 0; i < gradient->numColors() && !dragging; ++i) {
        const GradientData::GradientColor& c = *gradient->getColor(i);
        for (GradientSliderHandle* h : {i > 0 ? weightHandle(c) : nullptr, stopHandle(c)}) {
            if (!h || dragging)
                continue;
            h->mouseDown(button, x, y, input);
            dragging = h->isDragging();
            taken = taken || h->isKnobHover();
        }
    }
    // Tested after the loop, so a right press still reaches the handles and their
    // rightClickCallback but never inserts a stop.
    if (button == Input::RMB || dragging || taken)
        return;
    const float W = getBounds().getWidth();
    // Over the preview the 8-point inset is removed, over the strip it is not. At width 216 and x
    // 58, a press on the preview gives 50 / 200 = 0.25, and one on the strip gives 58 / 216, about
    // 0.27. A width with no room left gives 0 instead of a division by zero.
    const float m = y > handleStripHeight ? 8.0f : 0.0f;
    const float position = W - 2.0f * m > 0.0f ? (x - m) / (W - 2.0f * m) : 0.0f;
    gradient->insertColor(position, !grayscale || colorWell->linearGrayscale);
    // The new stop has no handle until this rebuild, and selectHandle below needs one to show it
    // as selected.
    refreshHandles();
    refreshImageBox();
    unsigned sel = 0;
    gradient->getSelectedColor(sel, false);
    selectHandle(sel, true);
}

// At most one handle gets the drag. Stops are not sorted here even when one passes another,
// because a rebuild would discard the handle being dragged; mouseUp does it on release.
void GradientSlider::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    float lx = x, ly = y;
    makeLocalSpace(lx, ly);
    bool took = false;
    for (unsigned i = 0; i < gradient->numColors() && !took; ++i) {
        const GradientData::GradientColor& c = *gradient->getColor(i);
        GradientSliderHandle* h = stopHandle(c);
        if (h && h->isDragging()) {
            h->mouseDrag(button, lx, ly, dx, dy, input);
            const bool torn = ly <= kTearOffDistance;
            // hideSelected remembers the torn state, so the art is swapped once per crossing and
            // not on every drag event. With the limit at -10, moving from y -9 to -12 blanks the
            // knob, its swatch and all weights. With enforceSpacing on, the look never changes.
            if (torn != gradient->hideSelected && !gradient->enforceSpacing) {
                if (torn) {
                    h->setKnobTexture("textureboxclear.tga", "textureboxclear.tga");
                    showWeightHandles(false, true);
                } else {
                    h->setKnobTexture("gradientselectedhandle.tga", "gradientselectedhandlehover.tga");
                    showWeightHandles(true, false);
                }
                h->showSwatch = !torn;
                gradient->hideSelected = torn;
            }
            took = true;
        } else if (i > 0 && weightHandle(c) && weightHandle(c)->isDragging()) {
            weightHandle(c)->mouseDrag(button, lx, ly, dx, dy, input);
            took = true;
        }
    }
    if (took)
        onUpdatePreview(this, this);
}

// Passes the release to every handle, then deletes a torn stop and sorts the rest. Both edits wait
// until the loop is done, since they replace the handles and stops it is walking.
void GradientSlider::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    float lx = x, ly = y;
    makeLocalSpace(lx, ly);
    gradient->hideSelected = false;
    bool remove = false;
    for (unsigned i = 0; i < gradient->numColors(); ++i) {
        const GradientData::GradientColor& c = *gradient->getColor(i);
        if (GradientSliderHandle* h = stopHandle(c)) {
            // The drag state has to be read before the handle gets its mouseUp, which may clear
            // it.
            remove = remove || (h->isDragging() && ly <= kTearOffDistance);
            h->mouseUp(button, lx, ly, input);
        }
        if (GradientSliderHandle* w = weightHandle(c))
            w->mouseUp(button, lx, ly, input);
    }
    if (remove) {
        gradient->deleteSelectedColor();
        refreshHandles();
        refreshImageBox();
        selectCallback(this);
    }
    // Reached when a stop was dropped beyond a neighbour. The rebuild ties the handles to the
    // stops in their new order.
    if (!gradient->isSequential()) {
        gradient->sortColors();
        refreshHandles();
        selectCallback(this);
    }
    applyUndoTag();
}

// Each handle updates its own knobHover here, the state contextMenuItems relies on to find the
// handle under the pointer.
void GradientSlider::mouseMove(float x, float y, float dx, float dy, const Input& input)
{
    makeLocalSpace(x, y);
    for (unsigned i = 0; i < gradient->numColors(); ++i) {
        const GradientData::GradientColor& c = *gradient->getColor(i);
        if (GradientSliderHandle* h = stopHandle(c))
            h->mouseMove(x, y, dx, dy, input);
        if (GradientSliderHandle* w = weightHandle(c))
            w->mouseMove(x, y, dx, dy, input);
    }
}

// Leaves contextUid at 0 when no knob is hovered, which also serves as the loop's "not found yet"
// test. Weights are checked before their stop; a hovered weight sets contextUid but adds neither
// "Edit" nor "Delete".
std::vector<const char*> GradientSlider::contextMenuItems()
{
    contextUid = 0;
    bool onStop = false;
    for (unsigned i = 0; i < gradient->numColors() && !contextUid; ++i) {
        const GradientData::GradientColor& c = *gradient->getColor(i);
        if (i > 0 && weightHandle(c) && weightHandle(c)->isKnobHover())
            contextUid = c.uid;
        else if (stopHandle(c) && stopHandle(c)->isKnobHover())
            contextUid = c.uid, onStop = true;
    }
    std::vector<const char*> items;
    if (onStop)
        items = {"Edit", "Delete"};
    for (const char* item : {"Normalize", "Reset Gradient", "Copy Gradient", "Paste Gradient"})
        items.push_back(item);
    return items;
}

// Items are joined to actions by caption text, in the order contextMenuItems gives. A caption
// without an equal entry in kActions is silently left out, so a new item needs the same string in
// both places.
ContextMenu* GradientSlider::createContextMenu(float, float, const Input&)
{
    static const struct {
        const char* caption;
        void (*action)(Control*, void*);
    } kActions[] = {{"Edit", &editMouseoverHandle},        {"Delete", &deleteMouseoverHandle},
                    {"Normalize", &normalizeHandles},      {"Reset Gradient", &resetGradient},
                    {"Copy Gradient", &copyGradient},      {"Paste Gradient", &pasteGradient}};
    auto* menu = new ContextMenu();
    for (const char* caption : contextMenuItems())
        for (const auto& a : kActions)
            if (std::strcmp(a.caption, caption) == 0)
                menu->addItem(caption, ControlCallback(a.action, this));
    return menu;
}

// ---- Handle callbacks and menu actions ----

void GradientSlider::onLeftClickMainHandle(Control* handle, void* p)
{
    GradientSlider* s = static_cast<GradientSlider*>(p);
    for (unsigned i = 0; i < s->gradient->numColors(); ++i)
        if (s->gradient->getColor(i)->handle == handle) {
            s->selectHandle(i, true);
            return;
        }
}

void GradientSlider::onDoubleClickMainHandle(Control* handle, void* p)
{
    GradientSlider* s = static_cast<GradientSlider*>(p);
    if (s->vertical)
        return;
    // The handle is matched by pointer; one that no stop refers to is ignored.
    for (unsigned i = 0; i < s->gradient->numColors(); ++i)
        if (s->gradient->getColor(i)->handle == handle) {
            s->selectHandle(i, true);
            s->colorWell->setGrayscale(s->gradient->grayscale);
            s->colorWell->openWindow();
            return;
        }
}

// Weight i selects the stop before it, so weight 2 selects stop 1. This goes straight to the
// gradient: the handle art and colour well stay as they were, and selectWeightCallback fires in
// place of selectCallback.
void GradientSlider::onLeftClickWeightHandle(Control* handle, void* p)
{
    GradientSlider* s = static_cast<GradientSlider*>(p);
    for (unsigned i = 1; i < s->gradient->numColors(); ++i)
        if (s->gradient->getColor(i)->weightHandle == handle) {
            s->gradient->selectColor(i - 1);
            s->selectWeightCallback(s);
            return;
        }
}

// Looks the stop up by uid, not by handle pointer, because the handles may have been rebuilt since
// the menu opened. If the uid is gone, nothing happens.
void GradientSlider::editMouseoverHandle(Control*, void* p)
{
    GradientSlider* s = static_cast<GradientSlider*>(p);
    for (unsigned i = 0; i < s->gradient->numColors(); ++i)
        if (s->gradient->getColor(i)->uid == s->contextUid) {
            s->selectHandle(i, true);
            s->colorWell->setGrayscale(s->gradient->grayscale);
            s->colorWell->openWindow();
            return;
        }
}

void GradientSlider::deleteMouseoverHandle(Control*, void* p)
{
    GradientSlider* s = static_cast<GradientSlider*>(p);
    GradientData& g = *s->gradient;
    for (unsigned i = 0; i < g.numColors(); ++i) {
        if (g.getColor(i)->uid != s->contextUid)
            continue;
        unsigned sel = 0;
        g.getSelectedColor(sel, false);
        g.selectColor(i);
        // Keeps the selection on the same stop once the indices shift. With stop 3 selected,
        // deleting stop 1 makes it 2. Deleting the selected stop 2 moves the selection to 1, and
        // deleting a selected stop 0 leaves it at 0.
        if (i < sel || (i > 0 && i == sel))
            --sel;
        g.deleteSelectedColor();
        g.selectColor(sel);
        s->refreshHandles();
        s->refreshImageBox();
        s->selectCallback(s);
        return;
    }
}

// Changes spacing without rebuilding the handles, which track the stops' position fields.
void GradientSlider::normalizeHandles(Control*, void* p)
{
    GradientSlider* s = static_cast<GradientSlider*>(p);
    s->gradient->normalizeColorSpacing();
    s->gradient->validateCurrentTexture();
    s->refreshImageBox();
    s->selectCallback(s);
}

void GradientSlider::resetGradient(Control*, void* p)
{
    GradientSlider* s = static_cast<GradientSlider*>(p);
    s->gradient->resetDefaultColors();
    // Sets every component of the first stop to 1. It comes before validateCurrentTexture so that
    // the table includes it, and needs the reset to leave at least one stop.
    if (s->alphaGradient)
        for (float& v : s->gradient->getColor(0)->color)
            v = 1.0f;
    s->gradient->validateCurrentTexture();
    s->refreshHandles();
    s->refreshImageBox();
    s->selectCallback(s);
}

void GradientSlider::copyGradient(Control*, void* p) { clipboardGradient().cloneFrom(*static_cast<GradientSlider*>(p)->gradient); }

void GradientSlider::pasteGradient(Control*, void* p)
{
    GradientSlider* s = static_cast<GradientSlider*>(p);
    // Nothing has been copied yet, so the current gradient is kept.
    if (clipboardGradient().numColors() == 0)
        return;
    s->gradient->cloneFrom(clipboardGradient());
    s->gradient->validateCurrentTexture();
    s->refreshHandles();
    s->refreshImageBox();
    // Rebuilds a second time only if the pasted stops are out of order.
    s->sortHandles();
    s->selectCallback(s);
}

}  // namespace qorv
