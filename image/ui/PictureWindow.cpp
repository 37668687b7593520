#include "image/ui/PictureWindow.h"

#include "core/FileSystem.h"
#include "gui/Buttons.h"
#include "gui/ListBox.h"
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
        channelBoxes[i]->trackValue(channelEnabled[i]);
        addElement(SmartReference<Control>(channelBoxes[i].get()));
    }
    addStretchSpace();
    resetViewButton = new Button("Reset View");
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
        const InputSurfaceRecord local = canvas->getLocalInputParams();
        canvas->pan(-local.dx, -local.dy);
    };
    addElement(SmartReference<Control>(canvas.get()));
    addReturn(1);
    tileControl = new ListBox("Tile");
    tileControl->setHidden(true);
    addElement(SmartReference<Control>(tileControl.get()));
    mipBiasSlider = new Slider("Mip Bias Preview");
    mipBiasSlider->setRange(-4.0f, 4.0f);
    mipBiasSlider->trackValue(mipBias);
    mipBiasSlider->setHidden(true);
    addElement(SmartReference<Control>(mipBiasSlider.get()));
    addReturn(1);
    detailsText = new Text("");
    addElement(SmartReference<Control>(detailsText.get()));
    tileControl->selectCallback = [this]() { refreshCanvas(); };
}

PictureWindow::~PictureWindow() = default;

void PictureWindow::open(TextureRef* reference, const char* title)
{
    resetStorage();
    mWatchedTexture = reference;
    setText(title ? title : "");
    updateTileDropdown(nullptr, false, false);
    refreshCanvas();
}

void PictureWindow::open(SetRef* reference, const char* title, bool tileDisplay, bool keepSelectedTile)
{
    UDIMTile kept = getSelectedTile();
    resetStorage();
    mWatchedSet = reference;
    setText(title ? title : "");
    updateTileDropdown(reference ? reference->get() : nullptr, tileDisplay, keepSelectedTile);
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
    mShown = texture;
    setText(title ? title : "");
    updateTileDropdown(nullptr, false, false);
    refreshCanvas();
}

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
    if (!watchesSet(reference))
        return;
    updateTileDropdown(reference->get(), on, true);
}

void PictureWindow::updateDetails(const TextureResource* texture)
{
    if (!texture) {
        mDetails.clear();
    } else {
        const rux::TextureDesc& d = texture->getDesc();
        char line[160];
        std::snprintf(line, sizeof line, "%u x %u, %u mip level(s)", unsigned(d.width), unsigned(d.height),
                      unsigned(d.mipLevels));
        const char* name = texture->getName();
        mDetails = name[0] ? FileSystem::removeDirectory(name) + ", " + line : std::string(line);
    }
    if (detailsText)
        detailsText->setText(mDetails.c_str());
}

void PictureWindow::updateTileDropdown(const TextureResourceSet* set, bool showTiles, bool keepSelectedTile)
{
    int selected = keepSelectedTile ? tileControl->getSelectedItem() : -1;
    tileControl->clearItems();
    mTiles.clear();
    if (set)
        for (const TextureRef& entry : set->getEntries())
            if (entry && entry->getTile() != 0) {
                mTiles.push_back(entry->getTile());
                tileControl->addItem(std::to_string(entry->getTile()).c_str());
            }
    if (!mTiles.empty())
        tileControl->selectItem(selected >= 0 && size_t(selected) < mTiles.size() ? selected : 0, false);
    tileControl->setHidden(!showTiles || mTiles.empty());
}

UDIMTile PictureWindow::getSelectedTile() const
{
    int i = tileControl ? tileControl->getSelectedItem() : -1;
    UDIMTile tile;
    if (i >= 0 && size_t(i) < mTiles.size()) {
        uint32_t index = mTiles[size_t(i)] - 1001u;
        tile.u = int32_t(index % 10u);
        tile.v = int32_t(index / 10u);
    }
    return tile;
}

PictureWindow::TextureRef PictureWindow::getTexture() const
{
    if (pictureProvider) {
        TextureRef provided;
        pictureProvider(provided, getSelectedTile());
        if (provided)
            return provided;
    }
    if (mWatchedTexture)
        return *mWatchedTexture;
    if (mWatchedSet) {
        const TextureResourceSet* set = mWatchedSet->get();
        if (!set)
            return nullptr;
        if (!tileControl->getHidden())
            if (TextureResource* t = set->at(getSelectedTile()))
                return TextureRef(t);
        return TextureRef(set->firstValidOrDefault(nullptr));
    }
    return mShown;
}

void PictureWindow::refreshCanvas()
{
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
        if (t && (!shown || shown->firstValidOrDefault(nullptr) != t.get())) {
            canvas->setTexture(t);
            updateDetails(t.get());
        }
    }
    for (int i = 0; i < 3; ++i)
        canvas->channelColor[i] = channelEnabled[i] ? 1.0f : 0.0f;
    canvas->channelColor[3] = 1.0f;
    canvas->blendTextures = channelEnabled[3];
}

void PictureWindow::onHide()
{
    closeCallback(this);
}

}  // namespace qorv
