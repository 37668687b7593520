/*
 * Drives the 2D UV canvas viewport: it draws tool and guide overlays, routes mouse input to the
 * active tool, and answers what mesh, triangle and texture coordinate lie under a point. Input
 * enters through callbacks set on the painter surface; the surface remembers the last mouse event,
 * and the tool parameters are built from that record rather than from the callback arguments.
 * Picking runs the other way: the canvas copies its view, project and mesh list into the picker,
 * which renders an id image when the view key changes and reads one pixel of it. The lists at the
 * top either change the surface's display mode or replace the canvas with a scene viewport through
 * the split tree's handler. Settings live in the surface's view record, which the settings window
 * edits in place and the workspace code saves and restores.
 */
#include "viewport/ViewportCanvas.h"

#include "viewport/PickImage.h"

#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/DragDrop.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "gui/UIFrame.h"
#include "image/texture/TextureResourceSet.h"
#include "material/DragPayloadMaterial.h"
#include "paint/LayerPainter.h"
#include "render/ToolState.h"
#include "render/VPGuides.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/LightSceneObject.h"
#include "texproject/DragPayloadLayers.h"
#include "texproject/LayerPainterSurface.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "viewport/MaterialAssignment.h"
#include "viewport/SplineToolShared.h"
#include "viewport/ViewportScene.h"

#include "geometry/MeshBuffer.h"
#include "geometry/MeshEditor.h"
#include "image/Image.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace qorv {

using namespace rux::literals;

namespace {

// Twice the signed area of the triangle spanned by the two vectors; the sign gives the winding.
float canvasCross2(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

float wrap(float value) { return std::fmod(value + 1000.0f, 1.0f); }

}  // namespace

CanvasPicker::CanvasPicker() = default;
CanvasPicker::~CanvasPicker() = default;

// Linear map from the UV range of canvasRect to its point range. With U from 0 to 2 shown between
// x 100 and 300, u = 0.5 lands on x = 150. An empty UV range puts everything at the lower corner
// instead of dividing by zero.
vec4 CanvasPicker::uvToLocal(float u, float v) const
{
    const CanvasRect& r = canvasRect;
    const float du = r.maxU - r.minU, dv = r.maxV - r.minV;
    return vec4(r.x0 + (du != 0.0f ? (u - r.minU) / du : 0.0f) * (r.x1 - r.x0),
                r.y0 + (dv != 0.0f ? (v - r.minV) / dv : 0.0f) * (r.y1 - r.y0), 0.0f, 0.0f);
}

// The inverse of uvToLocal. Nothing is clamped, so a point beside the canvas rectangle gives a UV
// outside the shown range.
vec4 CanvasPicker::localToUV(float x, float y) const
{
    const CanvasRect& r = canvasRect;
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    return vec4(r.minU + (w != 0.0f ? (x - r.x0) / w : 0.0f) * (r.maxU - r.minU),
                r.minV + (h != 0.0f ? (y - r.y0) / h : 0.0f) * (r.maxV - r.minV), 0.0f, 0.0f);
}

// The hash argument is the running value, so calls can be chained over several pieces of data as
// viewKey does.
uint64_t ViewportCanvas::fnv1(const void* data, size_t size, uint64_t hash) { return pick::fnv1(data, size, hash); }

// Tells whether the pick image still fits the view. Size, pan and zoom are all that enters the
// key; mesh and scene changes reach the picker separately, through meshChanged and sceneChanged.
uint64_t ViewportCanvas::viewKey(float w, float h, float px, float py, float z)
{
    const float values[5] = {w, h, px, py, z};
    uint64_t hash = 14695981039346656037ull;
    for (float value : values) {
        uint8_t bytes[4];
        uint32_t bits;
        // The bits are copied out and then split lowest byte first, so the hash does not depend on
        // the machine's byte order. Comparison is by bits: 0.0 and -0.0 give different keys.
        std::memcpy(&bits, &value, 4);
        for (int i = 0; i < 4; ++i)
            bytes[i] = uint8_t(bits >> (8 * i));
        hash = ViewportCanvas::fnv1(bytes, 4, hash);
    }
    return hash;
}

// Each weight is the area of the triangle formed by the point and the two other corners, divided
// by the whole area. For corners (0,0), (1,0), (0,1) and the point (0.25, 0.25) the weights are
// 0.5, 0.25 and 0.25. Both areas are signed, so a mirrored UV triangle works as well. A point
// outside still returns true, with at least one negative weight.
bool ViewportCanvas::uvToBarycentric(float u, float v, const float a[2], const float b[2], const float c[2], float& wa,
                                     float& wb, float& wc)
{
    const float d = canvasCross2(b[0] - a[0], b[1] - a[1], c[0] - a[0], c[1] - a[1]);
    // Corners on one line or holding non-finite coordinates have no usable area; the weights are
    // zeroed so the caller never reads unset values.
    if (d == 0.0f || !std::isfinite(d)) {
        wa = wb = wc = 0.0f;
        return false;
    }
    wa = canvasCross2(b[0] - u, b[1] - v, c[0] - u, c[1] - v) / d;
    wb = canvasCross2(c[0] - u, c[1] - v, a[0] - u, a[1] - v) / d;
    wc = canvasCross2(a[0] - u, a[1] - v, b[0] - u, b[1] - v) / d;
    return true;
}

// The layout named here must be the one updateLookups renders with, or the ids are decoded
// wrongly. Rows count from the top of the image.
bool CanvasPicker::readPick(int x, int y, uint32_t& objectID, uint32_t& triangle) const
{
    return pick::read(pickImage.get(), pick::Layout::Halves16, x, y, objectID, triangle);
}

// Brings the pick image up to date with the view and returns whether there is one to read. The
// view fields, the canvas rectangle and the mesh list must have been filled in beforehand, which
// syncPicker does.
bool CanvasPicker::updateLookups(bool force)
{
    const uint64_t key = ViewportCanvas::viewKey(width, height, panX, panY, zoom);
    // The image counts as well as the key: as long as no render has succeeded, an unchanged view
    // still tries again.
    if (!force && key == pickKey[0] && pickImage)
        return true;
    pickKey[0] = key;
    if (!rux::Render::getInitialized())
        return false;
    // The shader is fetched on first use, after the device check, because a canvas can exist
    // before the renderer is initialized.
    if (!pickShader)
        pickShader = pick::sharedShader("data/shader/editor/cacheIDUV.vert", "data/shader/editor/cacheID.frag",
                                        "PICK_HALVES", "Canvas Viewport Lookup Create");
    if (!pickShader)
        return false;
    // Nothing to show: an older image stays and answers.
    if (!renderAllowed)
        return bool(pickImage);
    const int w = int(width), h = int(height);
    const CanvasRect& r = canvasRect;
    const float fw = float(w), fh = float(h);
    const float du = r.maxU - r.minU, dv = r.maxV - r.minV;
    // Scale in the first two values and offset in the last two, as fractions of the viewport. The
    // half point and the minus one put the ends of the range on pixel centres: a rectangle from 50
    // to 150 in a 200 wide viewport showing U 0 to 1 gets scale 0.495 and offset 0.2525, so u = 0
    // lands at 50.5 and u = 1 at 149.5.
    const float scaleBias[4] = {du != 0.0f ? (r.x1 - r.x0 - 1.0f) / fw / du : 0.0f,
                                dv != 0.0f ? (r.y1 - r.y0 - 1.0f) / fh / dv : 0.0f, (r.x0 + 0.5f) / fw,
                                (r.y0 + 0.5f) / fh};
    // The callback issues the draws for all meshes into one image; state set for one mesh has to
    // be set again for the next.
    SmartReference<Image> image = pick::render(w, h, pick::Layout::Halves16, pickShader.get(), [&] {
        for (SubMeshSceneObject* sub : meshes) {
            if (!sub)
                continue;
            const SparseMesh::Source source = sub->getSparseSource();
            // Meshes without buffers or indices add nothing to the image and cannot be picked.
            if (!source.buffers || source.indexCount == 0)
                continue;
            float colour[4];
            pick::idColor(sub->id, colour);
            rux::Render::setParam4f("uColor"_sp, colour);
            // The id is cut to 32 bits here, and samplePixel looks the object up by that same
            // 32-bit value.
            rux::Render::setParam1i("uObjectID"_sp, int32_t(uint32_t(sub->id)));
            rux::Render::setParam1i("uStartIndex"_sp, int32_t(source.firstIndex));
            // A fresh copy for each mesh, since the cell offset added below must not carry over to
            // the next one.
            float subScaleBias[4] = {scaleBias[0], scaleBias[1], scaleBias[2], scaleBias[3]};
            float tu = 0.0f, tv = 0.0f;
            if (renderTile && renderTile(sub, tu, tv)) {
                // Moves the mesh by whole UV cells, converted to a fraction of the viewport. With
                // a 400 wide rectangle showing U up to 4 in an 800 wide viewport, cell 2 adds 400
                // * 2 / 4 / 800 = 0.25, which is 200 points.
                if (r.maxU != 0.0f)
                    subScaleBias[2] += (r.x1 - r.x0) * tu / r.maxU / fw;
                if (r.maxV != 0.0f)
                    subScaleBias[3] += (r.y1 - r.y0) * tv / r.maxV / fh;
            }
            rux::Render::setParam4f("uScaleBias"_sp, subScaleBias);
            // The vertices are pulled from the index and attribute streams by vertex
            // index: the device runs no geometry stage, so the triangle comes from the
            // index too.
            source.buffers->bindCompute(0, false);
            // Trailing indices that do not fill a triangle are dropped: 100 indices draw 99.
            rux::Render::draw(source.indexCount - source.indexCount % 3, 0);
        }
    }, false);
    if (!image)
        return false;
    // Replaced only after a successful render, so a failed one leaves the earlier image in place.
    pickImage = image;
    return true;
}

// Takes viewport-local points and fills the record in stages: uv as soon as there is an image,
// point once a pixel was read, and the object, triangle and position only when the whole chain
// succeeds. Callers must therefore test hitObject before using the later fields.
CanvasPicker::Sample CanvasPicker::samplePixel(float x, float y)
{
    Sample sample;
    updateLookups(false);
    // Tests the image and not the result of updateLookups, because an older image may still answer
    // after a failed update.
    if (!pickImage)
        return sample;
    sample.uv = localToUV(x, y);
    // The limits come from the image, whose size can differ from the viewport's when an older
    // image is answering.
    if (x < 0.0f || y < 0.0f || x >= float(pickImage->getWidth()) || y >= float(pickImage->getHeight()))
        return sample;
    uint32_t objectID = 0, triangle = 0;
    // Local y runs upwards but the image's rows run downwards: in an image 100 high, y = 0.5 reads
    // row 99 and y = 99.5 reads row 0.
    if (!readPick(int(x), int(pickImage->getHeight()) - 1 - int(y), objectID, triangle))
        return sample;
    sample.point = vec4(x, y, 0.0f, 0.0f);
    // Ids count up from 1 in a scene, so the low 32 bits the image holds are the id; an
    // object deleted since the render is simply not found.
    SceneObject* object = scene && objectID != 0 ? scene->findObjectByID(objectID) : nullptr;
    // The type check is what makes the static cast below valid.
    if (!object || object->getType() != SubMeshSceneObject::kType)
        return sample;
    SubMeshSceneObject* sub = static_cast<SubMeshSceneObject*>(object);
    const Mesh* mesh = sub->getMesh();
    // Positions and texture coordinates are all a pick needs, and a mesh without
    // tangents still has them.
    const float* positions[3] = {};
    const float* texCoords[3] = {};
    // The mesh is read now, while the triangle number comes from the image, so a failed lookup or
    // a missing corner ends the pick without a hit.
    if (!mesh || !MeshEditor::getTriangle(mesh, triangle, positions, texCoords) || !positions[0] || !positions[1] ||
        !positions[2] || !texCoords[0] || !texCoords[1] || !texCoords[2])
        return sample;
    const float u = sample.uv.x, v = sample.uv.y;
    sample.textureUV = vec4(wrap(u), wrap(v), 0.0f, 0.0f);
    // With UDIM tiles the whole part of the UV names a tile and must be kept. Otherwise the
    // texture repeats, and a point at u = 1.25 has to be tested against the triangle at 0.25.
    const float wu = udimMode ? u : wrap(u), wv = udimMode ? v : wrap(v);
    float wa = 0.0f, wb = 0.0f, wc = 0.0f;
    // Corners on one line have no weights: the record keeps point and uv only.
    if (!ViewportCanvas::uvToBarycentric(wu, wv, texCoords[0], texCoords[1], texCoords[2], wa, wb, wc)) {
        // textureUV was already filled in above and is cleared again so that it does not look like
        // a hit.
        sample.textureUV = vec4();
        return sample;
    }
    sample.barycentric = vec4(wa, wb, wc, 0.0f);
    vec4 local;
    for (int k = 0; k < 3; ++k)
        local[k] = wa * positions[0][k] + wb * positions[1][k] + wc * positions[2][k];
    // The corner positions are in mesh space; w = 1 makes the transform apply its translation too.
    sample.position = sub->getWorldTransform().mulPoint(vec4(local.x, local.y, local.z, 1.0f));
    sample.position.w = 1.0f;
    sample.hitObject = sub;
    sample.triangle = int32_t(triangle);
    // The object's texture stage may map the coordinate differently. It receives the wrapped UV
    // and, when it reports success, its result is wrapped into 0 to 1 again.
    if (ViewportScene::textureStageUV(sub, sample.textureUV))
        sample.textureUV = vec4(wrap(sample.textureUV.x), wrap(sample.textureUV.y), 0.0f, 0.0f);
    return sample;
}

// ---- The canvas ----

namespace {

// Turns any callable into a ControlCallback, so the lambdas below can be passed directly to menu
// items and controls.
template <typename F>
ControlCallback canvasAct(F f)
{
    ControlCallback c;
    c = std::move(f);
    return c;
}

// Returns a counted reference, so the tool stays alive for the length of the call made on it even
// if that call changes the active tool. Null when no tool is active.
SmartReference<VPTool> canvasActiveTool() { return SmartReference<VPTool>(ToolState::editor().getActiveTool()); }

Scene* editorScene() { return Editor::Main ? Editor::Main->getScene() : nullptr; }

// The channels the view-mode list offers: the project's, with the mask always there.
ChannelBitmask listedChannels(const LayerProject& project)
{
    // Works on a copy; the project's own channel set is not changed by adding the mask.
    ChannelBitmask channels = project.channels;
    channels.set(0);
    return channels;
}

float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// The canvas prints the paint engine's figures while the engine's statistics are on.
bool paintEngineStatistics(LayerPainterSurface::PaintStatistics& figures)
{
    // When this returns false the figures are left untouched, so the caller must not print them.
    LayerPainter& engine = LayerPainter::engine();
    if (!engine.showPerfMetrics())
        return false;
    figures.splotsPerSecond = engine.getSplotsPerSecond();
    figures.strokeSeconds = engine.getAvgStrokeTime();
    figures.precompositeSeconds = engine.getAvgPrecompositeTime();
    figures.compositeSeconds = engine.getAvgCompositeTime();
    return true;
}

}  // namespace

// Draws the tool's and the guides' canvas overlays above the surface each frame.
class CanvasToolOverlayDrawer : public Control {
public:
    // Not pickable: the control covers the surface, and input has to pass through it to the
    // surface below.
    explicit CanvasToolOverlayDrawer(ViewportCanvas* canvas) : mCanvas(canvas) { setPickable(false); }
    void drawSelf() const override
    {
        if (mCanvas)
            mCanvas->drawToolOverlay();
    }

private:
    // A plain pointer, because the canvas owns this control as a child and a counted reference
    // back would keep both alive for good.
    ViewportCanvas* mCanvas;
};

// The order matters: the surface must replace the base's input surface before callbacks are
// attached and lists are built, since these use mSurface, and the children are sorted last, once
// they all exist.
ViewportCanvas::ViewportCanvas()
{
    getCameraSettingsButton()->setEnabled(false);
    getCameraList()->setText("Canvas");
    // The lists are filled again through these callbacks, so they follow the scene and the
    // selected project instead of showing the state at construction.
    getCameraList()->openCallback = canvasAct([this] { onBuildCameraList(); });
    getViewModeList()->openCallback = canvasAct([this] { onBuildModeList(); });

    SmartReference<LayerPainterSurface> surface(new LayerPainterSurface());
    mSurface = surface.get();
    replaceInputSurface(SmartReference<InputSurface>(surface.get()));
    // The position is not passed on: onMouseDown reads it back from the surface's last mouse event
    // through getVPToolInputParams. The drag handler does take it, because it has to compare it
    // with the motion trail.
    mSurface->onMouseDown = [this](MouseButton button, float, float, const Input& input) { onMouseDown(button, input); };
    mSurface->onMouseDrag = [this](MouseButton button, float x, float y, float dx, float dy, const Input& input) {
        onMouseDrag(button, x, y, dx, dy, input);
    };
    mSurface->onMouseMove = [this](float, float, float, float, const Input&) { onMouseMove(); };
    mSurface->onMouseUp = [this](MouseButton, float, float, const Input&) { onMouseUp(); };
    mSurface->onScrollWheel = [this](float, const Input&) {
        setCurrentViewport(this);
        return true;
    };
    mSurface->onViewChanged = [this] {
        mSurface->onPanZoom();
        setCurrentViewport(this);
    };
    mSurface->paintStatistics = paintEngineStatistics;
    // Unlike the 3D viewport, the canvas becomes the mouse-over viewport and lets go of
    // its cursor whether a tool is active or not.
    mSurface->onMouseEnter = [this] {
        if (SmartReference<VPTool> tool = canvasActiveTool())
            tool->mouseEnterViewport(this);
        // Has to come before syncCursor, which refreshes the cursor of whichever viewport is
        // registered as the mouse-over one.
        setMouseOverViewport(this);
        syncCursor();
    };
    mSurface->onMouseLeave = [this] {
        if (SmartReference<VPTool> tool = canvasActiveTool())
            tool->mouseLeaveViewport(this);
        releaseCursor();
    };

    onBuildCameraList();
    onBuildModeList();
    getCameraList()->autoSize();
    getViewModeList()->autoSize();

    mSplineToggle = new ToggleButton();
    mSplineToggle->setFrameless(true);
    {
        const SmartReference<GUITexture> icon = GUIDraw::createIcon("canvassplinemode.tga");
        mSplineToggle->setIcons(icon.get(), icon.get());
    }
    mSplineToggle->setBounds(GUIRect(0.0f, 0.0f, 20.0f, 20.0f));
    // The button starts from the surface's state and from then on drives it through the callback.
    mSplineToggle->setToggleState(mSurface->getSplinePlaneView());
    mSplineToggle->callback = canvasAct([this] { mSurface->setSplinePlaneView(mSplineToggle->isToggledOn()); });
    getLeftSideSlot()->clear();
    getLeftSideSlot()->add(SmartReference<Control>(mSplineToggle.get()));

    // Surface first, the overlays above it, the bar's controls on top.
    std::vector<SmartReference<Control>> children = getChildren();
    // The copied list holds references, so clearing the children destroys none of them. Later
    // children lie above earlier ones, which is why the surface and the overlay drawer go in first
    // and the rest keep their relative order.
    Control::clear();
    Control::add(SmartReference<Control>(mSurface));
    Control::add(SmartReference<Control>(new CanvasToolOverlayDrawer(this)));
    for (const SmartReference<Control>& child : children)
        if (child.get() != mSurface)
            Control::add(child);

    updateMenuForLayerProject(LayerProject::selected);
}

ViewportCanvas::~ViewportCanvas() { mSplineToggle = nullptr; }

// ---- Layout ----

void ViewportCanvas::setBounds(const GUIRect& rect)
{
    // The base lays out the bar first; the mode list is then resized at the position the base gave
    // it.
    Viewport::setBounds(rect);
    ListBox* modes = getViewModeList();
    modes->autoSize();
    const GUIRect b = modes->getBounds();
    // Keeps the width autoSize found but fixes the height at 20.
    modes->setBounds(GUIRect::fromXYWH(b.getX0(), b.getY0(), b.getWidth(), 20.0f));
    // The surface is a child: it covers the viewport in the viewport's own coordinates.
    mSurface->setBounds(GUIRect(0.0f, 0.0f, rect.getWidth(), rect.getHeight()));
}

Control* ViewportCanvas::getDesiredLeftSideButton() const
{
    // The cast gives null both for no active tool and for a tool of another kind, so either case
    // leaves the slot without a button.
    auto* spline = dynamic_cast<SplineToolShared*>(ToolState::editor().getActiveTool());
    if (spline && spline->canUseVPForSplinePlane(const_cast<ViewportCanvas*>(this)))
        return mSplineToggle.get();
    return nullptr;
}

void ViewportCanvas::refreshControls()
{
    Viewport::refreshControls();
    // The toggle sits in the slot from construction on, so the base finds it already
    // seated when a spline tool first wants it: the slot's visibility follows the wish.
    Control* slot = getLeftSideSlot();
    const bool wanted = getDesiredLeftSideButton() != nullptr;
    // Equality means the slot is in the wrong state: hidden while wanted, or shown while not. The
    // bar is laid out again only on such a change, so repeated calls cost little.
    if (slot->getHidden() == wanted) {
        slot->setHidden(!wanted);
        setBounds(getBounds());
    }
}

// The argument is ignored; the text is derived from the surface, so this must be called after the
// surface's mode has changed.
void ViewportCanvas::updateMenuForLayerProject(LayerProject*)
{
    getViewModeList()->setText(mSurface->getDisplayModeText());
}

// ---- Lists ----

SmartReference<ViewportScene> ViewportCanvas::takeSceneViewport()
{
    // Without a handler no scene viewport is made, and callers take the null result as a request
    // to do nothing.
    if (!setViewportHandler)
        return nullptr;
    // This reference keeps the new viewport valid for the caller, whatever the handler does with
    // the pointer it is given.
    SmartReference<ViewportScene> view(new ViewportScene());
    // The handler may release this canvas; keep it, and the handler, alive meanwhile.
    SmartReference<Viewport> keep(this);
    const Function<void(Viewport*)> handler = setViewportHandler;
    handler(view.get());
    return view;
}

void ViewportCanvas::onBuildCameraList()
{
    ListBox* list = getCameraList();
    list->clearItems();
    Scene* scene = editorScene();
    std::vector<SceneObject*> cameras, lights;
    if (scene) {
        scene->findObjectsByType(cameras, CameraSceneObject::kType);
        scene->findObjectsByType(lights, LightSceneObject::kType);
    }
    Menu* menu = list->getMenu().get();
    Menu* cameraMenu = menu->addSubmenu("Cameras");
    for (SceneObject* camera : cameras) {
        // The menu item keeps the id and not the pointer, as the camera may be deleted while the
        // item exists. The object is looked up again and its type checked when the item is chosen.
        const uint64_t id = camera->id;
        cameraMenu->addItem(camera->name.c_str(), canvasAct([this, id] {
            SmartReference<ViewportScene> view = takeSceneViewport();
            Scene* s = editorScene();
            SceneObject* object = view && s ? s->findObjectByID(id) : nullptr;
            if (object && object->getType() == CameraSceneObject::kType)
                view->setCurrentCamera(static_cast<CameraSceneObject*>(object));
        }));
    }
    cameraMenu->addSeparator();
    cameraMenu->addItem("New Camera", canvasAct([this] {
        if (SmartReference<ViewportScene> view = takeSceneViewport())
            view->newCamera();
    }));
    // The submenu is left out when the scene has no lights, whereas "Cameras" is always there
    // because it also offers "New Camera".
    if (!lights.empty()) {
        Menu* lightMenu = menu->addSubmenu("Lights");
        for (SceneObject* light : lights) {
            const uint64_t id = light->id;
            lightMenu->addItem(light->name.c_str(), canvasAct([this, id] {
                SmartReference<ViewportScene> view = takeSceneViewport();
                Scene* s = editorScene();
                // Any object with a transform can serve as a virtual camera. If the light is gone
                // by now, the new viewport opens with the view it was constructed with.
                if (auto* object = view && s ? dynamic_cast<TransformSceneObject*>(s->findObjectByID(id)) : nullptr)
                    view->setVirtualCamera(object);
            }));
        }
    }
    // The canvas is already showing, so this entry has nothing to do.
    menu->addItem("Canvas", canvasAct([] {}));
    using D = ViewportScene::CardinalDirection;
    for (D direction : {D::Perspective, D::Top, D::Bottom, D::Left, D::Right, D::Front, D::Back})
        menu->addItem(ViewportScene::cardinalName(direction), canvasAct([this, direction] {
            if (SmartReference<ViewportScene> view = takeSceneViewport())
                view->setVirtualCamera(direction, true);
        }));
}

// Builds one of two menus: without a selected project, the scene's painter objects to choose from;
// with one, its channels followed by the choice between layer and composite.
void ViewportCanvas::onBuildModeList()
{
    ListBox* list = getViewModeList();
    list->clearItems();
    Menu* menu = list->getMenu().get();
    // Two check marks can be on at once, one for the channel and one for "Selected Layer" or
    // "Composite", so checking an item must not clear the others.
    menu->setCheckMarkMode(Menu::Independent);
    const LayerProject* project = LayerProject::selected;
    if (!project) {
        // Choosing a texture project's object in the outline makes its project the
        // selected one.
        std::vector<SceneObject*> painters;
        if (Scene* scene = editorScene())
            scene->findObjectsByType(painters, PainterSceneObject::kType);
        for (SceneObject* painter : painters) {
            const uint64_t id = painter->id;
            menu->addItem(painter->name.c_str(), canvasAct([this, id] {
                Scene* s = editorScene();
                if (SceneObject* object = s ? s->findObjectByID(id) : nullptr)
                    ViewportScene::selectInSceneOutline(object);
                updateMenuForLayerProject(LayerProject::selected);
            }));
        }
        return;
    }
    const int32_t selected = mSurface->getSelectedChannel();
    const unsigned current = menu->addItem("Current Map", canvasAct([this] { selectChannel(-1); }));
    menu->checkItem(int(current), selected == -1);
    const ChannelBitmask channels = listedChannels(*project);
    // kChannelCount is the end marker of the ordered walk, not a channel.
    for (int32_t c = channels.firstOrdered(); c != kChannelCount; c = channels.nextOrdered(c)) {
        const unsigned item = menu->addItem(getChannelName(c), canvasAct([this, c] { selectChannel(c); }));
        menu->checkItem(int(item), selected == c);
    }
    menu->addSeparator();
    const unsigned layer = menu->addItem("Selected Layer", canvasAct([this] {
        mSurface->setShowComposite(false);
        updateMenuForLayerProject(LayerProject::selected);
    }));
    const unsigned composite = menu->addItem("Composite", canvasAct([this] {
        mSurface->setShowComposite(true);
        updateMenuForLayerProject(LayerProject::selected);
    }));
    menu->checkItem(int(layer), !mSurface->getShowComposite());
    menu->checkItem(int(composite), mSurface->getShowComposite());
}

// Goes through the surface first and then refreshes the list's text, which is read back from the
// surface.
void ViewportCanvas::selectChannel(int32_t channel)
{
    mSurface->setSelectedChannel(channel);
    updateMenuForLayerProject(LayerProject::selected);
}

void ViewportCanvas::setDefaultViewportMode()
{
    if (LayerProject::selected)
        selectChannel(-1);
}

void ViewportCanvas::setNextViewportMode() { stepViewportMode(true); }

void ViewportCanvas::setPreviousViewportMode() { stepViewportMode(false); }

// "Current Map" (-1), then the listed channels in display order, around in a ring.
void ViewportCanvas::stepViewportMode(bool forward)
{
    const LayerProject* project = LayerProject::selected;
    const int32_t channel = mSurface->getSelectedChannel();
    // A selected channel equal to the end marker has no place in the ring and is left alone.
    if (!project || channel == kChannelCount)
        return;
    const ChannelBitmask channels = listedChannels(*project);
    // For channels listed as 0, 3, 5, stepping forward goes -1, 0, 3, 5 and back to -1, while
    // stepping backward from -1 goes to 5 first.
    if (channel == -1) {
        const int32_t end = forward ? channels.firstOrdered() : channels.lastOrdered();
        if (end != kChannelCount)
            selectChannel(end);
        return;
    }
    const int32_t step = forward ? channels.nextOrdered(channel) : channels.prevOrdered(channel);
    selectChannel(step == kChannelCount ? -1 : step);
}

// ---- Input ----

void ViewportCanvas::onMouseDown(MouseButton, const Input&)
{
    // The tool's answer to the press is kept in mToolCaptured, and drags and the release reach a
    // tool only while it is set.
    setCurrentViewport(this);
    // A press that navigates the canvas opens no menu when the button goes up.
    setContextMenuBlock(mSurface->getLastMouseEvent().heldKeys != 0);
    if (SmartReference<VPTool> tool = canvasActiveTool())
        mToolCaptured = tool->canvasMouseDown(getVPToolInputParams());
}

void ViewportCanvas::onMouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    setCurrentViewport(this);
    SmartReference<VPTool> tool = canvasActiveTool();
    // Drags are also withheld while the user resizes a frame, so that the resize does not paint.
    if (!tool || !mToolCaptured || UIFrame::mUserIsResizingAny)
        return;
    // The trail is in the frame's points, as the event is; one whose last motion is not
    // this event's place belongs to another frame or was made up by a caller.
    const uint32_t count = std::min(input.motionCount, Input::kMotionTrail);
    // Hands over a single drag when this call is itself part of a replay, when the tool does not
    // ask for every motion, or when the trail has fewer than two samples or does not end at this
    // event's place.
    if (mReplayingTrail || !tool->tracesEveryMotion() || count < 2 ||
        float(input.motionTrail[count - 1].x) != x || float(input.motionTrail[count - 1].y) != y) {
        tool->canvasMouseDrag(getVPToolInputParams());
        return;
    }
    // The replayed drags go through the surface so that its last mouse event, which the tool
    // parameters are built from, is right for each sample. They come back into this method, and
    // the flag sends them down the single-drag path above instead of replaying again.
    mReplayingTrail = true;
    // Starts where the previous event ended. For an event at x = 10 with dx = 6 and trail 6, 8,
    // 10, it starts at 4 and sends steps of 2, 2 and 2, which add up to the original dx.
    float fromX = x - dx, fromY = y - dy;
    Input at = input;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const Input::MotionSample& motion = input.motionTrail[i];
        const float mx = float(motion.x), my = float(motion.y);
        // A sample that did not move from the last place would be a drag of zero length and is
        // skipped.
        if (mx == fromX && my == fromY)
            continue;
        // Keys and other state stay those of the event; position and stylus are taken from the
        // sample, so pen data follows the stroke.
        at.mouse.x = motion.x;
        at.mouse.y = motion.y;
        at.stylus = motion.stylus;
        mSurface->mouseDrag(button, mx, my, mx - fromX, my - fromY, at);
        fromX = mx;
        fromY = my;
    }
    // The tick's own place last, moving on from the last of them.
    mSurface->mouseDrag(button, x, y, x - fromX, y - fromY, input);
    // Cleared only after the final drag, which has to take the single-drag path as well.
    mReplayingTrail = false;
}

void ViewportCanvas::onMouseMove()
{
    // Moves need no capture, so a tool can follow the pointer before anything is pressed.
    if (SmartReference<VPTool> tool = canvasActiveTool())
        tool->canvasMouseMove(getVPToolInputParams());
}

void ViewportCanvas::onMouseUp()
{
    SmartReference<VPTool> tool = canvasActiveTool();
    if (tool && mToolCaptured)
        tool->canvasMouseUp(getVPToolInputParams());
    // Cleared even when there is no tool any more, so a capture never outlasts the press it began
    // with.
    mToolCaptured = false;
}

bool ViewportCanvas::focusedInputKey(const Input& input)
{
    SmartReference<VPTool> tool = canvasActiveTool();
    return tool && tool->focusedInputKey(input);
}

// Combines two coordinate systems from the last mouse event: x and y are viewport-local points,
// while canvasU and canvasV are texture coordinates. A tool sees the surface's record, so the
// surface must have taken in the event before this is called.
CanvasInputParams ViewportCanvas::getVPToolInputParams() const
{
    CanvasInputParams params;
    params.view = mSurface->getView();
    params.viewport = const_cast<ViewportCanvas*>(this);
    params.scene = editorScene();
    const CanvasMouseRecord& last = mSurface->getLastMouseEvent();
    params.button = last.button;
    params.firstKeyState = last.keys[0];
    params.secondKeyState = last.keys[1];
    params.dx = last.dx;
    params.dy = last.dy;
    params.heldKeys = last.heldKeys;
    params.pen = last.pen;
    float ox = 0.0f, oy = 0.0f;
    // Converting (0, 0) gives the viewport's origin in world points. With the origin at (300, 40),
    // an event at (350, 100) becomes (50, 60).
    makeWorldSpace(ox, oy);
    params.x = last.x - ox;
    params.y = last.y - oy;
    const CanvasLocalInput local = mSurface->getLocalInputParams();
    float minU = 0.0f, minV = 0.0f, maxU = 1.0f, maxV = 1.0f;
    mSurface->getCanvasUVBounds(minU, minV, maxU, maxV);
    // The surface reports the place as a fraction of the shown canvas, which is stretched over the
    // UV bounds: 0.25 with bounds 0 to 2 gives u = 0.5.
    params.canvasU = minU + (maxU - minU) * local.x;
    params.canvasV = minV + (maxV - minV) * local.y;
    params.canvasDX = local.dx;
    params.canvasDY = local.dy;
    return params;
}

// For a place that did not come from a mouse event, such as a drop; x and y are world points.
// Buttons, keys and pen state are still those of the last event, and the deltas are zero because
// nothing moved.
CanvasInputParams ViewportCanvas::getScreenInputParams(float x, float y) const
{
    CanvasInputParams params = getVPToolInputParams();
    float ox = 0.0f, oy = 0.0f;
    makeWorldSpace(ox, oy);
    params.x = x - ox;
    params.y = y - oy;
    params.dx = params.dy = 0.0f;
    const CanvasLocalInput local = mSurface->getLocalInputParams(x, y);
    params.canvasU = local.x;
    params.canvasV = local.y;
    params.canvasDX = params.canvasDY = 0.0f;
    return params;
}

void ViewportCanvas::handleEvent(const Event* event)
{
    Viewport::handleEvent(event);
    if (dynamic_cast<const EventLayerProjectRequest*>(event)) {
        updateMenuForLayerProject(LayerProject::selected);
    } else if (const auto* mesh = dynamic_cast<const EventMeshChange*>(event)) {
        // Only a replaced mesh is passed on to the picker; other mesh changes leave it as it is.
        if (mesh->replaced)
            mPicker.meshChanged();
    } else if (dynamic_cast<const EventSceneChange*>(event)) {
        mPicker.sceneChanged();
    }
}

// ---- Picking ----

void ViewportCanvas::syncPicker() const
{
    // The picker keeps its own copy of everything it needs, so this must run before each use of
    // it. updateLookups and samplePixel both do so.
    const CanvasView& view = mSurface->getView();
    mPicker.width = getBounds().getWidth();
    mPicker.height = getBounds().getHeight();
    mPicker.panX = view.panX;
    mPicker.panY = view.panY;
    mPicker.zoom = view.zoom;
    mPicker.canvasRect = mSurface->getCanvasRect();
    const LayerProject* project = LayerProject::selected;
    mPicker.udimMode = project && project->options.tmode == LayerProject::kTileModeUDIM;
    mPicker.scene = editorScene();
    // Without a project there is nothing to render, and the picker goes on answering from an older
    // image if it has one.
    mPicker.renderAllowed = project != nullptr;
    // These are plain pointers to scene objects, so the list is emptied and fetched anew on each
    // call instead of being kept.
    mPicker.meshes.clear();
    if (project && mSurface->meshList)
        mPicker.meshes = mSurface->meshList();
    // The project is looked up at each draw: the picker keeps the callable.
    mPicker.renderTile = [](const SubMeshSceneObject* sub, float& tu, float& tv) {
        // A set's meshes show in its set's cell, where the canvas draws its texture.
        const LayerProject* selected = LayerProject::selected;
        UDIMTile cell;
        // False means the mesh has no cell of its own and is drawn without an offset.
        if (!selected || !selected->getSetCellForMaterial(sub->getMaterial(), cell))
            return false;
        tu = float(cell.u);
        tv = float(cell.v);
        return true;
    };
}

void ViewportCanvas::updateLookups(bool force, bool) const
{
    syncPicker();
    mPicker.updateLookups(force);
}

// The point is in world points, and the refresh flag is ignored: the picker decides by its view
// key whether to render again.
Viewport::MouseOverSample ViewportCanvas::samplePixel(float x, float y, bool) const
{
    syncPicker();
    float lx = x, ly = y;
    makeLocalSpace(lx, ly);
    const Sample picked = mPicker.samplePixel(lx, ly);
    MouseOverSample sample;
    sample.uv = picked.uv;
    // A point of (-1, -1) marks a pick that read no pixel. The uv is still returned, so a caller
    // can tell where on the canvas plane the pointer is.
    if (picked.point.x == -1.0f && picked.point.y == -1.0f)
        return sample;
    // Returned as it was passed in, in world points, and not as the picker's local point.
    sample.point[0] = x;
    sample.point[1] = y;
    sample.hitObject = picked.hitObject;
    sample.triangle = picked.triangle;
    sample.barycentric = picked.barycentric;
    sample.textureUV = picked.textureUV;
    sample.position = picked.position;
    return sample;
}

Viewport::MouseOverSample ViewportCanvas::samplePixel(const CanvasInputParams& params, bool refresh) const
{
    // The parameters hold viewport-local points, so the origin that getVPToolInputParams
    // subtracted is added back.
    float ox = 0.0f, oy = 0.0f;
    makeWorldSpace(ox, oy);
    return samplePixel(params.x + ox, params.y + oy, refresh);
}

vec4 ViewportCanvas::uvToLocal(float u, float v) const
{
    float x = 0.0f, y = 0.0f;
    mSurface->UVToLocal(u, v, x, y);
    return vec4(x, y, 0.0f, 0.0f);
}

void ViewportCanvas::frameSelected() { mSurface->frameSelection(); }
void ViewportCanvas::frameAll() { mSurface->frameAll(); }

// ---- Drag and drop ----

bool ViewportCanvas::dragHover(float, float, const SmartReference<DragPayload>& payload)
{
    const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload.get());
    // Hovering accepts a library material while a project is selected; without a project there is
    // nothing on the canvas to assign it to.
    return library && library->isMaterial() && LayerProject::selected != nullptr;
}

bool ViewportCanvas::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    float lx = x, ly = y;
    makeLocalSpace(lx, ly);
    // Done before any test, so the hover preview goes away even when the drop is refused.
    MaterialAssignment::clearScenePreview();
    // The lower edges belong to the viewport and the upper ones do not. Written as a negated test,
    // it also refuses a position that is not a number.
    if (!(lx >= 0.0f && ly >= 0.0f && lx < getBounds().getWidth() && ly < getBounds().getHeight()))
        return false;
    const auto* material = dynamic_cast<const DragPayloadMaterial*>(payload.get());
    const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload.get());
    const auto* layers = dynamic_cast<const DragPayloadLayers*>(payload.get());
    if (!material && !library && !layers)
        return false;
    // The canvas stays alive through the drop, whatever the assignment does.
    const SmartReference<Viewport> keep(this);
    // Built from the drop position, since the surface's last mouse event may lie elsewhere.
    const CanvasInputParams params = getScreenInputParams(x, y);
    if (material)
        return MaterialAssignment::dragDropMaterial(params, material->material.get());
    if (library)
        return MaterialAssignment::dragDropLibrary(params, *library);
    return MaterialAssignment::dragDropLayers(params, *layers);
}

// ---- Drawing ----

void ViewportCanvas::drawToolOverlay() const
{
    // The overlays draw in the canvas's own pixels.
    const bool device = rux::Render::getInitialized();
    // Saved so that the controls drawn after this overlay get back the view rectangle they had.
    const rux::Rect previous = device ? rux::Render::getViewRect() : rux::Rect();
    if (device) {
        const UIFrame* frame = UIFrame::getMainFrame();
        const float s = frame ? frame->getPointToPixelMultiplier() : 1.0f;
        const GUIRect world = getWorldBounds();
        // Negative edges are clamped because converting a negative float to an unsigned integer is
        // undefined, and the far edge is kept at or beyond the near one so the size cannot turn
        // negative. At scale 2, a viewport from -10 to 90 gives 0 to 180.
        const float x0 = std::max(world.getX0() * s, 0.0f), y0 = std::max(world.getY0() * s, 0.0f);
        const float x1 = std::max(world.getX1() * s, x0), y1 = std::max(world.getY1() * s, y0);
        rux::Render::setViewRect(rux::Rect{uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0)});
    }
    CanvasDrawParams params;
    params.view = mSurface->getView();
    params.viewport = const_cast<ViewportCanvas*>(this);
    params.scene = editorScene();
    params.scale = 1.0f;
    if (SmartReference<VPTool> tool = canvasActiveTool())
        tool->drawCanvasOverlay(params);
    if (DragDrop::isDragging()) {
        const SmartReference<DragPayload> payload = DragDrop::getPayload();
        float x = 0.0f, y = 0.0f;
        DragDrop::getWorldPos(x, y);
        makeLocalSpace(x, y);
        const bool inside = x >= 0.0f && y >= 0.0f && x < getBounds().getWidth() && y < getBounds().getHeight();
        // A layer drag that leaves the canvas takes its preview with it. In the other cases the
        // assignment code decides what to draw.
        if (dynamic_cast<const DragPayloadLayers*>(payload.get()) && !inside)
            MaterialAssignment::clearScenePreview();
        else
            MaterialAssignment::checkDrawScenePreview(payload, const_cast<ViewportCanvas*>(this));
    }
    // A guide may change the list while drawing; walk a copy.
    const std::vector<SmartReference<VPGuide>> guides = VPGuide::sceneGuides();
    for (const SmartReference<VPGuide>& guide : guides)
        guide->drawCanvasOverlay(params);
    if (device)
        rux::Render::setViewRect(previous);
}

// ---- Settings and workspace ----

void ViewportCanvas::openSettingsWindow(AutoWindow* window)
{
    if (!window)
        return;
    // Emptying the window first lets it be filled again without doubling its controls.
    window->clearElements();
    AutoWindow* visibility = window->placeGUIDrawer("Visibility", nullptr, nullptr, nullptr);
    window->addReturn();
    // The lambdas below keep this pointer and write straight into the live view, so the surface
    // has to outlive the window's controls.
    CanvasView* view = &mSurface->getView();
    auto* wireframe = visibility->emplaceElement<CheckBox>("Wireframe");
    wireframe->trackLambda<bool>([view] { return view->wireframe; }, [view](bool on) { view->wireframe = on; });
    wireframe->setTooltip("render_scene_wireframe", false);
    auto* slider = visibility->emplaceElement<Slider>("Wireframe");
    slider->setRange(0.0f, 1.0f);
    slider->setLogScale(1.75f);
    auto* text = visibility->emplaceElement<TextBox>();
    // The slider and the text box track the same value and so follow each other. The casts give
    // the two types a common base for the loop.
    for (ValueTracker* control : {static_cast<ValueTracker*>(slider), static_cast<ValueTracker*>(text)}) {
        // A typed value outside 0 to 1, or not a number, would over-brighten the wireframe.
        control->trackLambda<float>([view] { return view->wireframeStrength; },
                                    [view](float value) {
                                        // Input that is not finite is ignored and the old strength
                                        // stays; 1.7 is stored as 1 and -0.2 as 0.
                                        if (std::isfinite(value))
                                            view->wireframeStrength = std::clamp(value, 0.0f, 1.0f);
                                    });
        control->setTooltip("render_scene_wireframestrength", false);
    }
    auto* colour = visibility->emplaceElement<ColorPicker>("Wireframe Color");
    colour->trackLambda(
        [view](float* rgb) {
            rgb[0] = view->wireframeR;
            rgb[1] = view->wireframeG;
            rgb[2] = view->wireframeB;
        },
        [view](const float* rgb) {
            view->wireframeR = rgb[0];
            view->wireframeG = rgb[1];
            view->wireframeB = rgb[2];
        });
    colour->setTooltip("render_scene_wireframecolor", false);
    visibility->addReturn();
    auto* tileText = visibility->emplaceElement<CheckBox>("Tile Text");
    tileText->trackLambda<bool>([view] { return view->tileText; }, [view](bool on) { view->tileText = on; });
    tileText->setTooltip("render_scene_tiletext", false);
    visibility->addStretchSpace();
    auto* tileBorder = visibility->emplaceElement<CheckBox>("Tile Border");
    tileBorder->trackLambda<bool>([view] { return view->tileBorder; }, [view](bool on) { view->tileBorder = on; });
    tileBorder->setTooltip("render_scene_tileborder", false);
    visibility->addReturn();
}

// Must stay in step with deserialize: a field written here is lost on reload unless it is read
// back there.
void ViewportCanvas::serialize(Workspace::ViewportNodeDesc* desc) const
{
    if (!desc)
        return;
    const CanvasView& view = mSurface->getView();
    desc->isCanvas = true;
    desc->channelID = mSurface->getSelectedChannel();
    desc->showComposite = mSurface->getShowComposite();
    desc->canvasPanX = view.panX;
    desc->canvasPanY = view.panY;
    desc->canvasZoom = view.zoom;
    desc->canvasShowTileText = view.tileText;
    desc->canvasShowTileBorder = view.tileBorder;
    desc->wireframe = view.wireframe;
    desc->wireframeR = view.wireframeR;
    desc->wireframeG = view.wireframeG;
    desc->wireframeB = view.wireframeB;
    // The strength travels in the colour's fourth component, and deserialize reads it from there.
    desc->wireframeA = view.wireframeStrength;
    desc->splinePlaneView = mSurface->getSplinePlaneView();
}

void ViewportCanvas::deserialize(const Workspace::ViewportNodeDesc* desc)
{
    if (!desc)
        return;
    // The surface and the button are both set, so that the button shows the restored state.
    mSurface->setSplinePlaneView(desc->splinePlaneView);
    mSplineToggle->setToggleState(desc->splinePlaneView);
    // A channel out of range (a hand-edited file) is stored as none.
    mSurface->setSelectedChannel(desc->channelID);
    mSurface->setShowComposite(desc->showComposite);
    mSurface->setPan(desc->canvasPanX, desc->canvasPanY);
    mSurface->setZoom(desc->canvasZoom);
    mSurface->setShowTileText(desc->canvasShowTileText);
    mSurface->setShowTileBorder(desc->canvasShowTileBorder);
    CanvasView& view = mSurface->getView();
    view.wireframe = desc->wireframe;
    // A stored colour that is not finite falls back to light grey; finite values are taken as they
    // are.
    view.wireframeR = finiteOr(desc->wireframeR, 0.902f);
    view.wireframeG = finiteOr(desc->wireframeG, 0.902f);
    view.wireframeB = finiteOr(desc->wireframeB, 0.902f);
    // The finite test has to come first, because clamp would let a NaN through unchanged.
    view.wireframeStrength = std::clamp(finiteOr(desc->wireframeA, 0.5f), 0.0f, 1.0f);
    getCameraList()->setText("Canvas");
    onBuildCameraList();
    getCameraList()->autoSize();
    getViewModeList()->autoSize();
}

}  // namespace qorv
