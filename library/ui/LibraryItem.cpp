/*
 * Draws and runs one tile of the library browser, as a thumbnail or as a list row, together with
 * its marker badge and drag image. A tile reads its state from the library node behind its entry
 * at each draw, so downloads and updates show without being passed on to it. Previews load through
 * the job queue: loadPreview starts a job and finalizePreview turns the finished one into a
 * texture. Clicks go to the window for selection and folders, and a double click downloads,
 * updates or loads the asset. A marker picked on the badge is stored in the node and then handed
 * on through callbacks.
 */
#include "library/ui/LibraryItem.h"

#include "core/JobQueue.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "app/KeyBind.h"
#include "gui/ContextMenu.h"
#include "gui/DoubleClick.h"
#include "gui/DragDrop.h"
#include "gui/Theme.h"
#include "image/texture/TextureResource.h"
#include "library/LibraryAssetJob.h"
#include "library/LibraryControls.h"
#include "library/LibraryHelper.h"
#include "library/ui/LibraryItemLabel.h"
#include "library/ui/LibraryItemWindow.h"
#include "library/ui/LibraryLoad.h"
#include "library/ui/LibraryWindow.h"
#include "rux/src/Mat.h"

#include <algorithm>
#include <cmath>

namespace qorv {

// Indexed by a node's filter value, where 0 means no marker. An empty place in the array makes the
// badge draw nothing.
std::array<SmartReference<GUITexture>, 8> FilterDisplay::sIcons;

namespace {

double tileApplicationClock() { return AppClock::Accumulation; }

// Tile images through the GUI texture cache (one lookup by name).
const GUITexture* tileImage(const char* name)
{
    return GUIDraw::createTexture(name, 0, 1).get();
}

// The rectangle is taken by value, so colouring it leaves the caller's unchanged. A null texture
// gives a plain coloured area, which drawSelf uses while a preview is missing.
void tileQuad(const GUITexture* texture, GUIRect rect, float r, float g, float b, float a)
{
    rect.setColor(r, g, b, a);
    GUIDraw::begin(texture);
    GUIDraw::rect(rect);
    GUIDraw::end();
}

// A nine-slice frame with the image's own size as the frame size (halved for "_2x").
void tileFrame(const GUITexture* texture, const GUIRect& rect)
{
    if (!texture)
        return;
    const float scale = texture->doubleResolution ? 0.5f : 1.0f;
    GUIDraw::begin(texture);
    GUIDraw::stretchedFrameRect(rect, float(texture->width) * scale, float(texture->height) * scale, true);
    GUIDraw::end();
}

void tilePrintCentered(const Font& font, float x, float y, const char* text)
{
    // A column-major translation, with x and y in elements 12 and 13. It moves the origin to the
    // text's position, and the pop below undoes it for whatever is drawn next.
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
    font.printCentered(text);
    rux::Mat::pop();
}

}  // namespace

// The clock is reached through a pointer so that it can be replaced; click timing in mouseUp reads
// it.
double (*LibraryItem::clockSeconds)() = &tileApplicationClock;

void FilterDisplay::drawSelf() const
{
    if (!node || node->filter >= sIcons.size() || !sIcons[node->filter])
        return;
    GUIDraw::setBlend(2);
    // Full strength under the pointer, half transparent otherwise.
    tileQuad(sIcons[node->filter].get(), getBounds(), 1.0f, 1.0f, 1.0f, hasMouseOver(true) ? 1.0f : 0.5f);
    GUIDraw::setBlend(1);
}

// The menu's items call back into this badge, so the menu must not outlive it.
FilterDisplay::~FilterDisplay() { closeWindow(); }

void FilterDisplay::mouseDown(MouseButton, float, float, const Input&)
{
    // Markers can be changed only on assets that are on disk and not waiting for a download.
    if (!node || !node->isLocal || node->isQueued || !getFrame())
        return;
    // A menu still open from an earlier press goes first, so a badge has one menu at most.
    closeWindow();
    popup = SmartReference<ContextMenu>(new ContextMenu());
    for (int i = 0; i < int(sIcons.size()); ++i) {
        // The menu is closed for good before the badge goes (closeWindow), so it may
        // point at the badge.
        ControlCallback choose;
        choose.action = [this, i] { pick(i); };
        const unsigned item = popup->addItem(i == 0 ? std::string("No Marker") : "Marker " + std::to_string(i), choose,
                                             KeyBind(), true, sIcons[size_t(i)]);
        // "No Marker" never shows a check mark, even when the node has no marker.
        popup->checkItem(int(item), node->filter != 0 && node->filter == uint32_t(i));
    }
    // Room for the icon, the check mark and the longest caption.
    popup->setPreferredWidth(std::ceil(getFont().getStringWidth("No Marker")) + 64.0f);
    // Above the badge, its left edge a little left of the badge's.
    popup->open(-7.0f, getBounds().getHeight() + 5.0f, this);
}

// Stores the marker before the callback runs, so whoever is told about it already finds the new
// value in the node. A null node skips the store but not the callback.
void FilterDisplay::pick(int marker)
{
    // The window may drop this tile while it applies the marker.
    SmartReference<FilterDisplay> keep(this);
    if (node)
        node->filter = uint32_t(marker);
    setMouseOver(false);
    // The menu closes itself on a choice (it is still running this item): forget it.
    popup = SmartReference<ContextMenu>();
    if (callback)
        callback(marker);
}

// Emptying the menu first leaves no item that could still call pick. Calling this without an open
// menu does nothing.
void FilterDisplay::closeWindow()
{
    if (popup) {
        // A menu closes on its second call; its frame goes now, with its items.
        popup->clearItems();
        popup->close();
        if (popup->isOpen())
            popup->close();
    }
    popup = SmartReference<ContextMenu>();
}

DragImage::DragImage(const SmartReference<GUITexture>& image) : texture(image)
{
    setBounds(GUIRect(0.0f, 0.0f, 96.0f, 96.0f));
}

void DragImage::drawSelf() const
{
    if (texture)
        tileQuad(texture.get(), GUIRect(0.0f, 0.0f, 96.0f, 96.0f), 1.0f, 1.0f, 1.0f, 1.0f);
}

LibraryItem::LibraryItem(LibraryEntry* e, LibraryWindow* w) : window(w), entry(e)
{
    // A size index outside the table falls back to the default, as it does again in tileSize,
    // which looks the size up in kItemSizes.
    const uint64_t applied = w ? w->getAppliedItemSize() : sDefaultItemSize;
    sizeIndex = applied < sItemSizeCount ? applied : sDefaultItemSize;
    Library::Node* node = getNode();
    // Folders and entries without a node get no badge, so filterDisplay has to be tested before
    // each use.
    if (node && node->type != Library::AssetType::Folder) {
        SmartReference<FilterDisplay> marker(new FilterDisplay(node));
        marker->setTooltip("library_filter_selection", false);
        // filterCallback is looked up when a marker is picked, so it may be set after the tile is
        // built.
        marker->callback = [this](int number) {
            if (filterCallback)
                filterCallback(number);
        };
        filterDisplay = marker.get();
        add(marker);
    }
    SmartReference<LibraryItemLabel> name(new LibraryItemLabel(node ? node->name : std::string(), sizeIndex));
    label = name.get();
    add(name);
}

// A preview job may still be queued or running, so the tile waits for it before letting go;
// destroying a tile can therefore block for a moment.
LibraryItem::~LibraryItem()
{
    if (previewJob)
        JobQueue::Main.wait(previewJob.get());
}

// Works out a tile's size from the pane width less a margin of 6. Size 0 is the list layout: a
// pane of 350 leaves 344, which holds two columns of 172, and each row becomes 168 + floor((344 -
// 340 - 2) / 2) = 169 wide. The other sizes are thumbnails, stretched to use up the width left
// over, within limits.
void LibraryItem::tileSize(float paneWidth, uint64_t size, size_t tileCount, float& width, float& height)
{
    const float room = paneWidth - 6.0f;
    if (size >= sItemSizeCount)
        size = sDefaultItemSize;
    if (size == 0) {
        // Below one column's width the row takes the whole pane.
        const float columns = std::floor(room / 172.0f);
        width = columns < 1.0f ? std::max(room, 1.0f)
                               : 168.0f + std::floor((room - 170.0f * columns - 2.0f * (columns - 1.0f)) / columns);
        height = kRowHeight;
        return;
    }
    const float s = kItemSizes[size];
    const float columns = std::floor(room / (s + 2.0f));
    // Too few tiles to fill one row: they grow by a fixed 11 percent and are not spread over the
    // pane.
    if (columns > float(tileCount)) {
        width = std::floor(1.11f * s);
    } else if (columns < 1.0f) {
        width = s + 0.33f * s;
    } else {
        // With s = 100 and 550 of room there are five columns, and the spare width is floor((550 -
        // 500 - 8) / 5 - 2) = 6, so tiles are 106 wide. The cap at 1.33 s matters with few
        // columns: a room of 190 would give 188 and is held to 133.
        const float spare = std::floor((room - columns * s - 2.0f * (columns - 1.0f)) / columns - 2.0f);
        width = s + spare > 1.33f * s ? s + 0.33f * s : s + spare;
    }
    height = width + kLabelHeight;
}

void LibraryItem::resetBounds()
{
    // Without a window the pane width stays 0, and tileSize still returns a positive size for it.
    float paneWidth = 0.0f;
    if (window && window->getItemWindow())
        paneWidth = window->getItemWindow()->getBounds().getWidth();
    const size_t shown = window ? window->getItems().size() : 0;
    float d = 0.0f, h = 0.0f;
    tileSize(paneWidth, sizeIndex, shown, d, h);
    setBounds(GUIRect(0.0f, 0.0f, d, h));
    if (filterDisplay)
        filterDisplay->setBounds(isThumbnail() ? GUIRect(d - 18.0f, 38.0f, d - 2.0f, 54.0f)
                                               : GUIRect(d - 20.0f, 2.0f, d - 5.0f, 16.0f));
    getFont().setWrapWidth(d - 4.0f);
    if (label)
        label->setBounds(isThumbnail() ? GUIRect(0.0f, 0.0f, d, kLabelHeight) : GUIRect(22.0f, 0.0f, d - 22.0f, kRowHeight));
}

// Returns whether a preview is there or on its way. The test for an image, a job or an earlier
// failure lets repeated calls queue the file once.
bool LibraryItem::loadPreview()
{
    const Library::Node* node = getNode();
    if (!node)
        return false;
    if (node->type == Library::AssetType::Folder) {
        preview = GUIDraw::createTexture("browserfolder.tga", 0, 1);
        return bool(preview);
    }
    if (!preview && !previewJob && !previewFailed) {
        previewJob = Library::loadPreview(node);
        if (previewJob && previewJob->resource) {
            // Already loaded (an earlier tile of the node): the job carries the texture.
            preview = GUIDraw::wrapTexture(previewJob->resource);
            previewJob = SmartReference<TextureLoadJob>();
        } else if (previewJob) {
            // A job of the same file that another tile started is already queued.
            JobQueue::Main.submit(previewJob);
        }
    }
    return preview || previewJob;
}

// Meant to be called again until the image is there: without a job it starts one, with an
// unfinished job it returns at once, and with a finished one it makes the texture.
void LibraryItem::finalizePreview()
{
    if (previewJob) {
        if (!previewJob->hint())
            return;
        JobQueue::Main.wait(previewJob.get());
        SmartReference<TextureResource> texture = TextureResource::createFromJob(previewJob.get());
        preview = GUIDraw::wrapTexture(texture);
        // Remembering the failure keeps loadPreview from queueing the same unreadable file over
        // and over.
        previewFailed = !preview;
        previewJob = SmartReference<TextureLoadJob>();
        return;
    }
    loadPreview();
}

void LibraryItem::closeFilterDisplay()
{
    if (filterDisplay)
        filterDisplay->closeWindow();
}

// Sets the marker from outside the badge and saves the node. It does not run the badge's callback,
// so a handler of that callback can use it without starting a loop.
void LibraryItem::setFilter(int marker)
{
    Library::Node* node = getNode();
    if (!filterDisplay || !node)
        return;
    node->filter = uint32_t(marker);
    filterDisplay->setMouseOver(false);
    if (window)
        window->saveNode(node);
}

bool LibraryItem::hovered() const { return hasMouseOver(true); }

bool LibraryItem::focused() const { return window && window->hasFocus(true); }

void LibraryItem::animateSelf()
{
    // Moves the zoom part of the remaining way towards 0.2 under the pointer and back towards 0
    // elsewhere. The factor is at most 0.2, so the zoom never overshoots.
    const float k = 0.2f * std::exp(-6.0f * AppClock::Step);
    if (hovered())
        hoverZoom += k * (0.2f - hoverZoom);
    else
        hoverZoom -= k * hoverZoom;
    const Library::Node* node = getNode();
    if (!label || !node)
        return;
    label->selected = window && window->selected(this);
    if (isThumbnail()) {
        label->inset = 0.0f;
        return;
    }
    // In a row the progress text takes the label's place while the asset is queued.
    label->setHidden(node->isQueued);
    // The same condition makes drawSelf put a download or update icon beside the badge, and the
    // inset goes with that icon.
    label->inset = (!node->isLocal || node->isOutdated) ? -22.0f : 0.0f;
}

// Paints from back to front: label strip or row background, preview, status icon, progress, then
// the frame over all of them. Y grows upwards, so B is the bottom edge and T the top.
void LibraryItem::drawSelf() const
{
    const Library::Node* node = getNode();
    if (!node)
        return;
    const GUIRect& b = getBounds();
    const float L = b.getX0(), R = b.getX1(), B = b.getY0(), T = b.getY1();
    const float w = R - L, h = T - B;
    const bool isSelected = window && window->selected(this);
    const bool isHovered = hovered();
    const bool isFocused = focused();
    const bool isAsset = node->type != Library::AssetType::Folder;

    if (isThumbnail()) {
        const char* strip = isSelected ? "materiallabelselected.tga"
                                       : (isHovered ? "materiallabelhover.tga" : "materiallabel.tga");
        // The strip fills what the square preview leaves free: height less width, which tileSize
        // makes kLabelHeight.
        if (const GUITexture* t = tileImage(strip))
            tileQuad(t, GUIRect(L, B, R, B + (h - w)), 1.0f, 1.0f, 1.0f, 1.0f);
    } else {
        const char* row = isSelected ? (isFocused ? "materiallabelselectedsmall.tga" : "libraryhighlightemptysmall.tga")
                                     : (isHovered ? "materiallabelhoversmall.tga" : "materiallabelsmall.tga");
        tileFrame(tileImage(row), b);
    }

    GUIRect square = isThumbnail() ? GUIRect(L, T - w, R, T) : GUIRect(L, B, L + h, T);
    if (preview) {
        const float t = hoverZoom;
        // Zooms by trimming the texture's edges while the square keeps its size. At the full 0.2,
        // the part from 0.1 to 0.9 is shown.
        if (t > 0.0f)
            square.setTexCoord(0.5f * t, 0.5f * t, 1.0f - 0.5f * t, 1.0f - 0.5f * t);
        tileQuad(preview.get(), square, 1.0f, 1.0f, 1.0f, 1.0f);
    } else {
        tileQuad(nullptr, square, 0.0f, 0.0f, 0.0f, 0.3f);
    }

    if (!node->isQueued && isAsset && (!node->isLocal || node->isOutdated)) {
        // An asset that is not on disk shows the download icon even if it is also marked outdated.
        const bool update = node->isLocal && node->isOutdated;
        const vec4& fontColor = getFont().getColor();
        if (isThumbnail()) {
            // A tile 100 wide gets an icon of 40; from a width of 160 on, it stays at 64. The
            // centre below is that of the preview square, not of the whole tile.
            const float half = std::min(std::floor(w / 2.5f) / 2.0f, 32.0f);
            const float cx = L + w / 2.0f, cy = B + (h + kLabelHeight) / 2.0f;
            const bool lit = isSelected || isHovered;
            GUIDraw::setBlend(2);
            if (const GUITexture* t = tileImage(update ? "browserupdate.tga" : "browsercloud.tga"))
                tileQuad(t, GUIRect(cx - half, cy - half, cx + half, cy + half), lit ? 1.0f : fontColor.x,
                         lit ? 1.0f : fontColor.y, lit ? 1.0f : fontColor.z, lit ? 0.9f : 0.75f);
            GUIDraw::setBlend(1);
        } else {
            // The icon sits to the left of the badge. With a badge 15 wide it spans R - 39 to R -
            // 23, which ends 3 short of the badge.
            const float m = filterDisplay ? filterDisplay->getBounds().getWidth() : 0.0f;
            const bool lit = isSelected || isHovered;
            if (const GUITexture* t = tileImage(update ? "browserfilterupdate.tga" : "browserfilterdownload.tga"))
                tileQuad(t, GUIRect(R - m - 24.0f, B + 1.0f, R - m - 8.0f, B + 16.0f), lit ? 1.0f : fontColor.x,
                         lit ? 1.0f : fontColor.y, lit ? 1.0f : fontColor.z, 1.0f);
        }
    }

    if (node->isQueued) {
        GUIDraw::setBlend(0);
        if (const GUITexture* t = tileImage("browserprogressbg.tga"))
            tileQuad(t, GUIRect(L, T - 18.0f, R, T), 1.0f, 1.0f, 1.0f, 1.0f);
        // No bytes yet means the asset is still waiting its turn: the band then has no bar and
        // reads "Queued".
        if (node->bytesReceived != 0)
            if (const GUITexture* t = tileImage("browserprogressbar.tga"))
                tileQuad(t, GUIRect(L, T - 18.0f, L + w * LibraryProgressBar::fillFraction(*node), T), 1.0f, 1.0f, 1.0f, 1.0f);
        GUIDraw::setBlend(1);
        // A copy, so that the colour and the smaller size set below stay out of the tile's own
        // font.
        Font font = getFont();
        font.setColor(1.0f, 1.0f, 1.0f, 1.0f);
        const char* text = node->bytesReceived != 0 ? "Downloading" : "Queued";
        float y = T - 17.0f;
        if (node->bytesReceived != 0 && font.getStringWidth(text) > w) {
            font.setSize(font.getSize() - 2.0f);
            y += 1.0f;
        }
        tilePrintCentered(font, L + 2.0f, y, text);
    }

    // Only thumbnails show selection in the frame; a selected row already shows it in its
    // background.
    const char* frame = (isThumbnail() && isSelected)
                            ? (isFocused ? "materialhighlight.tga" : "materialhighlightempty.tga")
                            : "materialunselected.tga";
    tileFrame(tileImage(frame), b);
}

// Records the modifier keys as they change; mouseUp uses these for range and multiple selection.
void LibraryItem::globalInputKey(const Input& input)
{
    commandDown = input.keys[Input::Ctrl].down || input.keys[Input::Cmd].down;
    shiftDown = input.keys[Input::Shift].down;
}

void LibraryItem::mouseDown(MouseButton button, float, float, const Input&)
{
    // A right click on a tile that is already selected leaves the selection alone, so a group of
    // tiles is not reduced to one.
    if (button == Input::RMB && window && !window->selected(this))
        window->select(this, false);
}

void LibraryItem::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    if (button != Input::LMB || !window)
        return;
    // The point arrives in the tile's own space while the bounds are in the parent's. A release
    // outside the tile, after the pointer was moved away, does not count as a click.
    makeParentSpace(x, y);
    const GUIRect& b = getBounds();
    if (x < b.getX0() || x > b.getX1() || y < b.getY0() || y > b.getY1())
        return;
    Library::Node* node = getNode();
    if (!node)
        return;
    // The window rebuilds its tiles when it opens a folder or loads: keep this one.
    SmartReference<LibraryItem> keep(this);
    if (node->type == Library::AssetType::Folder) {
        window->openFolder(entry.get());
        return;
    }
    // Shift is tested before Ctrl or Cmd, so holding both selects a range. Clicks with a modifier
    // return before the timing below and never become half of a double click.
    if (shiftDown) {
        window->selectRange(this);
        return;
    }
    window->select(this, commandDown);
    if (commandDown)
        return;
    const double now = clockSeconds();
    // The release ends the click; the press it ends is the click's time.
    const DoubleClickPress press{input.mouse.pressSeconds[Input::LMB], now};
    // A last click time of 0 means that there was no earlier click to pair with.
    if (lastClickTime > 0.0 &&
        isDoubleClick({lastClickEventTime, lastClickTime}, press, kDoubleClickSeconds)) {
        Library* library = window->getLibrary();
        // An asset missing from disk is downloaded, an outdated one is updated, and one that is
        // present and current is loaded.
        if (!node->isLocal) {
            if (library)
                library->download(node, Library::AssetJob::Contents, {});
        } else if (node->isOutdated) {
            if (library)
                library->updateLocalAsset(node);
        } else {
            LibraryLoad::load(node);
        }
        // The clock is read again because the action above may have taken a while.
        lastClickTime = clockSeconds();
        lastClickEventTime = press.eventSeconds;
        return;
    }
    lastClickTime = now;
    lastClickEventTime = press.eventSeconds;
}

// Dragging works for one local asset at a time: with two or more tiles selected no tile can be
// dragged.
bool LibraryItem::isDraggable(float, float) const
{
    const Library::Node* node = getNode();
    return window && window->getSelection().size() <= 1 && node && node->isLocal &&
           node->type != Library::AssetType::Folder;
}

// Checks the asset when the drag asks for its payload and returns null where it cannot be used: no
// node, broken contents, or a required build above this one. An equal build is accepted.
SmartReference<DragPayload> LibraryItem::getDragPayload(float, float)
{
    Library::Node* node = getNode();
    if (!node)
        return {};
    if (!node->verifyContents()) {
        // A broken local copy goes, so that the asset can be downloaded again.
        Library::remove(node, Library::AssetJob::Contents);
        return {};
    }
    if (node->requiredClient > LibraryLoad::kProgramBuild) {
        Log::error("Cannot import asset \"%s\", requires program version %i (current build is %i)", node->name.c_str(),
                   node->requiredClient, LibraryLoad::kProgramBuild);
        return {};
    }
    // The type has to be settled before it is copied into the payload below.
    if (node->type == Library::AssetType::Unknown)
        LibraryHelper::findUnknownType(node);
    SmartReference<DragPayloadLibrary> payload(new DragPayloadLibrary());
    payload->nodeKind = int32_t(node->type);
    LibraryHelper::getLoadPath(node, payload->path);
    // The preview may not have loaded yet; DragImage then draws nothing and the drag still works.
    payload->dragImage = SmartReference<Control>(new DragImage(preview));
    return SmartReference<DragPayload>(payload.get());
}

}  // namespace qorv
