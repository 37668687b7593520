/*
 * Keeps the paint window's targets, brush settings and controls in step. A destination configures
 * the window, then setTarget makes each texture drawable, makeCurrent binds one as the device
 * output, and placePanel builds controls that read and write the members through lambdas. Canvas
 * strokes go through canvasPaint3D, which turns a UV point into a surface point and hands the
 * sphere to paint3D for the targets whose material fits. The brush is mirrored into a four-float
 * tracker owned by someone else. onHide releases the targets, the device outputs and the tracker,
 * while the brush settings stay for the next use.
 */
#include "bake/BakerPaintWindow.h"

#include "app/Input.h"
#include "app/WindowSystem.h"
#include "bake/BakerPaintDevice.h"
#include "bake/BakerPaintMeshes.h"
#include "bake/VPGuideBaker.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "image/Image.h"
#include "rux/src/TextureDesc.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Walks the tree depth first, a parent before its children. The start object itself is not tested,
// and a null material accepts every sub-mesh.
void bakerPaintCollect(const SceneObject& start, bool skipCages, const Material* material,
                       std::vector<SubMeshSceneObject*>& out) {
    for (const SmartReference<SceneObject>& child : start.children) {
        // Skipping a cage here also skips everything below it, since the recursion is never
        // reached.
        if (!child || (skipCages && child->getType() == BakerDestinationCageSceneObject::kType))
            continue;
        if (child->getType() == SubMeshSceneObject::kType) {
            auto* sub = static_cast<SubMeshSceneObject*>(child.get());
            if (!material || sub->getMaterial() == material)
                out.push_back(sub);
        }
        // Sub-meshes are descended into as well, including those whose material did not match.
        bakerPaintCollect(*child, skipCages, material, out);
    }
}

// One-channel formats show grey and paint one value.
bool bakerPaintIsGrey(uint8_t format) {
    return format == ImageFormat::R8 || format == ImageFormat::R16 || format == ImageFormat::R_FLOAT16 ||
           format == ImageFormat::R_FLOAT32;
}

}  // namespace

// The result holds plain pointers that own nothing, so use it while the scene tree still keeps the
// objects alive.
std::vector<SubMeshSceneObject*> bakerPaintSubMeshes(const SceneObject& root, bool skipCages,
                                                     const Material* material) {
    std::vector<SubMeshSceneObject*> out;
    bakerPaintCollect(root, skipCages, material, out);
    return out;
}

BakerPaintWindow::BakerPaintWindow() : AutoWindow(kWindowId), mDevice(std::make_unique<Device>()) {
    setText("Painter");
    setMinimumWidth(526.0f);
    setMinimumHeight(610.0f);
    setDefaultWidth(526.0f);
    setDefaultHeight(610.0f);
    // The canvas is made once and keeps a reference to this window; placePanel puts the same
    // object back on every rebuild, so its zoom and overlay id survive.
    mCanvas = SmartReference<BakerPaintSurface>(new BakerPaintSurface(*this));
}

BakerPaintWindow::~BakerPaintWindow() { History::setUndoHint("Close Baker Map Editor"); }

uint32_t BakerPaintWindow::strokeMode(const Input& input, bool inverse) {
    // The eraser end is tested first, so it wins over the inverse key.
    if (input.stylus.type == 2)
        return Erase;
    return inverse ? Inverse : Normal;
}

float BakerPaintWindow::strokePressure(const Input& input) {
    if (input.stylus.type == 0)
        return 1.0f;
    // The finite test is needed because std::clamp hands a NaN straight back. NaN and infinities
    // give full pressure, while 1.5 is clamped to 1 and -0.2 to 0.
    return std::isfinite(input.stylus.pressure) ? std::clamp(input.stylus.pressure, 0.0f, 1.0f) : 1.0f;
}

// Null when the list is empty, as index 0 is then already out of range. The pointer goes into the
// vector, so do not keep it across setTarget or onHide.
BakerPaintWindowTarget* BakerPaintWindow::currentTarget() {
    return selectedTarget < targets.size() ? &targets[selectedTarget] : nullptr;
}

TextureResource* BakerPaintWindow::getTarget() {
    BakerPaintWindowTarget* target = currentTarget();
    return target ? target->texture.get() : nullptr;
}

BakerPaintImageRef* BakerPaintWindow::getTargetImage() {
    BakerPaintWindowTarget* target = currentTarget();
    return target ? target->image.get() : nullptr;
}

// Works on a copy of the list: the references are shared with the caller, but a texture created
// here for an entry that had none appears only in the window's own targets.
void BakerPaintWindow::setTarget(const std::vector<BakerPaintWindowTarget>& list) {
    targets = list;
    // Painting draws into the textures: each must be a render target, made from its image
    // where it is not (in place, so whoever shares the texture sees the painting).
    for (BakerPaintWindowTarget& target : targets) {
        // Without pixels there is nothing to build a texture from, so the entry keeps whatever
        // texture it came with.
        if (!target.image || !target.image->image)
            continue;
        if (target.texture && target.texture->getTexture().getDesc().renderTarget)
            continue;
        rux::TextureDesc desc;
        desc.mipLevels = 1;
        desc.renderTarget = true;
        if (!target.texture)
            target.texture = TextureResource::create(desc, target.image->image, TextureFlags::MipOneLevel,
                                                     target.tile.toUDIMIndex());
        else if (!target.texture->load(desc, target.image->image, TextureFlags::MipOneLevel, target.tile.toUDIMIndex()))
            Log::error("The bake mask \"%s\" cannot be painted: its texture cannot be drawn into", target.name.c_str());
    }
    selectedTarget = 0;
    // The first target decides for the whole list, and this is the place where grey mode can be
    // switched off again; makeCurrent only switches it on.
    grayscale = !targets.empty() && targets[0].texture &&
                bakerPaintIsGrey(targets[0].texture->getTexture().getDesc().format);
    // Runs before placePanel, which picks its controls by the grey flag. With an empty list the
    // call just drops the old output.
    makeCurrent(0);
    placePanel();
}

void BakerPaintWindow::makeCurrent(size_t index) {
    // Dropped before any early return, so a bad index or a target without a texture never leaves
    // the device drawing into the previous one.
    mDevice->mainOutput.reset();
    if (index >= targets.size())
        return;
    selectedTarget = index;
    BakerPaintWindowTarget& target = targets[index];
    if (!target.texture)
        return;
    const rux::TextureDesc& desc = target.texture->getTexture().getDesc();
    mDevice->mainOutput = Device::outputOn(target.texture->getTexture());
    if (bakerPaintIsGrey(desc.format))
        grayscale = true;
    // A mismatch is only reported; the size shown in the panel is then taken from the texture, not
    // the image.
    if (target.image && target.image->image &&
        (target.image->image->getWidth() != desc.width || target.image->image->getHeight() != desc.height ||
         target.image->image->getFormat() != desc.format))
        Log::warning("size/format mismatch between target texture and image in PainterWindow");
    outputWidth = desc.width;
    outputHeight = desc.height;
    mCanvas->resetView();
}

// The range check comes first because makeCurrent would drop the current output even for an index
// it rejects.
void BakerPaintWindow::selectTarget(size_t index) {
    if (index < targets.size())
        makeCurrent(index);
}

void BakerPaintWindow::setTargetName(const std::string& name) { setText(name.c_str()); }

// Stores the id instead of a reference, so the window does not keep the object alive; getUVOverlay
// looks it up in the main scene on each call. Id 0 stands for no overlay.
void BakerPaintWindow::setUVOverlay(const SceneObject* object) { mCanvas->uvOverlayID = object ? object->id : 0; }

SceneObject* BakerPaintWindow::getUVOverlay() const {
    if (!mCanvas->uvOverlayID || !Editor::Main || !Editor::Main->getScene())
        return nullptr;
    return Editor::Main->getScene()->findObjectByID(mCanvas->uvOverlayID);
}

void BakerPaintWindow::setClearColor(float r, float g, float b, float a) {
    clearColor[0] = r;
    clearColor[1] = g;
    clearColor[2] = b;
    clearColor[3] = a;
}

// In grey mode the first value fills all three channels: (0.7, 0.2, 0.1) is stored as (0.7, 0.7,
// 0.7). Switching to grey does not rewrite a colour that is already set.
void BakerPaintWindow::setColor(float r, float g, float b) {
    brushColor[0] = r;
    brushColor[1] = grayscale ? r : g;
    brushColor[2] = grayscale ? r : b;
}

// The power makes the angle grow more slowly than the size: 0.015625 gives about 4.9 degrees and
// 0.125 about 21. The cap of 90 is met at size 1, far above what the keys and the slider allow.
float BakerPaintWindow::getSprayAngle() const { return std::min(90.0f * std::pow(brushSize, 0.7f), 90.0f); }

// The result tells whether the point met a mesh, not whether a target was painted: it is true even
// if no target has that mesh's material.
bool BakerPaintWindow::canvasPaint3D(float u, float v, float pressure, uint32_t mode) {
    vec3 position;
    float radius = 1.0f;
    SubMeshSceneObject* hit = nullptr;
    if (!mCanvas->uvCast(tileMode, u, v, position, radius, &hit) || !hit)
        return false;
    // Published before the painting, so the guide baker's shared brush position and radius change
    // on every hit, but stay as they were on a miss.
    VPGuideBaker::BrushPos = position;
    VPGuideBaker::BrushRadius = radius;
    const Material* material = hit->getMaterial();
    for (size_t i = 0; i < targets.size(); ++i) {
        // A target without a material accepts a hit on any mesh.
        if (targets[i].material && targets[i].material.get() != material)
            continue;
        if (tileMode == 0) {
            paint3D(position, radius, pressure, mode, targets[i].material ? (int)i : -1);
        } else if (tileMode == 2) {
            paint3D(position, radius, pressure, mode, targets[i].tile);
        } else if (tileMode == 1) {
            for (size_t j = 0; j < targets.size(); ++j)
                paint3D(position, radius, pressure, mode, (int)j);
        }
    }
    return true;
}

void BakerPaintWindow::askClear() {
    if (WindowSystem::dialogBox(WindowSystem::DIALOG_OK_CANCEL, "Are you sure you wish to clear the canvas?",
                                "Clear Canvas") != WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
        return;
    clearCanvas();
}

// Keeps the pointer without owning it, so the four floats must outlive the link, which ends at
// onHide or the next call here. The position is left alone until setBrushPos.
void BakerPaintWindow::setBrushTracker(float* tracker) {
    brushTracker = tracker;
    if (!tracker)
        return;
    tracker[2] = brushSize;
    tracker[3] = brushSharpness;
}

void BakerPaintWindow::setBrushPos(float u, float v) {
    if (!brushTracker)
        return;
    brushTracker[0] = u;
    brushTracker[1] = v;
    // Size and sharpness are written again each time because clearBrushPos zeroes all four values.
    brushTracker[2] = brushSize;
    brushTracker[3] = brushSharpness;
}

void BakerPaintWindow::clearBrushPos() {
    if (brushTracker)
        std::fill(brushTracker, brushTracker + 4, 0.0f);
}

void BakerPaintWindow::onHide() {
    // Must come before the tracker is forgotten below, or the display would keep showing a brush.
    // Nothing is flushed here, so strokes reach the images only through an earlier flush.
    clearBrushPos();
    targets.clear();
    selectedTarget = 0;
    mDevice->mainOutput.reset();
    mDevice->scratchOutput.reset();
    mDevice->scratchTexture.destroy();
    mCanvas->uvOverlayID = 0;
    brushTracker = nullptr;
    changeCallback = nullptr;
}

void BakerPaintWindow::releaseTargetsAndClose() {
    // Called directly so that the targets are released even without an editor. Running it a second
    // time does no harm, as everything is already empty by then.
    onHide();
    clearElements();
    if (Editor::Main)
        Editor::Main->hideWindow(kWindowId);
}

void BakerPaintWindow::globalInputKey(const Input& input) {
    AutoWindow::globalInputKey(input);
    const bool left = input.keys[Input::LeftBracket].pressed, right = input.keys[Input::RightBracket].pressed;
    // With Control the bracket keys are read by state, not as text, and the branch returns, so
    // neither size nor flow can change. If both brackets are down, the right one wins.
    if (input.isControlModDown(true)) {
        if (!left && !right)
            return;
        brushSharpness = std::clamp(brushSharpness + (right ? 0.1f : -0.1f), 0.0f, 1.0f);
        if (brushTracker)
            brushTracker[3] = brushSharpness;
        return;
    }
    for (const char* c = input.text; *c; ++c) {
        if (*c == '[' || *c == ']') {
            // The two factors as stored: a step down and back up is not quite the size again.
            brushSize = std::clamp(brushSize * (*c == '[' ? 0.70710856f : 1.41421f), 1.0f / 512.0f, 0.125f);
            if (brushTracker)
                brushTracker[2] = brushSize;
        } else if (*c >= '0' && *c <= '9') {
            // Digits run from 0.1 for "0" over 0.5 for "4" to 1.0 for "9", so a key cannot set the
            // flow to zero, though the slider can.
            brushFlow = 0.1f * (float)(*c - '0') + 0.1f;
        }
    }
}

// Values refresh through the getters, but the set of controls is fixed when built: the target
// list, its title and the Value slider depend on the targets, tile mode and grey flag. Setting the
// tile mode does not rebuild the panel, so set it before setTarget.
void BakerPaintWindow::placePanel() {
    clearElements();
    emplaceElement<Text>("Size:");
    auto* width = emplaceElement<TextBox>();
    width->trackLambda<int>([this] { return (int)outputWidth; }, [this](int v) {
        // Clamped while still signed: a typed -5 becomes 1, where a direct cast would wrap to a
        // huge width.
        outputWidth = (uint32_t)std::clamp(v, 1, 16384);
        changeResolution();
    });
    width->setTooltip("baker_output_width", false);
    emplaceElement<Text>("x");
    auto* height = emplaceElement<TextBox>();
    height->trackLambda<int>([this] { return (int)outputHeight; }, [this](int v) {
        outputHeight = (uint32_t)std::clamp(v, 1, 16384);
        changeResolution();
    });
    height->setTooltip("baker_output_height", false);
    auto* step = emplaceElement<Spinner>("");
    step->setIncrement(1.0f);
    step->setDrag(0.04f, true);
    step->trackLambda<float>([this] { return (float)resolutionStep; },
                             [this](float v) { stepResolution((int)std::lround(v)); });
    addStretchSpace();
    if (targets.size() > 1) {
        auto* list = emplaceElement<ListBox>(tileMode == 2 ? "UDIM" : "Texture Set");
        for (const BakerPaintWindowTarget& target : targets)
            list->addItem(target.name.c_str());
        list->trackLambda<int>([this] { return (int)selectedTarget; }, [this](int v) {
            if (v >= 0)
                selectTarget((size_t)v);
        });
    }
    addReturn();
    auto* color = emplaceElement<ColorPicker>(" ");
    color->setGrayscale(grayscale);
    // Edits pass through setColor, so the grey rule holds for the picker too.
    color->trackLambda([this](float* rgb) { std::copy(brushColor, brushColor + 3, rgb); },
                       [this](const float* rgb) { setColor(rgb[0], rgb[1], rgb[2]); });
    color->setTooltip("painter_brushcolor", false);
    if (grayscale) {
        auto* value = emplaceElement<Slider>("Value");
        value->setRange(0.0f, 1.0f);
        value->trackLambda<float>([this] { return brushColor[0]; }, [this](float v) { setColor(v, v, v); });
        value->setTooltip("painter_brushvalue", false);
    }
    auto* clear = emplaceElement<Button>("Clear...");
    clear->setTooltip("painter_clear", false);
    clear->callback = [this] { askClear(); };
    addStretchSpace();
    auto* brush = emplaceElement<ListBox>("Viewport Brush");
    // The order of the items is their meaning: the list index is stored as viewportPaintMode, 0
    // for UV dabs and 1 for the sphere.
    brush->addItem("UV Paint");
    brush->addItem("3D Paint");
    brush->trackLambda<int>([this] { return viewportPaintMode; },
                            [this](int v) { viewportPaintMode = std::clamp(v, 0, 1); });
    brush->setTooltip("painter_viewportbrush", false);
    addReturn();
    auto* size = emplaceElement<Slider>("Size");
    size->setRange(0.0f, 0.125f);
    size->setLogScale(1.5f);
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
    // Added last, below the controls. The window's own reference keeps the canvas alive when
    // clearElements empties the panel.
    addElement(SmartReference<Control>(mCanvas.get()));
    arrangeElements();
}

}  // namespace qorv
