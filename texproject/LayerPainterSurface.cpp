#include "texproject/LayerPainterSurface.h"

#include "gui/GUIDraw.h"
#include "gui/GUIRect.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "geometry/MeshBuffer.h"
#include "material/Material.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "image/BufferDesc.h"
#include "texproject/LayerProject.h"
#include "image/texture/SparseImage.h"
#include "texproject/LayerUtil.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/PaintingTile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace qorv {

namespace {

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
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return meshes;
    for (uint64_t id : project->meshObjectIds)
        if (SceneObject* object = scene->findObjectByID(id); object && object->getType() == SubMeshSceneObject::kType) {
            auto* sub = static_cast<SubMeshSceneObject*>(object);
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
    for (uint32_t m = 0; m < Input::kModifierCount; ++m)
        if (input.isModifierDown(m, true))
            state.modifiers |= 1u << m;
    return state;
}

// Data shown as it is stored goes through the fills that take the values as encoded,
// so the encoding on the way to the screen gives them back unchanged.
GUIDraw::FillMode fillModeFor(uint32_t components, bool linear)
{
    if (components == 2)
        return GUIDraw::FillGrayAlpha;
    if (components == 1)
        return linear ? GUIDraw::FillSRGBGray : GUIDraw::FillGray;
    return linear ? GUIDraw::FillSRGB : GUIDraw::FillStandard;
}

}  // namespace

LayerPainterSurface::LayerPainterSurface() : mDisplayKey(LayerUtil::kEmptyKey)
{
    meshList = [] { return projectMeshes(); };
}

LayerPainterSurface::~LayerPainterSurface() = default;

const TextureResourceSet* LayerPainterSurface::getDisplayTextures() const
{
    if (!LayerProject::selected) {
        mDisplaySet = nullptr;
        mDisplayKey = LayerUtil::kEmptyKey;
        return nullptr;
    }
    // Bringing the textures up to date may composite: outside the GUI's drawing scene.
    GUIDraw::endScene();
    LayerUtil::updateDisplayTexture(mDisplaySet, mDisplayKey, getDisplayChannel(), mShowComposite, nullptr);
    GUIDraw::beginScene(true);
    return mDisplaySet.get();
}

void LayerPainterSurface::drawSelf() const
{
    const GUIRect& b = getBounds();
    GUIRect backdrop(b.getX0(), b.getY0(), b.getX1(), b.getY1());
    backdrop.setColor(0.16f, 0.16f, 0.16f, 1.0f);
    GUIDraw::begin(nullptr);
    GUIDraw::rect(backdrop);
    GUIDraw::end();
    const LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    const TextureResourceSet* set = getDisplayTextures();
    const bool linear = getDisplayLinearGamma();
    for (const PaintingTile& tile : project->getPaintingTiles()) {
        const UDIMTile place = tile.getUITile();
        float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
        UVToLocal(float(place.u), float(place.v), x0, y0);
        UVToLocal(float(place.u + 1), float(place.v + 1), x1, y1);
        const GUIRect whole(b.getX0() + x0, b.getY0() + y0, b.getX0() + x1, b.getY0() + y1);
        const TextureResource* texture = set ? set->at(tile.tile) : nullptr;
        if (texture && texture->getTexture().valid(false)) {
            GUITexture picture;
            picture.texture = &texture->getTexture();
            picture.width = texture->getDesc().width;
            picture.height = texture->getDesc().height;
            // Texture rows go up the canvas as v does; a zoomed-in tile is cut at the
            // surface's edges (the texture coordinates follow the cut); one-channel maps
            // show grey, two-channel ones grey with alpha; what is transparent shows the
            // backdrop.
            GUIRect shown = whole;
            shown.setTexCoord(0.0f, 0.0f, 1.0f, 1.0f);
            shown.clipToParent(b);
            GUIDraw::setBlend(GUIDraw::BlendStraight);
            GUIDraw::begin(&picture, fillModeFor(ChannelFormat(texture->getDesc()).components, linear));
            GUIDraw::rect(shown);
            GUIDraw::end();
            GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
        }
        if (mView.tileBorder) {
            GUIDraw::begin(nullptr);
            GUIDraw::outlineRect(whole, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
            GUIDraw::end();
        }
        // UDIM tiles by number, the material sets by their material's name.
        std::string label;
        if (project->options.tmode == LayerProject::kTileModeUDIM)
            label = std::to_string(tile.tile.toUDIMIndex());
        else if (project->options.tmode == LayerProject::kTileModeMultipleSets)
            label = tile.matname;
        if (mView.tileText && !label.empty()) {
            GUIRect strip = whole;
            strip.setHeight(36.0f);
            strip.shift(-2.0f, -9.0f);
            GUIDraw::drawText(label.c_str(), strip.getX0(), std::floor(strip.getCenterY() - 5.0f) + 1.0f);
        }
    }
    drawWireframe();
    drawSelectionOutline();
}

void LayerPainterSurface::drawSelectionOutline() const
{
    const LayerProject* project = LayerProject::selected;
    if (!project || !project->hasPixelSelection() || !rux::Render::getInitialized() || !GUIDraw::isInitialized())
        return;
    if (!mOutlineShader) {
        ShaderResourceDesc single;
        single.defines.emplace_back("SINGLE_PASS");
        mOutlineShader = ShaderResource::create("data/shader/paint/ui/selectionoutline.vert",
                                                "data/shader/paint/ui/selectionoutline.frag", single);
        rux::BlendStateDesc over;
        over.blendEnable = 1;
        over.srcColor = rux::BLEND_SRC_ALPHA;
        over.dstColor = rux::BLEND_ONE_MINUS_SRC_ALPHA;
        over.srcAlpha = rux::BLEND_ONE;
        over.dstAlpha = rux::BLEND_ONE_MINUS_SRC_ALPHA;
        rux::RasterStateDesc solid;
        solid.cullMode = 0;
        mOutlineBlend = std::make_unique<rux::BlendState>();
        mOutlineRaster = std::make_unique<rux::RasterState>();
        if (!mOutlineBlend->create(over) || !mOutlineRaster->create(solid))
            mOutlineShader = nullptr;
    }
    if (!mOutlineShader || !mOutlineShader->finalize())
        return;
    // Drawn in the surface's own pixels, as the wireframe.
    const float ratio = GUIDraw::getPixelRatio();
    float wx = 0.0f, wy = 0.0f;
    makeWorldSpace(wx, wy);
    const rux::Rect previousView = rux::Render::getViewRect(), previousScissor = rux::Render::getScissorRect();
    const uint32_t x0 = uint32_t(std::max(0.0f, wx * ratio)), y0 = uint32_t(std::max(0.0f, wy * ratio));
    if (x0 >= previousView.x + previousView.width || y0 >= previousView.y + previousView.height)
        return;
    const uint32_t w = std::min(uint32_t(getBounds().getWidth() * ratio), previousView.x + previousView.width - x0);
    const uint32_t h = std::min(uint32_t(getBounds().getHeight() * ratio), previousView.y + previousView.height - y0);
    const rux::Rect canvas{x0, y0, w, h};
    const float cw = std::max(getBounds().getWidth(), 1.0f), ch = std::max(getBounds().getHeight(), 1.0f);
    rux::Render::setViewRect(canvas);
    rux::Render::setScissorRect(canvas);
    rux::Render::pushBlendState(mOutlineBlend.get());
    rux::Render::pushRasterState(mOutlineRaster.get());
    rux::Render::setShader(&mOutlineShader->getShader());
    // The dashes move with the clock (seconds modulo 1).
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    rux::Render::setParam1f(RUX_PARAM("uPhase"), float(seconds - std::floor(seconds)));
    rux::Render::setParam1f(RUX_PARAM("uEdgeThreshold"), 0.01f);
    rux::Render::setParam1f(RUX_PARAM("uMaskOpacity"), std::clamp(selectionMaskOpacity, 0.0f, 1.0f));
    // Mask rows go up the canvas as the tile textures' rows do.
    rux::Render::setParam1f(RUX_PARAM("uFlip"), -1.0f);
    const float scaleBias[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    rux::Render::setParam4f(RUX_PARAM("uScaleBias"), scaleBias);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    for (const PaintingTile& tile : project->getPaintingTiles()) {
        const TextureResource* mask = project->getPixelSelection(tile.tile);
        if (!mask || !mask->getTexture().valid(false))
            continue;
        const UDIMTile place = tile.getUITile();
        float tx0 = 0.0f, ty0 = 0.0f, tx1 = 0.0f, ty1 = 0.0f;
        UVToLocal(float(place.u), float(place.v), tx0, ty0);
        UVToLocal(float(place.u + 1), float(place.v + 1), tx1, ty1);
        // The quad's -1..1 onto the tile's rectangle in the surface's clip space.
        const float scale[16] = {(tx1 - tx0) / cw, 0, 0, 0, 0, (ty1 - ty0) / ch, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const float offset[2] = {(tx0 + tx1) / cw - 1.0f, (ty0 + ty1) / ch - 1.0f};
        rux::Render::setParam44f(RUX_PARAM("uMatrix"), scale);
        rux::Render::setParam2f(RUX_PARAM("uOffset"), offset);
        rux::Render::setParamTex(RUX_PARAM("tMask"), &mask->getTexture());
        rux::Render::draw(6, 0);
    }
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::setShader(nullptr);
    rux::Render::setViewRect(previousView);
    rux::Render::setScissorRect(previousScissor);
}

void LayerPainterSurface::drawWireframe() const
{
    const LayerProject* project = LayerProject::selected;
    if (!mView.wireframe || !meshList || !project || !rux::Render::getInitialized() || !GUIDraw::isInitialized())
        return;
    const std::vector<SubMeshSceneObject*> meshes = meshList();
    if (meshes.empty())
        return;
    if (!mWireShader) {
        mWireShader = ShaderResource::create("data/shader/editor/uvoverlay.vert", "data/shader/editor/uvoverlay.frag",
                                             ShaderResourceDesc());
        rux::BlendStateDesc over;
        over.blendEnable = 1;
        over.srcColor = rux::BLEND_ONE;  // the shader premultiplies
        over.dstColor = rux::BLEND_ONE_MINUS_SRC_ALPHA;
        over.srcAlpha = rux::BLEND_ONE;
        over.dstAlpha = rux::BLEND_ZERO;
        rux::RasterStateDesc lines;
        lines.fillMode = 0;
        lines.cullMode = 0;
        mWireBlend = std::make_unique<rux::BlendState>();
        mWireRaster = std::make_unique<rux::RasterState>();
        if (!mWireBlend->create(over) || !mWireRaster->create(lines))
            mWireShader = nullptr;
    }
    if (!mWireShader || !mWireShader->finalize())
        return;
    // The lines are drawn in the surface's own pixels: the view covers the surface.
    const float ratio = GUIDraw::getPixelRatio();
    float wx = 0.0f, wy = 0.0f;
    makeWorldSpace(wx, wy);
    const rux::Rect previousView = rux::Render::getViewRect(), previousScissor = rux::Render::getScissorRect();
    const uint32_t x0 = uint32_t(std::max(0.0f, wx * ratio)), y0 = uint32_t(std::max(0.0f, wy * ratio));
    if (x0 >= previousView.x + previousView.width || y0 >= previousView.y + previousView.height)
        return;
    const uint32_t w = std::min(uint32_t(getBounds().getWidth() * ratio), previousView.x + previousView.width - x0);
    const uint32_t h = std::min(uint32_t(getBounds().getHeight() * ratio), previousView.y + previousView.height - y0);
    const rux::Rect canvas{x0, y0, w, h};
    const CanvasRect r = getCanvasRect();
    const float cw = std::max(getBounds().getWidth(), 1.0f), ch = std::max(getBounds().getHeight(), 1.0f);
    const float su = r.maxU - r.minU, sv = r.maxV - r.minV;
    if (su <= 0.0f || sv <= 0.0f)
        return;
    rux::Render::setViewRect(canvas);
    rux::Render::setScissorRect(canvas);
    rux::Render::pushBlendState(mWireBlend.get());
    rux::Render::pushRasterState(mWireRaster.get());
    rux::Render::setShader(&mWireShader->getShader());
    const float origin[2] = {0.0f, 0.0f};
    rux::Render::setParam2f(RUX_PARAM("uUDIMTile"), origin);
    const float colour[4] = {mView.wireframeR, mView.wireframeG, mView.wireframeB, mView.wireframeStrength};
    rux::Render::setParam4f(RUX_PARAM("uColor"), colour);
    for (SubMeshSceneObject* sub : meshes) {
        const MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
        const MeshBuffer* buffer = parent ? parent->getRenderable().meshBuffer.get() : nullptr;
        if (!buffer || !buffer->mLayout.valid(false))
            continue;
        // A material set's meshes lie over 0..1: they move onto their set's cell.
        float cellU = 0.0f, cellV = 0.0f;
        if (project->options.tmode == LayerProject::kTileModeMultipleSets && sub->getMaterial())
            for (const PaintingTile& tile : project->getPaintingTiles())
                if (tile.matname == sub->getMaterial()->name) {
                    cellU = float(tile.getUITile().u);
                    cellV = float(tile.getUITile().v);
                    break;
                }
        // u lands at R.x0 + 0.5 + (u + cell - minU) (R.width - 1) / su points.
        float scaleBias[4];
        scaleBias[0] = (r.x1 - r.x0 - 1.0f) / (su * cw);
        scaleBias[1] = (r.y1 - r.y0 - 1.0f) / (sv * ch);
        scaleBias[2] = (r.x0 + 0.5f) / cw - (r.minU - cellU) * scaleBias[0];
        scaleBias[3] = (r.y0 + 0.5f) / ch - (r.minV - cellV) * scaleBias[1];
        rux::Render::setParam4f(RUX_PARAM("uScaleBias"), scaleBias);
        buffer->bind();
        rux::Render::setVertexLayout(const_cast<rux::VertexLayout*>(&buffer->mLayout));
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::drawIndexed(sub->getIndexRange().indexCount, sub->getIndexRange().firstIndex);
    }
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::setViewRect(previousView);
    rux::Render::setScissorRect(previousScissor);
}

void LayerPainterSurface::setPan(float x, float y)
{
    if (std::isfinite(x) && std::isfinite(y)) {
        mView.panX = x;
        mView.panY = y;
    }
}

void LayerPainterSurface::setZoom(float zoom)
{
    if (std::isfinite(zoom))
        mView.zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
}

CanvasRect LayerPainterSurface::getCanvasRect() const
{
    CanvasRect rect;
    getCanvasUVBounds(rect.minU, rect.minV, rect.maxU, rect.maxV);
    const float w = getBounds().getWidth(), h = getBounds().getHeight();
    const float ratio = getCanvasAspect() * (rect.maxU - rect.minU) / (rect.maxV - rect.minV);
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
    return width * height > 0.0f ? width / height : 1.0f;
}

int32_t LayerPainterSurface::getDisplayChannel() const
{
    const LayerProject* project = LayerProject::selected;
    if (!project)
        return mSelectedChannel;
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
    if (channel < 0 || channel >= kChannelCount)
        return false;
    return !channelIsPerceptualColor(channel) && !project->getFinalChannelFormat(channel).srgb;
}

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
    makeLocalSpace(x, y);
    const CanvasRect r = getCanvasRect();
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    CanvasLocalInput local;
    local.record = record;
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
    const float fill = std::max((u1 - u0) / spanU, aspect * (v1 - v0) / spanV);
    if (!(fill > 0.0f)) {
        frameAll();
        return;
    }
    // The box's middle goes to the surface's centre, as a fraction of the canvas.
    const float panU = (u0 + u1 - 2.0f * minU) / (2.0f * spanU) - 0.5f;
    const float panV = (v0 + v1 - 2.0f * minV) / (2.0f * spanV) - 0.5f;
    // The view keeps its pan in points: the fraction of the canvas at the new zoom.
    setZoom(1.0f / fill);
    mView.panX = mView.panY = 0.0f;
    const CanvasRect canvas = getCanvasRect();
    setPan(-panU * (canvas.x1 - canvas.x0), -panV * (canvas.y1 - canvas.y0));
    if (onViewChanged)
        onViewChanged();
}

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
        setZoom(mView.zoom * std::pow(1.1f, amount));
        if (onViewChanged)
            onViewChanged();
    }
    InputSurface::scrollWheel(amount, input);
    return true;
}

}  // namespace qorv
