// The 2D canvas's view of the selected project: pan, zoom, the UV mapping, the channel
// shown and the input records (the drawing is LayerPainterSurfaceDraw.cpp).
#include "texproject/LayerPainterSurface.h"

#include "gui/GUIRect.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "image/texture/SparseImage.h"
#include "texproject/LayerUtil.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/PaintingTile.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Holds the canvas view as a pan in points and a zoom factor, and derives the canvas rectangle
// from them, the surface's size and the selected project's tile layout on each request, so no
// cached geometry can go stale. The mappings between points and UV, the input records and the
// framing all go through that rectangle. Mouse events are recorded first, then may change the
// view, and then go on to the base class. Code that changes the view by mouse, wheel or framing
// fires onViewChanged itself, because setPan and setZoom do not.
constexpr float kMinZoom = 0.01f, kMaxZoom = 1000.0f;

// The sub-meshes the selected project paints: those wearing its linked materials, then
// those its stored links name (a project read from a file, before its links are
// gathered again). Only the stored ones were listed before, so a project linked in this
// session showed no wireframe and picked nothing on the canvas.
std::vector<SubMeshSceneObject*> projectMeshes()
{
    std::vector<SubMeshSceneObject*> meshes;
    LayerProject* project = LayerProject::selected;
    if (!project)
        return meshes;
    meshes = LinkedMeshes::getPaintableMeshes(*project);
    // The stored links are object ids that only a scene can resolve; without an editor or a scene
    // the list ends with the linked materials' meshes.
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return meshes;
    for (uint64_t id : project->meshObjectIds)
        if (SceneObject* object = scene->findObjectByID(id); object && object->getType() == SubMeshSceneObject::kType) {
            auto* sub = static_cast<SubMeshSceneObject*>(object);
            // A mesh can be reached both by its material and by its stored id; the search keeps it
            // from being listed twice.
            if (std::find(meshes.begin(), meshes.end(), sub) == meshes.end())
                meshes.push_back(sub);
        }
    return meshes;
}

CanvasKeyState keyState(const Input& input)
{
    CanvasKeyState state;
    state.held[CanvasKeyState::Left] = input.mouse.left.down;
    state.held[CanvasKeyState::Middle] = input.mouse.middle.down;
    state.held[CanvasKeyState::Right] = input.mouse.right.down;
    state.held[CanvasKeyState::Shift] = input.isShiftModDown(true);
    state.held[CanvasKeyState::Control] = input.isControlModDown(true);
    state.held[CanvasKeyState::Alt] = input.isAltModDown(true);
    state.held[CanvasKeyState::Meta] = input.isMetaModDown(true);
    state.held[CanvasKeyState::Space] = input.keys[Input::Space].down;
    // Bit m stands for modifier index m, so index 2 alone gives 4.
    for (uint32_t m = 0; m < Input::kModifierCount; ++m)
        if (input.isModifierDown(m, true))
            state.modifiers |= 1u << m;
    return state;
}

}  // namespace

// The display key starts at the same value getDisplayTextures puts back when no project is
// selected.
LayerPainterSurface::LayerPainterSurface() : mDisplayKey(LayerUtil::kEmptyKey)
{
    // The project is looked up when the list is asked for, not here, so the default list follows
    // later changes of selection.
    meshList = [] { return projectMeshes(); };
}

// Defined here because the header only forward-declares the types its smart pointers hold, and
// destroying a unique_ptr needs the complete type.
LayerPainterSurface::~LayerPainterSurface() = default;

void LayerPainterSurface::setPan(float x, float y)
{
    // Both values are taken or neither, so one bad coordinate leaves the old pan whole.
    if (std::isfinite(x) && std::isfinite(y)) {
        mView.panX = x;
        mView.panY = y;
    }
}

void LayerPainterSurface::setZoom(float zoom)
{
    // Clamping alone would let a NaN through; an infinite zoom is ignored too, not brought to the
    // limit.
    if (std::isfinite(zoom))
        mView.zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
}

// Fits the canvas by its aspect, then scales and shifts it. On an 800 x 600 surface, two square
// tiles side by side give ratio 2: width min(800, 1200) = 800, height 400, y0 = 100. At zoom 2 it
// is 1600 x 800 from (-400, -100).
CanvasRect LayerPainterSurface::getCanvasRect() const
{
    CanvasRect rect;
    getCanvasUVBounds(rect.minU, rect.minV, rect.maxU, rect.maxV);
    const float w = getBounds().getWidth(), h = getBounds().getHeight();
    const float ratio = getCanvasAspect() * (rect.maxU - rect.minU) / (rect.maxV - rect.minV);
    // The floor of one point before zooming keeps the rectangle from collapsing on a surface
    // without size; the mappings divide by its width and height.
    const float width = std::max(std::min(w, h * ratio), 1.0f) * mView.zoom;
    const float height = width / ratio;
    rect.x0 = 0.5f * (w - width) + mView.panX;
    rect.y0 = 0.5f * (h - height) + mView.panY;
    rect.x1 = rect.x0 + width;
    rect.y1 = rect.y0 + height;
    return rect;
}

void LayerPainterSurface::getCanvasUVBounds(float& minU, float& minV, float& maxU, float& maxV) const
{
    minU = minV = 0.0f;
    maxU = maxV = 1.0f;
    const LayerProject* project = LayerProject::selected;
    if (!project || project->getPaintingTiles().empty())
        return;
    // The extremes start inverted so that the first tile sets all four. Tiles at (0, 0) and (2, 1)
    // give 0 to 3 by 0 to 2, empty cells included; with any tile each span is at least 1.
    int32_t lowU = INT32_MAX, lowV = INT32_MAX, highU = INT32_MIN, highV = INT32_MIN;
    for (const PaintingTile& tile : project->getPaintingTiles()) {
        const UDIMTile place = tile.getUITile();
        lowU = std::min(lowU, place.u);
        lowV = std::min(lowV, place.v);
        highU = std::max(highU, place.u + 1);
        highV = std::max(highV, place.v + 1);
    }
    minU = float(lowU);
    minV = float(lowV);
    maxU = float(highU);
    maxV = float(highV);
}

float LayerPainterSurface::getCanvasAspect() const
{
    const LayerProject* project = LayerProject::selected;
    if (!project)
        return 1.0f;
    const float width = float(project->options.width), height = float(project->options.height);
    // The product tests both sizes at once, so a zero height never reaches the division.
    return width * height > 0.0f ? width / height : 1.0f;
}

int32_t LayerPainterSurface::getDisplayChannel() const
{
    const LayerProject* project = LayerProject::selected;
    if (!project)
        return mSelectedChannel;
    // Channel 0 is accepted without asking whether the project has it; a positive one must be
    // among the project's channels.
    if (mSelectedChannel == 0 || (mSelectedChannel > 0 && project->channels.has(mSelectedChannel)))
        return mSelectedChannel;
    const int32_t active = project->getActiveChannelOrMask();
    if (active != -1)
        return active;
    return project->channels.firstOrdered();
}

bool LayerPainterSurface::getDisplayLinearGamma() const
{
    const LayerProject* project = LayerProject::selected;
    if (!project)
        return false;
    const int32_t channel = getDisplayChannel();
    // The display channel may be kChannelCount when there is nothing to show, so the range is
    // checked before the format is looked up.
    if (channel < 0 || channel >= kChannelCount)
        return false;
    return !channelIsPerceptualColor(channel) && !project->getFinalChannelFormat(channel).srgb;
}

// The inverse of UVToLocal. Nothing is clamped: a point off the canvas gives coordinates outside
// its bounds. With a canvas 800 points wide over u 0 to 2 and x0 = 0, x = 600 gives u = 1.5.
void LayerPainterSurface::localToUV(float x, float y, float& u, float& v) const
{
    const CanvasRect r = getCanvasRect();
    u = r.minU + (x - r.x0) / (r.x1 - r.x0) * (r.maxU - r.minU);
    v = r.minV + (y - r.y0) / (r.y1 - r.y0) * (r.maxV - r.minV);
}

void LayerPainterSurface::UVToLocal(float u, float v, float& x, float& y) const
{
    const CanvasRect r = getCanvasRect();
    x = r.x0 + (u - r.minU) / (r.maxU - r.minU) * (r.x1 - r.x0);
    y = r.y0 + (v - r.minV) / (r.maxV - r.minV) * (r.y1 - r.y0);
}

CanvasLocalInput LayerPainterSurface::normalise(const CanvasMouseRecord& record, float x, float y) const
{
    // Only the local copies are converted; the record handed on keeps the event's own coordinates.
    makeLocalSpace(x, y);
    const CanvasRect r = getCanvasRect();
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    CanvasLocalInput local;
    local.record = record;
    // A fraction of the whole canvas, not UV: over two tile columns 0.75 means u = 1.5. The
    // movement below is scaled only, since a difference has no origin.
    local.x = (x - r.x0) / w;
    local.y = (y - r.y0) / h;
    local.dx = record.dx / w;
    local.dy = record.dy / h;
    return local;
}

CanvasLocalInput LayerPainterSurface::getLocalInputParams() const { return normalise(mLast, mLast.x, mLast.y); }

CanvasLocalInput LayerPainterSurface::getLocalInputParams(float x, float y) const { return normalise(mLast, x, y); }

int32_t LayerPainterSurface::getTileIndex(uint32_t tile) { return mTiles.try_emplace(tile, 0).first->second; }

void LayerPainterSurface::setSelectedChannel(int32_t channel)
{
    mSelectedChannel = channel >= -1 && channel < kChannelCount ? channel : kChannelCount;
}

const char* LayerPainterSurface::getDisplayModeText() const { return LayerUtil::getDisplayModeText(mSelectedChannel); }

void LayerPainterSurface::frameSelection()
{
    const LayerProject* project = LayerProject::selected;
    if (!project || !project->hasPixelSelection()) {
        frameAll();
        return;
    }
    // The box starts inverted; if no tile adds to it, u0 stays above u1 and the check after the
    // loop frames everything.
    float u0 = 9999.0f, v0 = 9999.0f, u1 = 0.0f, v1 = 0.0f;
    for (const PaintingTile& tile : project->getPaintingTiles()) {
        const SparseImage* selection = project->getSparsePixelSelection(tile.tile);
        if (!selection || !*selection || selection->getChunkCount() == 0)
            continue;
        const SparseImage::Bounds box = selection->getChunkBounds(0.0f, 0.0f);
        const float width = float(selection->getDesc().width), height = float(selection->getDesc().height);
        if (box.right <= box.left || box.bottom <= box.top || width <= 0.0f || height <= 0.0f)
            continue;
        const UDIMTile place = tile.getUITile();
        // Pixels over the mask's size, plus the tile's place: pixels 256 to 512 of a 1024-wide
        // mask on the tile at u = 1 become 1.25 to 1.5.
        u0 = std::min(u0, box.left / width + float(place.u));
        v0 = std::min(v0, box.top / height + float(place.v));
        u1 = std::max(u1, box.right / width + float(place.u));
        v1 = std::max(v1, box.bottom / height + float(place.v));
    }
    if (u0 > u1) {
        frameAll();
        return;
    }
    frameBox(u0, v0, u1, v1);
}

void LayerPainterSurface::frameBox(float u0, float v0, float u1, float v1)
{
    float minU, minV, maxU, maxV;
    getCanvasUVBounds(minU, minV, maxU, maxV);
    const float spanU = maxU - minU, spanV = maxV - minV;
    const float w = getBounds().getWidth(), h = getBounds().getHeight();
    const float aspect = h > 0.0f ? w / h : 1.0f;
    // The larger share of the canvas decides, the vertical one weighted by the surface's aspect;
    // the zoom is its reciprocal, so 0.5 gives zoom 2.
    const float fill = std::max((u1 - u0) / spanU, aspect * (v1 - v0) / spanV);
    // Written as a negation so that a NaN, like a box without extent, falls back to frameAll
    // before the division.
    if (!(fill > 0.0f)) {
        frameAll();
        return;
    }
    // The box's middle goes to the surface's centre, as a fraction of the canvas.
    const float panU = (u0 + u1 - 2.0f * minU) / (2.0f * spanU) - 0.5f;
    const float panV = (v0 + v1 - 2.0f * minV) / (2.0f * spanV) - 0.5f;
    // The view keeps its pan in points: the fraction of the canvas at the new zoom.
    setZoom(1.0f / fill);
    // If setPan then refuses a non-finite value, the view is left centred, not at its old pan.
    mView.panX = mView.panY = 0.0f;
    const CanvasRect canvas = getCanvasRect();
    // The canvas size is read after the zoom was clamped, so the pan fits the zoom really in use.
    // A box over u 0.5 to 1 of a 0 to 1 canvas has panU 0.25; on a canvas 1200 points wide the pan
    // is -300.
    setPan(-panU * (canvas.x1 - canvas.x0), -panV * (canvas.y1 - canvas.y0));
    if (onViewChanged)
        onViewChanged();
}

// Undoes frameBox's last step: a pan of -300 on a 1200-point canvas gives 0.25.
void LayerPainterSurface::getPanFraction(float& x, float& y) const
{
    const CanvasRect canvas = getCanvasRect();
    x = -mView.panX / (canvas.x1 - canvas.x0);
    y = -mView.panY / (canvas.y1 - canvas.y0);
}

void LayerPainterSurface::frameAll()
{
    mView.panX = mView.panY = 0.0f;
    mView.zoom = 1.0f;
    if (onViewChanged)
        onViewChanged();
}

void LayerPainterSurface::record(int32_t button, float x, float y, float dx, float dy, const Input& input)
{
    // The previous key state must be saved before the new one overwrites it; readers compare the
    // two to see what changed.
    mLast.keys[1] = mLast.keys[0];
    mLast.keys[0] = keyState(input);
    mLast.button = button;
    mLast.x = x;
    mLast.y = y;
    mLast.dx = dx;
    mLast.dy = dy;
    mLast.heldKeys = input.keys[Input::Space].down ? 1u : 0u;
    mLast.pen = CanvasPen{input.stylus.type, input.stylus.pressure, input.stylus.rotation, input.stylus.tiltX,
                          input.stylus.tiltY};
}

void LayerPainterSurface::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    record(int32_t(button), x, y, 0.0f, 0.0f, input);
    // Decided once at the press, from the record just made: letting go of Space during the drag
    // does not stop the pan, and pressing it then does not start one.
    mPanning = button == Input::MMB || mLast.heldKeys != 0;
    InputSurface::mouseDown(button, x, y, input);
}

void LayerPainterSurface::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    record(int32_t(button), x, y, 0.0f, 0.0f, input);
    mPanning = false;
    InputSurface::mouseUp(button, x, y, input);
}

void LayerPainterSurface::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    record(int32_t(button), x, y, dx, dy, input);
    if (mPanning) {
        // The pan is in surface points, so the canvas moves by the pointer's own distance at any
        // zoom.
        mView.panX += dx;
        mView.panY += dy;
        if (onViewChanged)
            onViewChanged();
    }
    InputSurface::mouseDrag(button, x, y, dx, dy, input);
}

void LayerPainterSurface::mouseMove(float x, float y, float dx, float dy, const Input& input)
{
    record(0, x, y, dx, dy, input);
    InputSurface::mouseMove(x, y, dx, dy, input);
}

bool LayerPainterSurface::scrollWheel(float amount, const Input& input)
{
    if (amount != 0.0f && std::isfinite(amount)) {
        // Steps multiply, so two up from zoom 1 give 1.21 and two down return to 1, unless a limit
        // was hit. The pan in points stays, which keeps the canvas's middle in place, not the
        // point under the pointer.
        setZoom(mView.zoom * std::pow(1.1f, amount));
        if (onViewChanged)
            onViewChanged();
    }
    InputSurface::scrollWheel(amount, input);
    // Reports the wheel as handled whatever the base class answers, even for a zero amount.
    return true;
}

}  // namespace qorv
