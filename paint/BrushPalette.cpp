#include "paint/BrushPalette.h"

#include "gui/GUIDraw.h"
#include "gui/ScrollBox.h"
#include "gui/Slider.h"
#include "paint/BrushEditor.h"
#include "scene/Editor.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Kept across palettes, as the slider shows it.
float sBrushPaletteTileSize = 1.0f;
constexpr float kBrushPaletteMaxTileSize = 3.0f;
constexpr float kBrushPaletteTileAspect = 1.33f;

const BrushEditor* brushPaletteEditor()
{
    return Editor::Main ? Editor::Main->getWindow<BrushEditor>(BrushEditor::kWindowId) : nullptr;
}

}  // namespace

BrushPresetItem::BrushPresetItem(const Brush& b) : brush(b)
{
    setText(brush.name.c_str());
}

BrushPresetItem::~BrushPresetItem() = default;

void BrushPresetItem::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = getBounds().getWidth();
    height = getBounds().getHeight();
    stretchX = stretchY = false;
}

void BrushPresetItem::drawSelf() const
{
    const bool selected = owner && owner->getSelectedItem() == this;
    const GUIRect& b = getBounds();
    GUIDraw::begin(nullptr);
    GUIRect back = b;
    back.setColor(0.02f, 0.02f, 0.02f, 1.0f);
    GUIDraw::rect(back);
    const float grey = selected ? 0.3f : 0.1f;
    GUIRect title(b.getX0(), b.getY1() - 17.0f, b.getX1(), b.getY1());
    title.setColor(grey, grey, grey, 1.0f);
    GUIDraw::rect(title);
    if (selected) {
        for (float y : {b.getY0(), b.getY1() - 2.0f}) {
            GUIRect bar(b.getX0(), y, b.getX1(), y + 2.0f);
            bar.setColor(0.2f, 1.0f, 0.3f, 1.0f);
            GUIDraw::rect(bar);
        }
    }
    GUIDraw::end();
    Button::drawSelf();
}

BrushPalette::BrushPalette()
{
    mToolBar = new AutoWindow();
    mToolBar->setPadding(0.0f, 0.0f, 2.0f, 0.0f);
    add(SmartReference<Control>(mToolBar.get()));
    mScroll = new ScrollBox();
    mContents = new AutoWindow();
    mScroll->setContainedControl(SmartReference<Control>(mContents.get()));
    add(SmartReference<Control>(mScroll.get()));
    placeToolBar();
    setTileSize(sBrushPaletteTileSize);
}

BrushPalette::~BrushPalette() = default;

void BrushPalette::placeToolBar()
{
    const auto button = [this](const char* icon, Function<void()> action) {
        auto* b = mToolBar->emplaceElement<Button>();
        b->setIcon(GUIDraw::createIcon(icon).get());
        if (action)
            b->callback = action;
    };
    button("materialnew.tga", [this]() {
        if (const BrushEditor* editor = brushPaletteEditor(); editor && getSelectedItem())
            newBrush(editor->brush());
    });
    button("materialduplicate.tga", [this]() {
        if (const BrushPresetItem* selected = getSelectedItem()) {
            Brush copy = selected->brush;
            copy.name += " Copy";
            newBrush(copy);
        }
    });
    button("delete.tga", [this]() { deleteSelectedBrush(); });
    button("materialapply.tga", [this]() {
        if (const BrushEditor* editor = brushPaletteEditor(); editor && getSelectedItem())
            cloneBrushToSelectedBrush(editor->brush());
    });
    button("materialimport.tga", nullptr);
    button("materialexport.tga", nullptr);
    auto* slider = mToolBar->emplaceElement<Slider>("- / +");
    slider->setRange(0.0f, kBrushPaletteMaxTileSize);
    slider->trackLambda<float>([]() { return sBrushPaletteTileSize; }, [this](float v) { setTileSize(v); });
    mToolBar->arrangeElements();
}

void BrushPalette::setTileSize(float value)
{
    if (!std::isfinite(value))
        return;
    sBrushPaletteTileSize = std::clamp(value, 0.0f, kBrushPaletteMaxTileSize);
    mColumns = int(std::floor(kBrushPaletteMaxTileSize - sBrushPaletteTileSize + 0.001f)) + 2;
    layoutBrushes();
}

void BrushPalette::addBrush(const Brush& brush)
{
    SmartReference<BrushPresetItem> tile(new BrushPresetItem(brush));
    tile->owner = this;
    BrushPresetItem* raw = tile.get();
    tile->callback = [this, raw]() { setSelectedItem(raw); };
    mItems.push_back(tile);
    layoutBrushes();
}

void BrushPalette::newBrush(const Brush& brush)
{
    const int at = mSelected >= 0 ? mSelected + 1 : 0;
    addBrush(brush);
    moveBrush(int(mItems.size()) - 1, at);
    mSelected = -1;
    setSelectedItem(mItems[size_t(at)].get());
}

void BrushPalette::moveBrush(int from, int to)
{
    const int count = int(mItems.size());
    if (from < 0 || from >= count || to < 0 || to >= count)
        return;
    SmartReference<BrushPresetItem> tile = mItems[size_t(from)];
    BrushPresetItem* selected = getSelectedItem();
    mItems.erase(mItems.begin() + from);
    mItems.insert(mItems.begin() + to, tile);
    // The selection follows its tile.
    mSelected = -1;
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].get() == selected)
            mSelected = int(i);
    layoutBrushes();
}

void BrushPalette::deleteSelectedBrush()
{
    if (mSelected >= 0 && mSelected < int(mItems.size())) {
        mItems.erase(mItems.begin() + mSelected);
        layoutBrushes();
    }
    mSelected = -1;
}

void BrushPalette::cloneBrushToSelectedBrush(const Brush& brush)
{
    if (BrushPresetItem* selected = getSelectedItem()) {
        selected->brush = brush;
        selected->setText(brush.name.c_str());
    }
}

void BrushPalette::setSelectedItem(BrushPresetItem* item)
{
    if (item && item == getSelectedItem())
        return;
    const auto found = std::find_if(mItems.begin(), mItems.end(),
                                    [item](const SmartReference<BrushPresetItem>& tile) { return tile.get() == item; });
    if (!item || found == mItems.end()) {
        mSelected = -1;
        return;
    }
    mSelected = int(found - mItems.begin());
    onSelect(item);
}

BrushPresetItem* BrushPalette::getSelectedItem() const
{
    return mSelected >= 0 && mSelected < int(mItems.size()) ? mItems[size_t(mSelected)].get() : nullptr;
}

void BrushPalette::layoutBrushes()
{
    mContents->clearElements();
    const float padding = 6.0f, gap = 4.0f;
    mContents->setPadding(padding, padding, gap, gap);
    const float width = std::max(0.0f, (mContents->getBounds().getWidth() - float(mColumns - 1) * gap - 2.0f * padding) /
                                           float(mColumns));
    for (size_t i = 0; i < mItems.size(); ++i) {
        if (i > 0 && i % size_t(mColumns) == 0)
            mContents->addReturn();
        mItems[i]->setBounds(GUIRect::fromXYWH(0.0f, 0.0f, width, kBrushPaletteTileAspect * width));
        mContents->addElement(SmartReference<Control>(mItems[i].get()));
    }
    mContents->arrangeElements();
    float w = 0.0f, h = 0.0f;
    bool sx = false, sy = false;
    mContents->getDesiredSize(w, h, sx, sy);
    GUIRect r = mContents->getBounds();
    r.setHeight(h);
    mContents->setBounds(r);
    mContents->arrangeElements();
    mScroll->checkResize();
}

void BrushPalette::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    const float W = rect.getWidth(), H = rect.getHeight();
    mToolBar->setBounds(GUIRect(3.0f, H - 27.0f, W - 3.0f, H - 3.0f));
    mScroll->setBounds(GUIRect(3.0f, 3.0f, W - 3.0f, std::max(3.0f, H - 30.0f)));
    layoutBrushes();
}

}  // namespace qorv
