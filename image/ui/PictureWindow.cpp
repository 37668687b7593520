#include "image/ui/PictureWindow.h"

#include "core/FileSystem.h"
#include "gui/ListBox.h"
#include "image/ui/TextureBox.h"
#include "gui/Slider.h"
#include "gui/Text.h"

#include <cstdio>

namespace qorv {

PictureWindow::PictureWindow(ControlCallback close) : closeCallback(std::move(close))
{
    canvas = new CanvasInputSurface();
    canvas->setStretchable(true, true);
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

void PictureWindow::onHide()
{
    closeCallback(this);
}

}  // namespace qorv
