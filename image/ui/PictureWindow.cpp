/*
 * A preview window that shows one picture and lets the user pan it, switch channels, pick a tile
 * and drop in an image file. The picture comes from a provider, a watched texture slot, a watched
 * set or a texture held here. Each open clears these sources, sets its own and rebuilds the tile
 * list; getTexture then ranks the sources, and refreshCanvas sends the result to the canvas and
 * the details. animateSelf polls the watched slots and applies the channel boxes on each tick.
 */
#include "image/ui/PictureWindow.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "gui/Buttons.h"
#include "gui/DragPayloadFiles.h"
#include "gui/ListBox.h"
#include "image/codecs/ImageLoader.h"
#include "image/ui/TextureBox.h"
#include "gui/Slider.h"
#include "gui/Text.h"

#include <cstdio>

namespace qorv {

PictureWindow::PictureWindow(ControlCallback close) : closeCallback(std::move(close))
{
    static const char* const kChannelNames[4] = {"Red ", "Green ", "Blue ", "Alpha "};
    for (int i = 0; i < 4; ++i) {
        channelBoxes[i] = new CheckBox(kChannelNames[i]);
        // The box writes the flag directly; animateSelf reads it on the next tick, so no callback
        // is needed.
        channelBoxes[i]->trackValue(channelEnabled[i]);
        addElement(SmartReference<Control>(channelBoxes[i].get()));
    }
    addStretchSpace();
    resetViewButton = new Button("Reset View");
    // The canvas does not exist yet at this point; the lambda reaches it through this when the
    // button is pressed.
    resetViewButton->callback = [this]() { canvas->frameAll(); };
    addElement(SmartReference<Control>(resetViewButton.get()));
    addReturn(1);
    canvas = new CanvasInputSurface();
    canvas->setStretchable(true, true);
    canvas->setShowTileText(false);
    canvas->setShowTileBorder(false);
    // A plain left drag pans the picture.
    canvas->onMouseDrag = [this](MouseButton button, float, float, float, float, const Input&) {
        if (button != MouseButton::LMB)
            return;
        // The movement is read in the canvas's own coordinates, not from the callback's unnamed
        // arguments.
        const InputSurfaceRecord local = canvas->getLocalInputParams();
        canvas->pan(-local.dx, -local.dy);
    };
    addElement(SmartReference<Control>(canvas.get()));
    addReturn(1);
    tileControl = new ListBox("Tile");
    tileControl->setHidden(true);
    addElement(SmartReference<Control>(tileControl.get()));
    mipBiasSlider = new Slider("Mip Bias Preview");
    set2DSlider();
    mipBiasSlider->setHidden(true);
    addElement(SmartReference<Control>(mipBiasSlider.get()));
    addReturn(1);
    detailsText = new Text("");
    detailsText->setColor(vec4(0.3f, 0.3f, 0.3f, 1.0f));
    addElement(SmartReference<Control>(detailsText.get()));
    // Connected last, when every control that refreshCanvas touches has been made.
    tileControl->selectCallback = [this]() { refreshCanvas(); };
}

PictureWindow::~PictureWindow() = default;

void PictureWindow::open(TextureRef* reference, const char* title)
{
    resetStorage();
    // Only the slot's address is kept, and animateSelf reads it on each tick, so the slot must
    // outlive this window's use of it.
    mWatchedTexture = reference;
    setText(title ? title : "Texture Preview");
    updateTileDropdown(nullptr, false, false);
    refreshCanvas();
}

void PictureWindow::open(SetRef* reference, const char* title, bool tileDisplay, bool keepSelectedTile)
{
    // Read before updateTileDropdown rebuilds mTiles, which translates the list row into a tile.
    UDIMTile kept = getSelectedTile();
    resetStorage();
    mWatchedSet = reference;
    setText(title ? title : "Texture Preview");
    updateTileDropdown(reference ? reference->get() : nullptr, tileDisplay, keepSelectedTile);
    // updateTileDropdown keeps the row number, but in another set the same row may be another
    // tile. So the old tile is looked up by its number, u = 2, v = 1 being 1001 + 2 + 10 = 1013.
    // If the new set lacks it, the row already chosen stays.
    if (keepSelectedTile && tileDisplay && reference && *reference) {
        uint32_t tile = 1001u + uint32_t(kept.u) + 10u * uint32_t(kept.v);
        for (size_t i = 0; i < mTiles.size(); ++i)
            if (mTiles[i] == tile)
                tileControl->selectItem(int(i), false);
    }
    refreshCanvas();
}

void PictureWindow::open(const TextureRef& texture, const char* title)
{
    resetStorage();
    // This source is held by reference count, so the caller may let go of the texture.
    mShown = texture;
    setText(title ? title : "Texture Preview");
    updateTileDropdown(nullptr, false, false);
    refreshCanvas();
}

// Clears every source, because getTexture ranks them and one left over could hide the new one. A
// provider is cleared as well, so it has to be set after open. The refresh then runs with no
// source, which empties the canvas and the details.
void PictureWindow::resetStorage()
{
    mWatchedTexture = nullptr;
    mWatchedSet = nullptr;
    mShown = nullptr;
    pictureProvider = nullptr;
    refreshCanvas();
}

void PictureWindow::setSetDisplayEnabledIf(SetRef* reference, bool on)
{
    // Ignored unless this window watches that very set, so an owner can call it without knowing
    // what is shown.
    if (!watchesSet(reference))
        return;
    updateTileDropdown(reference->get(), on, true);
}

std::string PictureWindow::detailLine(const char* name, const rux::TextureDesc& desc)
{
    char line[160];
    std::snprintf(line, sizeof line, ":  %u x %u / %u bpp / %.1f MB", unsigned(desc.width), unsigned(desc.height),
                  unsigned(rux::TextureDesc::getPixelFormatBitSize(desc.format)),
                  double(desc.getMemorySize()) / 1048576.0);
    return FileSystem::removeDirectory(name ? name : "") + line;
}

void PictureWindow::updateDetails(const TextureResource* texture)
{
    if (!texture) {
        mDetails.clear();
        set2DSlider();
        mipBiasSlider->setHidden(true);
    } else {
        const rux::TextureDesc& d = texture->getDesc();
        // One slider serves both kinds of texture: depth for a volume, mip bias for the rest.
        d.type == rux::TEXTURE_3D ? set3DSlider() : set2DSlider();
        mipBiasSlider->setHidden(false);
        mDetails = detailLine(texture->getName(), d);
    }
    if (detailsText)
        detailsText->setText(mDetails.c_str());
}

void PictureWindow::set2DSlider()
{
    mipBiasSlider->setText("Mip Bias Preview");
    mipBiasSlider->setRange(0.0f, 9.0f);
    // Label, range and tracked value change together, or the slider would write one setting on the
    // scale of the other.
    mipBiasSlider->trackValue(mipBias);
}

void PictureWindow::set3DSlider()
{
    mipBiasSlider->setText("Z Coordinate");
    mipBiasSlider->setRange(0.0f, 1.0f);
    // This value belongs to GUIDraw and not to the window, so moving the slider changes it for
    // whatever else reads it.
    mipBiasSlider->trackValue(*GUIDraw::getZCoordinateSetting());
}

void PictureWindow::updateTileDropdown(const TextureResourceSet* set, bool showTiles, bool keepSelectedTile)
{
    // Read before clearItems removes the rows.
    int selected = keepSelectedTile ? tileControl->getSelectedItem() : -1;
    tileControl->clearItems();
    mTiles.clear();
    if (set)
        for (const TextureRef& entry : set->getEntries())
            if (entry && entry->getTile() != 0) {
                // Both lists grow together, so row i of the control is mTiles[i]; empty entries
                // and those with tile 0 get no row.
                mTiles.push_back(entry->getTile());
                tileControl->addItem(std::to_string(entry->getTile()).c_str());
            }
    // A kept row past the end of the new list falls back to the first one.
    if (!mTiles.empty())
        tileControl->selectItem(selected >= 0 && size_t(selected) < mTiles.size() ? selected : 0, false);
    tileControl->setHidden(!showTiles || mTiles.empty());
}

UDIMTile PictureWindow::getSelectedTile() const
{
    int i = tileControl ? tileControl->getSelectedItem() : -1;
    UDIMTile tile;
    if (i >= 0 && size_t(i) < mTiles.size()) {
        // Tiles run ten to a row from 1001, so 1013 gives 12, which is u = 2, v = 1.
        uint32_t index = mTiles[size_t(i)] - 1001u;
        tile.u = int32_t(index % 10u);
        tile.v = int32_t(index / 10u);
    }
    return tile;
}

PictureWindow::TextureRef PictureWindow::getTexture() const
{
    // The provider comes first; if it supplies nothing, the other sources are tried.
    if (pictureProvider) {
        TextureRef provided;
        pictureProvider(provided, getSelectedTile());
        if (provided)
            return provided;
    }
    // A watched slot is returned even when it is empty, without falling through to the sources
    // below.
    if (mWatchedTexture)
        return *mWatchedTexture;
    if (mWatchedSet) {
        const TextureResourceSet* set = mWatchedSet->get();
        if (!set)
            return nullptr;
        // The selected tile counts only while the list is visible. With the list hidden, or the
        // tile not in the set, the first valid texture is shown.
        if (!tileControl->getHidden())
            if (TextureResource* t = set->at(getSelectedTile()))
                return TextureRef(t);
        return TextureRef(set->firstValidOrDefault(nullptr));
    }
    return mShown;
}

void PictureWindow::refreshCanvas()
{
    // Fetched once and used for both, so a provider builds one picture per refresh and the details
    // match it.
    TextureRef t = getTexture();
    canvas->setTexture(t);
    updateDetails(t.get());
}

void PictureWindow::animateSelf()
{
    AutoWindow::animateSelf();
    // A watched slot may have been replaced by its owner since the last tick (a picture
    // provider is asked only when the tile changes: it may build the picture).
    if (!pictureProvider && (mWatchedTexture || mWatchedSet)) {
        TextureRef t = getTexture();
        SmartReference<TextureResourceSet> shown = canvas->getDisplayTextures();
        // Updates only when the texture differs from the one on the canvas. An emptied slot gives
        // null and leaves the last picture up.
        if (t && (!shown || shown->firstValidOrDefault(nullptr) != t.get())) {
            canvas->setTexture(t);
            updateDetails(t.get());
        }
    }
    for (int i = 0; i < 3; ++i)
        canvas->channelColor[i] = channelEnabled[i] ? 1.0f : 0.0f;
    // The alpha box does not mask a channel: alpha stays at 1 and the box switches blending
    // instead.
    canvas->channelColor[3] = 1.0f;
    canvas->blendTextures = channelEnabled[3];
}

bool PictureWindow::dragHover(float, float, const SmartReference<DragPayload>& payload)
{
    const auto* files = dynamic_cast<const DragPayloadFiles*>(payload.get());
    // Only the first file is looked at, which is also the one dragDropped opens.
    return files && !files->paths.empty() && FileType::fileIsOfType(files->paths.front().c_str(), FileType::IMAGE_ALL);
}

bool PictureWindow::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    // The check also proves the payload's type and that it has a path, which the static_cast and
    // front() below rely on.
    if (!dragHover(x, y, payload))
        return false;
    // The drop is taken even when the file cannot be read: the reader has said why in
    // the log, and the picture shown stays.
    const std::string path = static_cast<const DragPayloadFiles*>(payload.get())->paths.front();
    if (SmartReference<Image> image = ImageLoader::readFile(path.c_str(), true))
        if (TextureRef texture = TextureResource::create(rux::TextureDesc(), image, 0, 1001))
            open(texture, path.c_str());
    return true;
}

void PictureWindow::onHide()
{
    // Called on each hide with no test for an empty callback, so the constructor should be given a
    // real one.
    closeCallback(this);
}

}  // namespace qorv
