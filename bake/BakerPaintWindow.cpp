#include "bake/BakerPaintWindow.h"

#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "image/Image.h"
#include "rux/src/TextureDesc.h"
#include "scene/Editor.h"
#include "scene/History.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// The first channel of a texel as 0..1 (16-bit or 8-bit channels).
float bakerPaintRead(const Image& image, uint32_t x, uint32_t y) {
    const uint8_t* texel = image.getData() + (uint64_t)y * image.getRowSize() + (uint64_t)x * image.getPixelSize();
    if (image.getFormat() == ImageFormat::R16) {
        uint16_t value = 0;
        std::memcpy(&value, texel, 2);
        return value / 65535.0f;
    }
    return texel[0] / 255.0f;
}

void bakerPaintWrite(Image& image, uint32_t x, uint32_t y, float value) {
    uint8_t* texel = image.getData() + (uint64_t)y * image.getRowSize() + (uint64_t)x * image.getPixelSize();
    value = std::clamp(value, 0.0f, 1.0f);
    if (image.getFormat() == ImageFormat::R16) {
        const uint16_t stored = (uint16_t)std::lround(value * 65535.0f);
        std::memcpy(texel, &stored, 2);
        return;
    }
    texel[0] = (uint8_t)std::lround(value * 255.0f);
}

}  // namespace

// ---- Canvas ----

void BakerPaintSurface::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const {
    width = 512.0f;
    height = 512.0f;
    stretchX = stretchY = true;
}

void BakerPaintSurface::toUV(float x, float y, float& u, float& v) const {
    const GUIRect& bounds = getBounds();
    u = bounds.getWidth() > 0.0f ? x / bounds.getWidth() : 0.0f;
    v = bounds.getHeight() > 0.0f ? y / bounds.getHeight() : 0.0f;
}

void BakerPaintSurface::drawSelf() const {
    BakerPaintWindowTarget* target = const_cast<BakerPaintWindow&>(mWindow).currentTarget();
    if (!target || !target->texture)
        return;
    SmartReference<GUITexture> shown = GUIDraw::wrapTexture(target->texture);
    if (!shown)
        return;
    GUIDraw::begin(shown.get(), mWindow.grayscale ? GUIDraw::FillGray : GUIDraw::FillStandard);
    GUIDraw::rect(getBounds());
    GUIDraw::end();
}

void BakerPaintSurface::mouseDown(MouseButton button, float x, float y, const Input& input) {
    if (button != Input::LMB)
        return;
    makeLocalSpace(x, y);
    float u = 0.0f, v = 0.0f;
    toUV(x, y, u, v);
    mPicked = input.isAltModDown(true);
    if (mPicked)
        mWindow.colorPick(u, v);
    else
        mWindow.paint(u, v, BakerPaintWindow::Normal, -1);
    mLastU = u;
    mLastV = v;
}

void BakerPaintSurface::mouseDrag(MouseButton button, float x, float y, float, float, const Input&) {
    if (button != Input::LMB || mPicked)
        return;
    makeLocalSpace(x, y);
    float u = 0.0f, v = 0.0f;
    toUV(x, y, u, v);
    // Dabs a quarter of the brush apart along the drag, so a fast stroke stays whole.
    const float spacing = std::max(mWindow.brushSize * 0.25f, 1.0f / 4096.0f);
    const float distance = std::hypot(u - mLastU, v - mLastV);
    const int steps = std::clamp((int)std::ceil(distance / spacing), 1, 4096);
    for (int i = 1; i <= steps; ++i) {
        const float t = (float)i / (float)steps;
        mWindow.paint(mLastU + (u - mLastU) * t, mLastV + (v - mLastV) * t, BakerPaintWindow::Normal, -1);
    }
    mLastU = u;
    mLastV = v;
}

void BakerPaintSurface::mouseUp(MouseButton button, float, float, const Input&) {
    if (button != Input::LMB)
        return;
    // Every stroke is kept, whatever the modifiers at its release; only a pick paints nothing.
    if (!mPicked) {
        mWindow.flush();
        History::setUndoHint("Editing Baker Map");
    }
    mPicked = false;
}

void BakerPaintSurface::mouseMove(float x, float y, float, float, const Input&) {
    makeLocalSpace(x, y);
    float u = 0.0f, v = 0.0f;
    toUV(x, y, u, v);
    mWindow.setBrushPos(u, v);
}

void BakerPaintSurface::setMouseOver(bool over) {
    Control::setMouseOver(over);
    if (!over)
        mWindow.clearBrushPos();
}

// ---- Window ----

BakerPaintWindow::BakerPaintWindow() : AutoWindow(kWindowId) {
    setText("Painter");
    setMinimumWidth(526.0f);
    setMinimumHeight(610.0f);
    setDefaultWidth(526.0f);
    setDefaultHeight(610.0f);
    mCanvas = SmartReference<BakerPaintSurface>(new BakerPaintSurface(*this));
}

BakerPaintWindowTarget* BakerPaintWindow::currentTarget() {
    return selectedTarget < targets.size() ? &targets[selectedTarget] : nullptr;
}

void BakerPaintWindow::setTarget(const std::vector<BakerPaintWindowTarget>& list) {
    targets = list;
    selectedTarget = 0;
    grayscale = true;
    placePanel();
}

void BakerPaintWindow::selectTarget(size_t index) {
    if (index < targets.size())
        selectedTarget = index;
}

void BakerPaintWindow::setTargetName(const std::string& name) { setText(name.c_str()); }

void BakerPaintWindow::setClearColor(float r, float g, float b, float a) {
    clearColor[0] = r;
    clearColor[1] = g;
    clearColor[2] = b;
    clearColor[3] = a;
}

void BakerPaintWindow::setColor(float r, float g, float b) {
    brushColor[0] = r;
    brushColor[1] = grayscale ? r : g;
    brushColor[2] = grayscale ? r : b;
}

void BakerPaintWindow::paint(float u, float v, uint32_t mode, int index) {
    History::setUndoHint("Editing Baker Map");
    BakerPaintWindowTarget* target = index < 0 ? currentTarget()
                                     : (size_t)index < targets.size() ? &targets[(size_t)index]
                                                                      : nullptr;
    if (!target || !target->image || !target->image->image || !std::isfinite(u) || !std::isfinite(v))
        return;
    Image& image = *target->image->image;
    const float width = (float)image.getWidth(), height = (float)image.getHeight();
    const float value = mode == Inverse ? 1.0f - brushColor[0] : mode == Erase ? clearColor[0] : brushColor[0];
    const float alpha = brushFlow * brushFlow;
    const float radius = std::max(brushSize * width, 0.5f);
    const float cx = u * width, cy = v * height;
    const int x0 = std::max(0, (int)std::floor(cx - radius)), x1 = std::min((int)width - 1, (int)std::ceil(cx + radius));
    const int y0 = std::max(0, (int)std::floor(cy - radius)), y1 = std::min((int)height - 1, (int)std::ceil(cy + radius));
    // Full strength inside the sharp core, falling off to nothing at the rim.
    const float soft = std::max(1.0f - brushSharpness, 1e-3f);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float dx = (float)x + 0.5f - cx, dy = (float)y + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy) / radius;
            if (d >= 1.0f)
                continue;
            const float weight = std::clamp((1.0f - d) / soft, 0.0f, 1.0f) * alpha;
            const float old = bakerPaintRead(image, (uint32_t)x, (uint32_t)y);
            bakerPaintWrite(image, (uint32_t)x, (uint32_t)y, old + (value - old) * weight);
        }
}

void BakerPaintWindow::flush() {
    for (BakerPaintWindowTarget& target : targets) {
        if (!target.image || !target.image->image)
            continue;
        rux::TextureDesc desc;
        desc.mipLevels = 1;
        if (SmartReference<TextureResource> texture =
                TextureResource::create(desc, target.image->image, 0, target.tile.toUDIMIndex()))
            target.texture = texture;
    }
    if (changeCallback)
        changeCallback();
}

void BakerPaintWindow::clearCanvas() {
    for (BakerPaintWindowTarget& target : targets) {
        if (!target.image || !target.image->image)
            continue;
        Image& image = *target.image->image;
        for (uint32_t y = 0; y < image.getHeight(); ++y)
            for (uint32_t x = 0; x < image.getWidth(); ++x)
                bakerPaintWrite(image, x, y, clearColor[0]);
    }
    flush();
}

void BakerPaintWindow::colorPick(float u, float v) {
    BakerPaintWindowTarget* target = currentTarget();
    if (!target || !target->image || !target->image->image || !std::isfinite(u) || !std::isfinite(v))
        return;
    const Image& image = *target->image->image;
    const uint32_t x = (uint32_t)std::clamp(u * (float)image.getWidth(), 0.0f, (float)image.getWidth() - 1.0f);
    const uint32_t y = (uint32_t)std::clamp(v * (float)image.getHeight(), 0.0f, (float)image.getHeight() - 1.0f);
    const float value = bakerPaintRead(image, x, y);
    setColor(value, value, value);
}

void BakerPaintWindow::setBrushPos(float u, float v) {
    if (!brushTracker)
        return;
    brushTracker[0] = u;
    brushTracker[1] = v;
    brushTracker[2] = brushSize;
    brushTracker[3] = brushSharpness;
}

void BakerPaintWindow::clearBrushPos() {
    if (brushTracker)
        std::fill(brushTracker, brushTracker + 4, 0.0f);
}

void BakerPaintWindow::onHide() {
    clearBrushPos();
    brushTracker = nullptr;
}

void BakerPaintWindow::releaseTargetsAndClose() {
    clearBrushPos();
    targets.clear();
    selectedTarget = 0;
    changeCallback = nullptr;
    brushTracker = nullptr;
    clearElements();
    if (Editor::Main)
        Editor::Main->hideWindow(kWindowId);
}

void BakerPaintWindow::placePanel() {
    clearElements();
    if (targets.size() > 1) {
        auto* list = emplaceElement<ListBox>(tileMode == 2 ? "UDIM" : "Texture Set");
        for (const BakerPaintWindowTarget& target : targets)
            list->addItem(target.name.c_str());
        list->trackLambda<int>([this] { return (int)selectedTarget; }, [this](int v) {
            if (v >= 0)
                selectTarget((size_t)v);
        });
        addReturn();
    }
    auto* value = emplaceElement<Slider>("Value");
    value->setRange(0.0f, 1.0f);
    value->trackLambda<float>([this] { return brushColor[0]; }, [this](float v) { setColor(v, v, v); });
    value->setTooltip("painter_brushvalue", false);
    auto* clear = emplaceElement<Button>("Clear...");
    clear->setTooltip("painter_clear", false);
    clear->callback = [this] { clearCanvas(); };
    addReturn();
    auto* size = emplaceElement<Slider>("Size");
    size->setRange(0.0f, 0.125f);
    size->trackLambda<float>([this] { return brushSize; },
                             [this](float v) { brushSize = std::clamp(v, 1.0f / 512.0f, 0.125f); });
    size->setTooltip("painter_brushsize", false);
    auto* flow = emplaceElement<Slider>("Flow");
    flow->trackLambda<float>([this] { return brushFlow; }, [this](float v) { brushFlow = std::clamp(v, 0.0f, 1.0f); });
    flow->setTooltip("painter_brushflow", false);
    auto* sharpness = emplaceElement<Slider>("Sharpness");
    sharpness->trackLambda<float>([this] { return brushSharpness; },
                                  [this](float v) { brushSharpness = std::clamp(v, 0.0f, 1.0f); });
    sharpness->setTooltip("painter_brushsharpness", false);
    addReturn();
    addElement(SmartReference<Control>(mCanvas.get()));
    arrangeElements();
}

}  // namespace qorv
