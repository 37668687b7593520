// The layer row: its controls, their callbacks, placement, selection protocol,
// visibility painting and drawing. Drops are in LayerRowDrop.cpp.
#include "texproject/ui/LayerRowItem.h"
#include "texproject/ui/LayerRowMosaic.h"

#include "core/Timer.h"
#include "gui/ColorPicker.h"
#include "gui/DoubleClickText.h"
#include "gui/GUIDraw.h"
#include "gui/PickerWindow.h"
#include "gui/StatusBox.h"
#include "gui/Theme.h"
#include "image/Image.h"
#include "image/texture/TextureResourceSet.h"
#include "scene/History.h"
#include "texproject/Layer.h"
#include "texproject/Compositor.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/ui/LayerPane.h"
#include "texproject/ui/LayerWindow.h"

#include <algorithm>
#include <cmath>

namespace qorv {

// Builds and draws one row of the layer list, turning clicks on its eye, icons and name into
// changes on the Layer it points to. The constructor creates the child controls and their
// callbacks; setIndentLevel then places them by depth, and updateIcons refreshes their pictures
// and may swap whole buttons. A press arrives as select(false) and its release as select(true),
// with pressSelected carrying the outcome of the first to the second. The static visibility flags
// are shared by all rows, so a press on one eye can be painted over the others. Drawing runs in
// two passes: drawSelf lays the background and connectors, drawSelfPost the icon frames and the
// group box.
bool LayerRowItem::gIsVisToggling = false;
// The state the last eye press produced. A drag that began on an eye copies it to the rows it
// crosses, so the rows end up alike instead of each being flipped.
bool LayerRowItem::gPrevVis = true;
bool LayerRowItem::gDrawingForDrag = false;

namespace {

// Straight, not premultiplied, colours: rowFillRect multiplies by alpha itself. Both are thin
// white veils laid over the tag colour, which stays visible beneath.
const vec4 kRowSelectionHighlight(1.0f, 1.0f, 1.0f, 0.08f);
const vec4 kRowMouseOverColor(1.0f, 1.0f, 1.0f, 0.045f);
constexpr float kRowLineShade = 0.02f;
// The mask icons' placeholder, "data/texture/white.tga" reached from the GUI image folder.
constexpr const char* kRowWhiteIcon = "../../texture/white.tga";

// Holds a reference to each image, so the raw pointers handed out with get() stay valid. An image
// may be null; the drawing code tests for that before it uses one.
struct RowTextures {
    SmartReference<GUITexture> adjustment, disabledMask, stackGreen, stackGrey, stackUnselected, carveMaskFrame,
        clipArrow;
};

// Loaded by the first row and kept until exit.
RowTextures& rowTextures()
{
    // A function-local static is initialised on the first call, once, so later rows pay nothing
    // for calling this.
    static RowTextures textures = [] {
        RowTextures t;
        t.adjustment = GUIDraw::createTexture("layeradjustment.tga", 0, 1);
        t.disabledMask = GUIDraw::createTexture("layermaskdisabled.tga", 0, 1);
        t.stackGreen = GUIDraw::createTexture("layerstackselectedactive.tga", 0, 1);
        t.stackGrey = GUIDraw::createTexture("layerstackselectedinactive.tga", 0, 1);
        t.stackUnselected = GUIDraw::createTexture("layerstackunselected.tga", 0, 1);
        t.carveMaskFrame = GUIDraw::createTexture("carvemaskpreview.tga", 0, 1);
        t.clipArrow = GUIDraw::createTexture("layerwindowcliparrow.tga", 0, 1);
        return t;
    }();
    return textures;
}

// The colour is straight; the GUI blends premultiplied.
void rowFillRect(const GUIRect& rect, const vec4& c)
{
    GUIDraw::begin(nullptr);
    GUIRect* r = GUIDraw::inlineRect();
    *r = rect;
    // The alpha is multiplied in here: the selection highlight (1, 1, 1, 0.08) goes out as (0.08,
    // 0.08, 0.08, 0.08). Passing an already premultiplied colour would darken it twice.
    r->setColor(c.x * c.w, c.y * c.w, c.z * c.w, c.w);
    GUIDraw::end();
}

// One connector of a stack's rows, in the row's frame offset by its lower-left corner
// (ox, oy): a vertical line 16 left of x from the row's top (full) or just above its
// middle down to its bottom (or near it, where the tip goes), lowered by drop; with
// horizontal, a line at the middle from x - shorten to it; with tipped, the arrow tip
// pointing at the row below.
void rowDrawArrow(float ox, float oy, bool full, bool tipped, bool horizontal, float x, float drop, float shorten)
{
    constexpr float kArrowShade = 0.7f;
    // For a row height of 32, m is 16.5, the centre of a one-unit line. The vertical line then
    // runs from 32 (full) or 17.5 down to 0, or down to 6 where the tip takes over.
    const float h = LayerWindow::ROW_HEIGHT, m = 0.5f * h + 0.5f;
    const float lineX = ox + x - 16.0f;
    const float top = full ? h : m + 1.0f, bottom = tipped ? 6.0f - drop : -drop;
    const float c = kArrowShade;
    // Untextured: the lines are handed over before the tip binds its image.
    GUIDraw::begin(nullptr);
    GUIDraw::line(lineX, oy + top, lineX, oy + bottom, 1.0f, c, c, c, 1.0f);
    if (horizontal)
        GUIDraw::line(ox + x - shorten, oy + m, lineX, oy + m, 1.0f, c, c, c, 1.0f);
    GUIDraw::end();
    const GUITexture* tip = rowTextures().clipArrow.get();
    if (!tipped || !tip)
        return;
    const float w = tip->pointWidth(), th = tip->pointHeight();
    // The 1.5 added to both sides below brings the tip's centre to x - 17.5 + 1.5 = x - 16,
    // exactly on lineX. Vertically the half height cancels out, so the image's lower edge lies 3
    // below the row's bottom, lowered further by drop.
    const float cx = ox + x - 17.5f, cy = oy + 0.5f * th - drop - 3.0f;
    GUIDraw::begin(tip);
    GUIDraw::rect(GUIRect(cx - 0.5f * w + 1.5f, cy - 0.5f * th, cx + 0.5f * w + 1.5f, cy + 0.5f * th));
    GUIDraw::end();
}

// The shown child list: the mask stack while the layer edits its mask or is a group.
const std::vector<SmartReference<Layer>>& rowShownChildren(const Layer& layer)
{
    // The result refers to the layer's own list, so it must not be kept past the layer or across a
    // change to its children.
    return layer.maskMode || layer.isGroup() ? layer.maskChildren : layer.colorChildren;
}

// Asks for the palette to be rebuilt and then for a tool. A tool of 0 means no tool: the palette
// is still rebuilt but the current tool is left alone. Either hook may be unset.
void rowRequestTool(uint32_t tool)
{
    if (LayerProject::paletteRebuildRequested)
        LayerProject::paletteRebuildRequested();
    if (tool && LayerProject::toolRequested)
        LayerProject::toolRequested(tool);
}

// A layer's thumbnail as the GUI draws it; null without one. The compositor redraws
// the texture in place, so the row shows each new thumbnail without being told.
SmartReference<GUITexture> rowThumbnailImage(const SmartReference<TextureResource>& thumbnail)
{
    if (!thumbnail || !thumbnail->getTexture().valid(false))
        return nullptr;
    SmartReference<GUITexture> image(new GUITexture());
    const rux::TextureDesc& desc = thumbnail->getTexture().getDesc();
    image->width = desc.width;
    image->height = desc.height;
    image->texture = &thumbnail->getTexture();
    // image->texture points into the thumbnail resource, so the image also holds a reference to
    // it. Without this the pointer would dangle once the layer replaced its thumbnail.
    image->resource = thumbnail;
    return image;
}

}  // namespace

// ---- RowVisBox ----

RowVisBox::RowVisBox()
{
    mShown = GUIDraw::createTexture("outlinevisibility.tga", 0, 1);
    mHidden = GUIDraw::createTexture("outlinevisibilityhidden.tga", 0, 1);
}

// Draws the open or hidden eye at the image's own size, centred in the box, so the box may be
// larger than the picture without stretching it.
void RowVisBox::drawSelf() const
{
    const GUITexture* texture = isChecked() ? mShown.get() : mHidden.get();
    if (!texture)
        return;
    GUIRect rect = GUIRect::fromXYWH(0.0f, 0.0f, texture->pointWidth(), texture->pointHeight());
    rect.centerIn(getBounds());
    GUIDraw::begin(texture);
    GUIRect* r = GUIDraw::inlineRect();
    *r = rect;
    const float factor = LayerRowItem::gIsVisToggling ? 1.0f : 1.0f;
    r->setColor(factor, factor, factor, 1.0f);
    GUIDraw::end();
}

void RowVisBox::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    // The base toggles on its own release; the eye acts on the press so that a drag
    // over other rows can copy the new state.
    (void)x, (void)y, (void)input;
    if (button != Input::LMB || !getEnabled())
        return;
    // The undo tag is applied before the value changes, and the callback runs after, because it
    // reads isChecked() as the new state.
    applyUndoTag();
    setChecked(!isChecked());
    callback(this);
}

// Ends visibility painting for all rows, whichever button was released.
void RowVisBox::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    (void)button, (void)x, (void)y, (void)input;
    LayerRowItem::gIsVisToggling = false;
}

// Paints the pressed eye's new state over the row under the pointer. It does nothing unless
// gIsVisToggling is set, which LayerRowItem::isDraggable does when the pointer is over an eye.
void RowVisBox::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    (void)button, (void)x, (void)dx, (void)dy, (void)input;
    if (!LayerRowItem::gIsVisToggling)
        return;
    const LayerWindow* window = nullptr;
    // The row list belongs to the window, so the search climbs the parents until one is a
    // LayerWindow. A box outside such a window paints nothing.
    for (Control* c = getParent(); c && !window; c = c->getParent())
        window = dynamic_cast<const LayerWindow*>(c);
    if (!window)
        return;
    for (const SmartReference<LayerRowItem>& row : window->getRows()) {
        const GUIRect world = row->getWorldBounds();
        // Only the height is compared, so the pointer may stray sideways off the eyes and still
        // paint. Both comparisons are strict: a pointer exactly on the border between two rows
        // changes neither.
        if (y > world.getY0() && y < world.getY1()) {
            if (Layer* layer = row->getLayer())
                layer->visible = LayerRowItem::gPrevVis;
            break;
        }
    }
}

// ---- GroupPreviewButton ----

GroupPreviewButton::GroupPreviewButton(bool open, bool carve) : mOpen(open), mCarve(carve) { updateIcon(open, carve); }

// Picks the folder picture from three states: carve, open and the pointer's. The images are loaded
// on the first call and shared by all group buttons. Pressed wins over hovered, so an open carve
// group under the pointer uses icons[1][1][1], layercarvegroupopenhover.tga, until it is pressed.
void GroupPreviewButton::updateIcon(bool open, bool carve)
{
    // [carve][open][normal, hover, pressed]
    static SmartReference<GUITexture> icons[2][2][3];
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        const char* names[2][2][3] = {
            {{"layergroupclosed.tga", "layergroupclosedHover.tga", "layergroupclosedPressed.tga"},
             {"layergroupopen.tga", "layergroupopenhover.tga", "layergroupopenpressed.tga"}},
            {{"layercarvegroupclosed.tga", "layercarvegroupclosedHover.tga", "layercarvegroupclosedPressed.tga"},
             {"layercarvegroupopen.tga", "layercarvegroupopenhover.tga", "layercarvegroupopenpressed.tga"}}};
        for (int c = 0; c < 2; ++c)
            for (int o = 0; o < 2; ++o)
                for (int s = 0; s < 3; ++s)
                    icons[c][o][s] = GUIDraw::createTexture(names[c][o][s], 0, 1);
    }
    mOpen = open;
    mCarve = carve;
    const int state = getPressed() ? 2 : hasMouseOver(true) ? 1 : 0;
    setIcon(icons[carve ? 1 : 0][open ? 1 : 0][state].get());
}

void GroupPreviewButton::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    // The base runs first, since updateIcon reads the pressed and hover state that it changes. The
    // same order holds in mouseUp and setMouseOver; reversed, the picture would lag one event
    // behind.
    PreviewButton::mouseDown(button, x, y, input);
    updateIcon(mOpen, mCarve);
}

void GroupPreviewButton::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    PreviewButton::mouseUp(button, x, y, input);
    updateIcon(mOpen, mCarve);
}

void GroupPreviewButton::setMouseOver(bool over)
{
    PreviewButton::setMouseOver(over);
    updateIcon(mOpen, mCarve);
}

// ---- LayerRowItem ----

LayerRowItem::LayerRowItem(Layer* rowLayer)
{
    rowTextures();
    layer = rowLayer;

    visBox = new RowVisBox();
    visBox->setTooltip("layerwindow_layer_visibility", false);
    visBox->trackValue(layer->visible);
    visBox->callback = [this](Control*) {
        if (!layer)
            return;
        // Recorded on every toggle so that RowVisBox::mouseDrag can copy the new state to other
        // rows.
        gPrevVis = visBox->isChecked();
        if (LayerProject* project = layer->getProject())
            project->requestComposite({0xa0, "layer visibility changed"}, "layer visibility changed");
        History::setUndoHint(gPrevVis ? "Show Layer" : "Hide Layer");
    };
    const float eyeY = std::trunc(LayerWindow::ROW_HEIGHT - 24.0f) * 0.5f;
    visBox->setBounds(GUIRect(5.0f, eyeY, 21.0f, eyeY + 24.0f));
    add(visBox);

    float x = 16.0f + 5.0f + 5.0f;
    // Creates either syncBox or contentButton and leaves the other null, so code that uses them
    // tests which one the row has.
    buildContentButton();
    if (contentButton)
        contentButton->setBounds(GUIRect(x, 4.0f, x + 24.0f, 28.0f));
    if (syncBox)
        syncBox->setBounds(GUIRect(x, 4.0f, x + 24.0f, 28.0f));

    // These are starting positions that setIndentLevel replaces. The first button takes 54 to 78
    // and moves x to 80, the second takes 80 to 104 and moves x to 106, from where the name starts
    // 2 further on.
    x = 28.0f + 26.0f;
    // The first pass makes the button for the layer's own mask, the second the one for the regular
    // mask of a carve group. That regular mask is stored on the parent layer, so the second
    // button's callbacks work on getParent(). Both buttons exist on every row and setIndentLevel
    // hides those that do not apply.
    for (int second = 0; second < 2; ++second) {
        SmartReference<PreviewButton> button(new PreviewButton());
        button->popupEnabled = true;
        button->setIcon(GUIDraw::createTexture(kRowWhiteIcon, 0, 1).get());
        button->pressCallback = [this](Control*) { select(false); };
        button->doubleClickCallback = [this](Control*) {
            if (!layer)
                return;
            layer->expand = !layer->expand;
            LayerWindow::triggerLayout();
        };
        if (second) {
            button->callback = [this](Control*) {
                if (layer && layer->hasCarveGroupRegularMask() && layer->getParent()) {
                    // Mask editing moves to the parent while the layer's own maskMode is cleared,
                    // so just one of the two masks is the target. The first button does the
                    // reverse.
                    layer->getParent()->maskMode = true;
                    layer->maskMode = false;
                }
                select(true);
            };
            button->middleClickCallback = [this](Control*) {
                if (layer && layer->getParent()) {
                    layer->getParent()->setDisableChildsMask(!layer->getParent()->maskDisabled);
                    updateIcons();
                }
            };
            regularMaskButton = button;
        } else {
            button->callback = [this](Control*) {
                if (!layer)
                    return;
                layer->maskMode = true;
                if (layer->hasCarveGroupRegularMask() && layer->getParent())
                    layer->getParent()->maskMode = false;
                select(true);
            };
            button->middleClickCallback = [this](Control*) {
                if (layer) {
                    layer->setDisableChildsMask(!layer->maskDisabled);
                    updateIcons();
                }
            };
            maskButton = button;
        }
        // second is captured by value because the lambda outlives the loop; a reference to it
        // would dangle.
        button->previewImageSource = [this, second] { return popupImage(0, second != 0); };
        button->setBounds(GUIRect(x, 4.0f, x + 24.0f, 28.0f));
        add(button);
        x = button->getBounds().getX1() + 2.0f;
    }

    // Runs before nameText exists, which is why updateIcons tests that pointer. Both mask buttons
    // must already have been created.
    updateIcons();

    // The label edits its own copy of the name; a committed edit renames the layer.
    nameText = new DoubleClickText(layer->name.c_str());
    nameText->onFirstClick = [this](Control*) { select(false); };
    nameText->onClick = [this](Control*) { select(true); };
    nameText->onEditDone = [this](Control*) {
        // An edit that leaves the name as it was sets no undo hint.
        if (!layer || nameText->getValue() == layer->name)
            return;
        layer->name = nameText->getValue();
        History::setUndoHint("Rename Layer");
    };
    nameText->contextMenuFunction = [this](float cx, float cy, const Input& input) {
        return createContextMenu(cx, cy, input);
    };
    nameText->setBounds(GUIRect(x + 2.0f, 4.0f, LayerWindow::ROW_WIDTH - 12.0f - 32.0f - 26.0f + 2.0f, 30.0f));
    add(nameText);

    expandBox = new RowExpandArrow();
    expandBox->setTooltip("layerwindow_expand_layer", false);
    expandBox->trackValue(layer->expand);
    expandBox->callback = [this](Control*) {
        if (!layer)
            return;
        const bool group = layer->isGroup();
        // The hint is chosen from layer->expand, the value the box tracks, so it names the state
        // just entered. For a group the arrow governs its mask stack, hence the other wording.
        if (layer->expand)
            History::setUndoHint(group ? "Expand Group Mask" : "Expand Layer");
        else
            History::setUndoHint(group ? "Collapse Group Mask" : "Collapse Layer");
        LayerWindow::triggerLayout();
    };
    const float h = LayerWindow::ROW_HEIGHT, w = LayerWindow::ROW_WIDTH;
    expandBox->setBounds(GUIRect(w - 20.0f, 0.5f * h - 10.0f, w - 7.0f, 0.5f * h + 10.0f));
    add(expandBox);

    // Calls the base directly: the children are already placed, and the row's own setBounds would
    // also refit the name to the arrow.
    Control::setBounds(GUIRect(0.0f, 0.0f, w, h));
}

LayerRowItem::~LayerRowItem()
{
    // The popups draw their picture from a lambda that captures this row, so they are closed
    // before the row goes away.
    for (PreviewButton* button : {contentButton.get(), maskButton.get(), regularMaskButton.get()})
        if (button)
            button->hidePopup();
}

void LayerRowItem::buildContentButton()
{
    // A sync point has no content to preview. It gets a status box that reports true at all times
    // and requests a new composite when pressed.
    if (layer->isSyncPoint()) {
        syncBox = new StatusBox();
        syncBox->statusFunction = [] { return true; };
        syncBox->action = [this] {
            if (LayerProject* project = layer ? layer->getProject() : nullptr)
                project->requestComposite({0xa0, "Sync Point Icon Pressed"}, "Sync Point Icon Pressed");
        };
        add(syncBox);
        return;
    }
    if (layer->isGroup())
        contentButton = new GroupPreviewButton(layer->groupExpanded, layer->isCarveGroup());
    else
        contentButton = new PreviewButton();
    contentButton->popupEnabled = !layer->isGroup();
    wireContentButton(*contentButton);
    add(contentButton);
}

// Builds the large picture for an icon's popup. The mask buttons pass channel 0, and the content
// button passes the project's active channel. It returns null when there is no layer, project or
// texture. A regular mask is fetched from the parent, where it is stored.
SmartReference<GUITexture> LayerRowItem::popupImage(int32_t channel, bool regularMask) const
{
    Layer* shown = layer.get();
    if (shown && regularMask && shown->hasCarveGroupRegularMask())
        shown = shown->getParent();
    LayerProject* project = shown ? shown->getProject() : nullptr;
    if (!project)
        return nullptr;
    const float w = float(std::max<uint32_t>(1u, project->options.width));
    const float h = float(std::max<uint32_t>(1u, project->options.height));
    const float ratio = GUIDraw::getPixelRatio();
    // The longer side gets 256 points times the pixel ratio and the other keeps the project's
    // proportions: 2048 by 1024 at a ratio of 2 gives 512 by 256. The max with 1 above keeps the
    // division valid for a project size of zero.
    const GUIRect rect(0.0f, 0.0f, 256.0f * w / std::max(w, h) * ratio, 256.0f * h / std::max(w, h) * ratio);
    // Layers inside a mask stack hold their data in channel 0, whichever channel the project
    // shows.
    if (shown->isMaskDescendant())
        channel = 0;
    // The layer itself, not the project's whole composite.
    const SmartReference<TextureResourceSet> set =
        LayerUtil::getDisplayTextureForLayer(shown, channel, false, false, &rect);
    if (!set || set->getEntries().empty())
        return nullptr;
    // Several texture sets: every tile in one picture, by UDIM number.
    SmartReference<TextureResource> shownTexture;
    if (project->options.tmode != LayerProject::kTileModeSingle && set->getEntries().size() > 1)
        shownTexture = buildLayerRowMosaic(*set, uint32_t(rect.getWidth()), uint32_t(rect.getHeight()));
    else
        shownTexture = SmartReference<TextureResource>(set->firstValidOrDefault(nullptr));
    if (!shownTexture)
        return nullptr;
    // The mask's value shows as grey (the texture holds it in its first component).
    if (channel == 0)
        if (SmartReference<TextureResource> grey = buildLayerRowMaskDisplay(*shownTexture))
            shownTexture = grey;
    // Another channel of linear values (roughness, metalness ...) is encoded for the
    // screen, as the row thumbnails are: the preview pass writes sRGB-encoded bytes into
    // a plain 8-bit picture (an sRGB texture would encode them twice). The mask is not
    // drawn through it: the pass would take its second component as alpha.
    if (channel != 0 && !channelIsPerceptualColor(channel))
        if (Compositor* compositor = project->getFinalCompositor()) {
            const rux::TextureDesc& source = shownTexture->getTexture().getDesc();
            rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(source.width, source.height, false, false);
            desc.renderTarget = true;
            desc.mipLevels = 1;
            SmartReference<TextureResource> display = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
            // display replaces the source only when the pass succeeds; otherwise the unencoded
            // picture is kept.
            if (display && compositor->renderPreview(&display->getTexture(), &shownTexture->getTexture(), true))
                shownTexture = display;
        }
    return rowThumbnailImage(shownTexture);
}

// Attaches the content button's behaviour. The callbacks capture the row and not the button, which
// lets updateIcons copy them to a replacement button.
void LayerRowItem::wireContentButton(PreviewButton& button)
{
    button.previewImageSource = [this] {
        const LayerProject* project = layer ? layer->getProject() : nullptr;
        // The fallback channel of 2 has no effect: without a project popupImage returns null
        // before it looks at the channel.
        return popupImage(project ? project->activeChannel : 2, false);
    };
    button.pressCallback = [this](Control*) {
        pressToolType = 0;
        // Normally overwritten by select(false) on the next line, which works out whether this
        // press newly selected the row. It stays true only if select returns early because the
        // transfer tool is active.
        pressSelected = true;
        select(false);
    };
    button.callback = [this](Control*) {
        if (!layer)
            return;
        // Read before maskMode is cleared, because the tool request below is made only when this
        // click leaves mask editing.
        const bool hadMask = layer->maskMode;
        layer->maskMode = false;
        if (layer->hasCarveGroupRegularMask() && layer->getParent())
            layer->getParent()->maskMode = false;
        if (layer->isGroup())
            layer->groupExpanded = !layer->groupExpanded;
        if (hadMask)
            rowRequestTool(pressToolType);
        select(true);
        pressSelected = false;
        pressToolType = 0;
    };
    button.doubleClickCallback = [this](Control*) {
        // A group is not expanded here, since a single click already toggles groupExpanded; the
        // double click just lays the list out again.
        if (layer && !layer->isGroup())
            layer->expand = !layer->expand;
        LayerWindow::triggerLayout();
    };
    button.middleClickCallback = [this](Control*) { pickFillColor(); };
}

// Gives the colour of a fill effect for a channel. It may be unset, in which case pickFillColor
// starts the picker from white.
Function<vec4(LayerEffect*, int32_t)> LayerRowItem::fillColor;
Function<bool(LayerProject*, bool)> LayerRowItem::saveSmartLayers;
LayerRowItem::RasterizedLayerTools LayerRowItem::rasterizedTools;
Function<void(LayerEffect*, int32_t, const SmartReference<TextureResource>&)> LayerRowItem::setFillImage;
Function<SmartReference<TextureResource>(const std::string&)> LayerRowItem::loadImage;

namespace {

// The colour the shared picker edits, and the one picker itself.
float sRowTrackedColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
SmartReference<ColorPicker>& rowColorPicker()
{
    static SmartReference<ColorPicker> picker;
    return picker;
}

}  // namespace

// Creates the picker on first use and returns the same one from then on. The static reference owns
// it, so callers must not delete it.
ColorPicker* LayerRowItem::getFillColorPicker()
{
    SmartReference<ColorPicker>& picker = rowColorPicker();
    if (!picker)
        picker = new ColorPicker("Fill Color");
    return picker.get();
}

// Opens the shared picker on this layer's fill colour; a layer of another type is ignored. Each
// call replaces onChange, so the picker edits the fill it was last opened for. The channel is
// fixed at opening: switching the active channel afterwards does not redirect the edit.
void LayerRowItem::pickFillColor()
{
    LayerProject* project = layer ? layer->getProject() : nullptr;
    if (!project || layer->getType() != kEffectTypeFill)
        return;
    const int32_t channel = project->activeChannel;
    ColorPicker* picker = getFillColorPicker();
    const vec4 colour = fillColor ? fillColor(layer->effect.get(), channel) : vec4(1.0f, 1.0f, 1.0f, 1.0f);
    sRowTrackedColor[0] = colour.x, sRowTrackedColor[1] = colour.y, sRowTrackedColor[2] = colour.z;
    sRowTrackedColor[3] = colour.w;
    picker->trackColor(sRowTrackedColor);
    picker->setGrayscale(project->channelIsGrayscale(channel) || layer->isMaskDescendant());
    // The callback finds the layer by its id: a layer deleted meanwhile is not found.
    const uint64_t uid = layer->uid;
    picker->onChange = [uid, channel] {
        LayerProject* selected = LayerProject::selected;
        // The id is looked up in the project selected when the colour changes, so the edit is
        // dropped if that project does not hold the layer. The type is tested again because the
        // layer may have stopped being a fill in the meantime.
        Layer* target = selected ? LayerUtil::findLayerFromUID(uid, selected->getRootLayer()) : nullptr;
        if (!target || target->getType() != kEffectTypeFill)
            return;
        History::setUndoHint("Change Fill Layer Color");
        const vec4 picked(sRowTrackedColor[0], sRowTrackedColor[1], sRowTrackedColor[2], sRowTrackedColor[3]);
        // A fill inside a mask stack writes channel 0, the mask's value, and not the channel that
        // was active.
        target->effect->setColor(uint32_t(target->isMaskDescendant() ? 0 : channel), picked);
        selected->layerChanged(target, "fill layer colour changed");
    };
    PickerWindow::pickerShow(picker);
}

// Brings each icon in line with the layer's current state. It can replace contentButton and does
// replace syncBox, so a raw pointer to either must not be kept across this call. Safe to call
// before nameText is created.
void LayerRowItem::updateIcons()
{
    if (!layer) {
        for (PreviewButton* b : {contentButton.get(), maskButton.get(), regularMaskButton.get()})
            if (b)
                b->setIcon(nullptr);
        return;
    }
    if (nameText)
        nameText->setEnabled(!(layer->isDisabled() && layer->isMaskChild()));
    const RowTextures& textures = rowTextures();

    if (contentButton) {
        const bool isGroupButton = dynamic_cast<GroupPreviewButton*>(contentButton.get()) != nullptr;
        // A layer can become a group or stop being one, and the two kinds need different button
        // classes. The replacement takes over the callbacks, popup source and bounds, and old
        // holds the previous button until all of that is copied.
        if (isGroupButton != layer->isGroup()) {
            SmartReference<PreviewButton> old = contentButton;
            SmartReference<PreviewButton> fresh(
                layer->isGroup() ? new GroupPreviewButton(layer->groupExpanded, layer->isCarveGroup())
                                 : new PreviewButton());
            fresh->callback = old->callback;
            fresh->pressCallback = old->pressCallback;
            fresh->doubleClickCallback = old->doubleClickCallback;
            fresh->middleClickCallback = old->middleClickCallback;
            fresh->popupEnabled = !layer->isGroup();
            fresh->previewImageSource = old->previewImageSource;
            add(fresh);
            fresh->setBounds(old->getBounds());
            remove(old);
            contentButton = fresh;
        }
        if (auto* group = dynamic_cast<GroupPreviewButton*>(contentButton.get()))
            group->updateIcon(layer->groupExpanded, layer->isCarveGroup());
        else if (layer->isAdjustmentLayer())
            contentButton->setIcon(textures.adjustment.get());
        else
            contentButton->setIcon(rowThumbnailImage(layer->thumbnail).get());
        // Content off the shown channel is transparent.
        contentButton->checkerBackground = !layer->isGroup() && !layer->isAdjustmentLayer();
    }

    if (maskButton) {
        if (layer->maskEffect) {
            if (layer->maskDisabled)
                maskButton->setIcon(textures.disabledMask.get());
            else if (layer->maskThumbnail)
                maskButton->setIcon(rowThumbnailImage(layer->maskThumbnail).get());
            else
                maskButton->setIcon(GUIDraw::createTexture(kRowWhiteIcon, 0, 1).get());
            // The 8 units of padding use up the extra width that setIndentLevel gives a carve
            // group's mask button: 32 - 8 leaves the usual 24 for the picture.
            maskButton->setIconPadding(layer->isCarveGroup() ? 8.0f : 0.0f, 0.0f, 0.0f, 0.0f);
        }
        maskButton->borderTexture = layer->isCarveGroup() ? textures.carveMaskFrame : nullptr;
    }
    // The picture and the disabled state both come from the parent, which owns the regular mask
    // this button stands for.
    if (regularMaskButton && layer->hasCarveGroupRegularMask() && layer->getParent()) {
        const Layer* parent = layer->getParent();
        if (parent->maskDisabled)
            regularMaskButton->setIcon(textures.disabledMask.get());
        else if (parent->maskThumbnail)
            regularMaskButton->setIcon(rowThumbnailImage(parent->maskThumbnail).get());
        else
            regularMaskButton->setIcon(GUIDraw::createTexture(kRowWhiteIcon, 0, 1).get());
    }
    // The new box keeps the status function, action and place of the old one. Its hidden state is
    // not copied; setIndentLevel sets that after calling updateIcons.
    if (syncBox) {
        SmartReference<StatusBox> old = syncBox;
        SmartReference<StatusBox> fresh(new StatusBox());
        fresh->statusFunction = old->statusFunction;
        fresh->action = old->action;
        add(fresh);
        fresh->setBounds(old->getBounds());
        remove(old);
        syncBox = fresh;
    }
}

void LayerRowItem::updateGroupIcon()
{
    // dynamic_cast of a null pointer gives null, so rows with a sync box fall through here, as do
    // rows with a plain content button.
    if (auto* group = dynamic_cast<GroupPreviewButton*>(contentButton.get()))
        if (layer)
            group->updateIcon(layer->groupExpanded, layer->isCarveGroup());
}

// Places the row's controls for a nesting depth and hides those the layer does not use. Call it
// again when the layer gains or loses a mask, since the name's left edge depends on which buttons
// are present.
void LayerRowItem::setIndentLevel(int32_t level)
{
    indentLevel = level;
    if (!layer)
        return;
    const GUIRect& eye = visBox->getBounds();
    // With the eye at 5 and 16 wide this is 28 * level + 27, so level 1 starts at 55 and level 2
    // at 83.
    float x = 28.0f * float(level) + 2.0f * eye.getX0() + eye.getWidth() + 1.0f;
    const Layer* parent = layer->getParent();
    if (layer->isMaskChild() && parent && parent->isCarveGroupRegularMask())
        x += 8.0f;
    // Each step from a group's content up to its group takes back half an indent, so group
    // contents sit closer than clipped or mask children. One such step at level 2 gives 83 - 14 =
    // 69. Steps through a mask child or a regular-mask group take nothing back.
    for (const Layer* child = layer.get(), *p = parent; p && !p->isRoot(); child = p, p = p->getParent())
        if (!child->isMaskChild() && p->isGroup() && !p->isCarveGroupRegularMask())
            x -= 14.0f;

    const GUIRect iconRect(x, 3.0f, x + 24.0f, 27.0f);
    if (contentButton)
        contentButton->setBounds(iconRect);
    if (syncBox)
        syncBox->setBounds(iconRect);
    float right = iconRect.getX1();
    if (layer->maskEffect) {
        const float w = layer->isCarveGroup() ? 32.0f : 24.0f;
        maskButton->setBounds(GUIRect(x + 28.0f, 3.0f, x + 28.0f + w, 27.0f));
        right = maskButton->getBounds().getX1();
    }
    if (layer->hasCarveGroupRegularMask()) {
        // The fixed offset leaves room for a carve group's wide mask button, which ends at x + 28
        // + 32 = x + 60, and a gap of 4 after it.
        regularMaskButton->setBounds(GUIRect(x + 64.0f, 3.0f, x + 88.0f, 27.0f));
        right = regularMaskButton->getBounds().getX1();
    }
    x = right + 1.0f;
    // Runs after the icons are placed, because a replacement button copies the bounds of the old
    // one, and before the setHidden calls below, which must reach the replacements.
    updateIcons();
    nameText->setBounds(GUIRect(x, 3.0f, LayerWindow::ROW_WIDTH - 44.0f, 29.0f));

    if (contentButton)
        contentButton->setHidden(false);
    if (syncBox)
        syncBox->setHidden(false);
    maskButton->setHidden(!layer->maskEffect);
    regularMaskButton->setHidden(!layer->hasCarveGroupRegularMask());
    expandBox->setHidden(rowShownChildren(*layer).empty());
}

// Refits the parts that depend on the row's width. The arrow is moved first because the name's
// right edge is measured from it: at a width of 300 the arrow starts at 280 and the name ends at
// 272. In a very narrow row the name shrinks to zero width and never to a negative one.
void LayerRowItem::setBounds(const GUIRect& rect)
{
    const float w = rect.getWidth(), h = LayerWindow::ROW_HEIGHT;
    expandBox->setBounds(GUIRect(w - 20.0f, 0.5f * h - 10.0f, w - 7.0f, 0.5f * h + 10.0f));
    GUIRect& name = nameText->getBounds();
    nameText->setBounds(GUIRect(name.getX0(), name.getY0(),
                                std::max(name.getX0(), name.getX0() + (expandBox->getBounds().getX0() - name.getX0() - 8.0f)),
                                name.getY1()));
    Control::setBounds(rect);
}

bool LayerRowItem::isSelected() const
{
    const LayerProject* project = LayerProject::selected;
    if (!project || !layer)
        return false;
    for (const SmartReference<Layer>& selected : project->getSelectedLayers())
        if (selected.get() == layer.get())
            return true;
    return false;
}

// Handles both halves of a click: final is false for the press and true for the release. A press
// on an unselected row selects it and sets pressSelected, and the matching release is then
// swallowed. On a row that was already selected pressSelected stays false, so the release reaches
// selectItem with final true. Nothing happens while the transfer tool is active.
void LayerRowItem::select(bool final)
{
    if (LayerWindow::transferToolActive && LayerWindow::transferToolActive())
        return;
    gIsVisToggling = false;
    // Taken before selectItem changes the selection; comparing it with now tells whether this very
    // press selected the row.
    const bool was = isSelected();
    if (pressSelected && final) {
        pressSelected = false;
        return;
    }
    if (LayerWindow* window = LayerWindow::getMain())
        window->selectItem(this, final);
    const bool now = isSelected();
    if (final) {
        pressSelected = false;
        pressToolType = 0;
    } else {
        pressSelected = !was && now;
    }
}

void LayerRowItem::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    (void)x, (void)y, (void)input;
    // A press that began on an eye must not change the selection, so it is skipped while
    // visibility is being painted.
    if (button == Input::LMB && !gIsVisToggling)
        select(false);
}

void LayerRowItem::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    if (button != Input::LMB)
        return;
    // Tested before the flag is cleared below, so that releasing a visibility drag does not count
    // as a click on the row.
    if (!gIsVisToggling)
        select(true);
    gIsVisToggling = false;
    if (syncBox)
        syncBox->mouseUp(button, x, y, input);
    if (contentButton)
        contentButton->mouseUp(button, x, y, input);
}

// Besides answering, this decides what a drag will do: it sets gIsVisToggling when the point lies
// on the eye and refuses the row drag there, leaving the movement to visibility painting. The
// point is converted first because the eye's bounds are relative to the row.
bool LayerRowItem::isDraggable(float x, float y) const
{
    makeLocalSpace(x, y);
    gIsVisToggling = visBox && visBox->getBounds().contains(x, y);
    return !gIsVisToggling;
}

// Finds the row of the layer's parent by walking the row links. A group's contents are listed
// under the group, so the walk goes up; clipped and mask children are listed over their parent, so
// it goes down. Returns null if the parent has no row.
LayerRowItem* LayerRowItem::findParentItem() const
{
    if (!layer || !layer->getParent())
        return nullptr;
    const Layer* parent = layer->getParent();
    const bool up = parent->isGroup() && !layer->isMaskChild();
    for (LayerRowItem* row = up ? rowAbove : rowBelow; row; row = up ? row->rowAbove : row->rowBelow)
        if (row->getLayer() == parent)
            return row;
    return nullptr;
}

void LayerRowItem::animateSelf()
{
    if (!layer)
        return;
    // Halved once if any ancestor is hidden, however many are. The layer's own visibility is not
    // counted.
    float factor = 1.0f;
    for (const Layer* a = layer->getParent(); a; a = a->getParent())
        if (!a->visible)
            factor = 0.5f;
    // Picks up a name changed elsewhere. A focused field is left alone, or the text being typed
    // would be overwritten at each step.
    if (!nameText->getFocused() && nameText->getValue() != layer->name)
        nameText->getConverter().fromString(layer->name.c_str());
    const vec4& colour = hasMouseOver(true) || isSelected() ? Theme::textSelectedColor : Theme::textColor;
    nameText->getFont().setColor(colour.x, colour.y, colour.z, colour.w);
    const float enabled[4] = {colour.x, colour.y, colour.z, colour.w};
    visBox->setEnabledColor(enabled);
    const float checked[4] = {factor * colour.x, factor * colour.y, factor * colour.z, 0.0f};
    visBox->setEnabledCheckedColor(checked);
    if (LayerUtil::getEditorLayer())
        hoverExpansionStep();
}

// The rectangle of the row's leading icon, whichever kind it has, in the row's own frame.
// Backgrounds and connectors are positioned from it; without an icon it is empty at the origin.
GUIRect LayerRowItem::contentRect() const
{
    if (syncBox)
        return syncBox->getBounds();
    return contentButton ? contentButton->getBounds() : GUIRect(0.0f, 0.0f, 0.0f, 0.0f);
}

// Joins the state into a file name, with pressed taking precedence over hover: a checked, pressed
// arrow gives materialgroupcollapseuppressed.tga.
std::string RowExpandArrow::imageName() const
{
    std::string name = isChecked() ? "materialgroupcollapseup" : "materialgroupexpandleft";
    if (getPressed())
        name += "pressed";
    else if (hasMouseOver(false))
        name += "hover";
    return name + ".tga";
}

void RowExpandArrow::drawSelf() const
{
    const SmartReference<GUITexture> image = GUIDraw::createTexture(imageName().c_str(), 0, 1);
    if (!image)
        return;
    // The image's own size, centred in the box.
    const GUIRect& b = getBounds();
    const float w = image->pointWidth(), h = image->pointHeight();
    const float x = b.getX0() + 0.5f * (b.getWidth() - w), y = b.getY0() + 0.5f * (b.getHeight() - h);
    GUIDraw::begin(image.get());
    GUIDraw::rect(GUIRect(x, y, x + w, y + h));
    GUIDraw::end();
}

// Paints the row's background before its controls. The root layer has no parent and draws nothing.
// The tag colour starts 3 left of the content icon, while the selection and hover veils cover the
// full width including the eye.
void LayerRowItem::drawSelf() const
{
    if (!layer || !layer->getParent())
        return;
    const GUIRect& b = getBounds();
    const float x0 = b.getX0() + contentRect().getX0() - 3.0f;
    const vec3 tag = Layer::getColor(layer->colorTag, layer->isGroup());
    // rowFillRect supplies premultiplied colours, so this blend mode has to be set before the
    // fills.
    GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
    rowFillRect(GUIRect(x0, b.getY0(), b.getX1(), b.getY1()), vec4(tag.x, tag.y, tag.z, 1.0f));
    if (isSelected())
        rowFillRect(b, kRowSelectionHighlight);
    else if (hasMouseOver(true))
        rowFillRect(b, kRowMouseOverColor);
    const float s = kRowLineShade;
    // The half-unit offset centres a line of width 1 on one whole unit instead of straddling two.
    GUIDraw::line(b.getX0(), b.getY0() + 0.5f, b.getX1(), b.getY0() + 0.5f, 1.0f, s, s, s, 1.0f);
    GUIDraw::line(b.getX1() - 0.5f, b.getY0(), b.getX1() - 0.5f, b.getY1(), 1.0f, s, s, s, 1.0f);
    if (layer->getParent()->isRoot())
        GUIDraw::line(x0 + 0.5f, b.getY0(), x0 + 0.5f, b.getY1(), 1.0f, s, s, s, 1.0f);
    drawClipArrows();
}

// Draws the row's share of the lines linking clipped and mask children to their parent. Each row
// paints only its own height, so a long connector is pieced together from several rows. Example,
// top to bottom: A, C, B, P, where A and B are clipped to P and C to B. A starts the line, C
// passes it on, B carries it down with its own tip to P.
void LayerRowItem::drawClipArrows() const
{
    const Layer* parent = layer ? layer->getParent() : nullptr;
    if (!parent)
        return;
    const GUIRect& b = getBounds();
    const float x = contentRect().getX0();
    // A clipped child (in a layer's stack, not a group's contents) or a mask child points
    // down to its parent: the line goes on up while a sibling lies above it.
    if ((layer->isMaskChild() || !parent->isGroup()) && !parent->isRoot()) {
        const auto& siblings = layer->isMaskChild() ? parent->maskChildren : parent->colorChildren;
        // The last sibling is the topmost, so its line begins at the middle of its row; the others
        // continue upwards to meet the one above.
        const bool next = !siblings.empty() && siblings.back().get() != layer.get();
        const bool tipped = rowBelow && (rowBelow->getLayer() == parent ||
                                         (rowBelow->getLayer() && rowBelow->getLayer()->hasCarveGroupRegularMask()));
        const float shorten = layer->isGroup() && layer->groupExpanded && !layer->colorChildren.empty() ? 2.0f : 0.0f;
        rowDrawArrow(b.getX0(), b.getY0(), next, tipped, true, x, 0.0f, shorten);
    }
    // The connectors of shallower rows above that reach down past this row to their
    // parent, one of this layer's ancestors (or this layer).
    const float drop = 5.0f * float(attachedControls.size());
    for (const LayerRowItem* above = rowAbove; above; above = above->rowAbove) {
        const Layer* other = above->getLayer();
        const Layer* up = other ? other->getParent() : nullptr;
        // Only connectors of shallower rows can cross this one. Contents of a group have no
        // connector, and neither do layers directly under the root.
        if (up && !up->isRoot() && above->indentLevel < indentLevel && (other->isMaskChild() || !up->isGroup())) {
            bool reaches = up == layer.get();
            for (const Layer* a = parent; a && !reaches; a = a->getParent())
                reaches = a == up;
            if (reaches)
                rowDrawArrow(b.getX0(), b.getY0(), true, false, false, above->contentRect().getX0(), drop, 0.0f);
        }
        // Tested after the row has been handled, so a row at level 1 is still considered before
        // the walk stops.
        if (above->indentLevel <= 1)
            break;
    }
}

// Draws what must lie over the child controls: the frames that show which icon is being edited,
// the box of an open group and the drag highlight.
void LayerRowItem::drawSelfPost() const
{
    if (!layer)
        return;
    const RowTextures& textures = rowTextures();
    const GUIRect& b = getBounds();
    LayerWindow* window = LayerWindow::getMain();
    const bool focused = window && window->hasFocus(true);
    const Layer* parent = layer->getParent();
    const bool regularTarget = layer->hasCarveGroupRegularMask() && parent && parent->maskMode;
    // The edit target in order of precedence: the layer's own mask, then the parent's regular
    // mask, then the content, which for a sync point is its box.
    const Control* target = layer->maskMode ? static_cast<const Control*>(maskButton.get())
                            : regularTarget ? static_cast<const Control*>(regularMaskButton.get())
                            : syncBox ? static_cast<const Control*>(syncBox.get())
                                      : static_cast<const Control*>(contentButton.get());
    // Icon bounds are relative to the row, so they are shifted by its corner and then grown by 2
    // to put the frame outside the picture. Null or hidden icons and missing textures are skipped,
    // which lets the callers pass any button.
    auto frameIcon = [&](const Control* icon, const GUITexture* texture) {
        if (!icon || icon->getHidden() || !texture)
            return;
        GUIRect r = icon->getBounds();
        r.shift(b.getX0(), b.getY0());
        r.expand(2.0f);
        GUIDraw::frame(texture, r, false);
    };
    // A group's folder icon gets no frame, so a group is framed only while a mask is the target. A
    // sync point is framed only when its box is not the target.
    const bool framed = layer->isGroup() ? (layer->maskMode || regularTarget) : !(layer->isSyncPoint() && target == syncBox.get());
    // Green marks a selected row in a focused window. The target of any other row gets the grey
    // frame.
    if (framed)
        frameIcon(target, isSelected() && focused ? textures.stackGreen.get() : textures.stackGrey.get());
    // The icon that could be edited instead gets the unselected frame. A group offers its mask but
    // not its folder, and a sync point in mask mode offers nothing.
    const Control* other = nullptr;
    if (layer->isGroup())
        other = layer->maskMode ? nullptr : maskButton.get();
    else if (layer->maskMode)
        other = layer->isSyncPoint() ? nullptr : contentButton.get();
    else
        other = maskButton.get();
    if (other != target)
        frameIcon(other, textures.stackUnselected.get());
    if (layer->hasCarveGroupRegularMask() && parent && !parent->maskMode)
        frameIcon(regularMaskButton.get(), textures.stackUnselected.get());

    // The box around an open group reaches down to its chin.
    {
        const Chin* chin = ownChin();
        if (chin) {
            const float s = kRowLineShade;
            // Runs from the chin's lower edge to the top of this row, so the rows of the group's
            // contents lie inside it.
            const GUIRect box(b.getX0() + contentRect().getX0() - 3.0f, chin->getBounds().getY0(), b.getX1(), b.getY1());
            GUIDraw::outlineRect(box, 1.0f, s, s, s, 1.0f);
            const vec3 tag = Layer::getColor(layer->colorTag, true);
            const GUIRect inner(box.getX0() + 1.0f, box.getY0() + 1.0f, box.getX1() - 1.0f, box.getY1() - 1.0f);
            rowFillRect(GUIRect(inner.getX0(), inner.getY0(), inner.getX1(), inner.getY0() + 4.0f),
                        vec4(tag.x, tag.y, tag.z, 1.0f));
            // The left strip stops at this row's lower edge, because drawSelf has already filled
            // the row itself with the tag colour. It starts 4 up, where the bottom strip ends.
            rowFillRect(GUIRect(inner.getX0(), inner.getY0() + 4.0f, inner.getX0() + 4.0f, b.getY0()),
                        vec4(tag.x, tag.y, tag.z, 1.0f));
        }
    }
    drawDragHighlight();
}

}  // namespace qorv
