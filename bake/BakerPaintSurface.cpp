// The mask painter's canvas: the view (zoom and pan), its input, and the ID render that
// turns a canvas point into a sub-mesh's triangle without casting rays.

#include "bake/BakerPaintDevice.h"
#include "bake/BakerDeviceStates.h"
#include "bake/BakerPaintMeshes.h"
#include "bake/VPGuideBaker.h"

#include "app/Input.h"
#include "app/WindowSystem.h"
#include "core/AxisBounds.h"
#include "core/Log.h"
#include "geometry/GeomUtil.h"
#include "geometry/MeshBuffer.h"
#include "geometry/MeshEditor.h"
#include "gui/GUIDraw.h"
#include "image/Image.h"
#include "render/PassStates.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/TextureDesc.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

using namespace rux::literals;

// The first call settles the outcome: prepared is set before anything is made, so a failure is
// neither tried nor logged again, and later calls only return ready. The && chain stops at the
// first part that fails.
bool BakerPaintSurface::Device::prepare() {
    if (prepared)
        return ready;
    prepared = true;
    idShader = ShaderResource::create("data/shader/bake/IDCache.vert", "data/shader/bake/IDCache.frag",
                                      ShaderResourceDesc());
    ready = idShader && bakerCreateTwoSidedRaster(raster, 1) && createNoDepthState(noDepth);
    if (!ready)
        Log::error("The bake mask painter's canvas cannot find meshes: its shader or device state could not be made");
    return ready;
}

// Works like prepare(), with its own pair of flags, so a canvas that only looks up IDs never loads
// these two programs.
bool BakerPaintSurface::Device::prepareOverlay() {
    if (overlayPrepared)
        return overlayReady;
    overlayPrepared = true;
    wireShader = ShaderResource::create("data/shader/editor/uvoverlay.vert", "data/shader/editor/uvoverlay.frag",
                                        ShaderResourceDesc());
    previewShader = ShaderResource::create("data/shader/bake/brushPreview.vert", "data/shader/bake/brushPreview.frag",
                                           ShaderResourceDesc());
    // prepare() comes in here because drawOverlay() also uses raster and noDepth, which only
    // prepare() makes. A canvas that cannot render IDs therefore shows no overlay either.
    overlayReady = prepare() && wireShader && previewShader && bakerCreateTwoSidedRaster(wireRaster, 0) &&
                   createOverBlend(over, rux::BLEND_ONE);
    if (!overlayReady)
        Log::error("The bake mask painter's canvas cannot draw the UV wireframe: its shaders or states could not be made");
    return overlayReady;
}

bool BakerPaintSurface::Device::prepareIDs(uint32_t width, uint32_t height) {
    // idOutput doubles as the sign of a usable target: it is reset on failure, so the next call
    // tries again instead of trusting a half-made texture.
    if (idOutput && idTexture.getDesc().width == width && idTexture.getDesc().height == height)
        return true;
    // The output draws into idTexture, so it goes before the texture is created anew under it.
    idOutput.reset();
    rux::TextureDesc desc;
    desc.width = (uint16_t)width;
    desc.height = (uint16_t)height;
    // Two whole 32-bit integers: a 16-bit format would corrupt ids and triangles.
    desc.format = rux::PIXEL_FORMAT_RG32_UINT;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.global = false;
    idOutput = std::make_unique<rux::Output>();
    if (!idTexture.create(desc) || !idOutput->create(&idTexture, nullptr)) {
        idOutput.reset();
        Log::error("The bake mask painter's canvas cannot make its %ux%u ID target", width, height);
        return false;
    }
    return true;
}

BakerPaintSurface::BakerPaintSurface(BakerPaintWindow& window) : mWindow(window), mDevice(std::make_unique<Device>()) {}

BakerPaintSurface::~BakerPaintSurface() = default;

void BakerPaintSurface::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const {
    width = 512.0f;
    height = 512.0f;
    stretchX = stretchY = true;
}

// zoom is the share of the UV square that the canvas shows and offset its corner, so a smaller
// zoom is a closer view. With a width of 512, zoom 0.5 and offset 0.25, x = 256 gives 0.5 * 0.5 +
// 0.25 = 0.5. An empty canvas gives the offset instead of dividing by zero. x and y must already
// be in local space.
void BakerPaintSurface::toUV(float x, float y, float& u, float& v) const {
    const GUIRect& bounds = getBounds();
    u = (bounds.getWidth() > 0.0f ? x / bounds.getWidth() : 0.0f) * zoom + offset[0];
    v = (bounds.getHeight() > 0.0f ? y / bounds.getHeight() : 0.0f) * zoom + offset[1];
}

void BakerPaintSurface::resetView() {
    zoom = 1.0f;
    offset[0] = offset[1] = 0.0f;
    mIDStale = true;
}

// Takes the movement in UV units and subtracts it, so the picture follows the pointer. The clamp
// keeps the shown part inside the UV square: at zoom 0.25 the offset ends at 0.75, and at zoom 1
// it can only be 0. It needs zoom to be at most 1, or the clamp's bounds would cross.
void BakerPaintSurface::pan(float du, float dv) {
    offset[0] = std::clamp(offset[0] - du, 0.0f, 1.0f - zoom);
    offset[1] = std::clamp(offset[1] - dv, 0.0f, 1.0f - zoom);
}

void BakerPaintSurface::zoomAbout(float amount, float u, float v) {
    // A NaN would pass through the clamps below and stay in the view for good, so such input
    // changes nothing.
    if (!std::isfinite(amount) || !std::isfinite(u) || !std::isfinite(v))
        return;
    // A positive amount zooms in: 50 scales zoom by 0.7. Large amounts can make the factor
    // negative, and the lower bound catches that too. The upper bound of 1 is what pan() relies
    // on.
    const float next = std::clamp(zoom * (1.0f - 0.006f * amount), 1.0f / 32.0f, 1.0f);
    // The point under the pointer stays where it is.
    offset[0] = std::clamp(u + (offset[0] - u) * next / zoom, 0.0f, 1.0f - next);
    // Scaling the distance from the point to the offset by next / zoom keeps the point's place on
    // the canvas. From zoom 1 and offset 0, with u = 0.5 and next = 0.7, the offset becomes 0.15,
    // and the canvas's middle still reads 0.15 + 0.5 * 0.7 = 0.5. Near the square's edges the
    // clamp wins and the point may shift.
    offset[1] = std::clamp(v + (offset[1] - v) * next / zoom, 0.0f, 1.0f - next);
    // Assigned last, since both offsets above need the old zoom.
    zoom = next;
}

// Both the overlay and the ID render take their list from here, so what can be hit is what is
// outlined. Without a target, or with one that has no material, the sub-meshes of every material
// are listed.
std::vector<SubMeshSceneObject*> BakerPaintSurface::shownSubMeshes() const {
    SceneObject* overlay = mWindow.getUVOverlay();
    if (!overlay)
        return {};
    BakerPaintWindowTarget* target = mWindow.currentTarget();
    return bakerPaintSubMeshes(*overlay, true, target ? target->material.get() : nullptr);
}

void BakerPaintSurface::drawSelf() const {
    BakerPaintWindowTarget* target = mWindow.currentTarget();
    if (!target || !target->texture)
        return;
    SmartReference<GUITexture> shown = GUIDraw::wrapTexture(target->texture);
    if (!shown)
        return;
    const GUIRect& bounds = getBounds();
    GUIDraw::begin(shown.get(), mWindow.grayscale ? GUIDraw::FillGray : GUIDraw::FillStandard);
    // The UV rectangle starts at offset and is zoom wide and high, the same mapping as toUV(), so
    // the picture and the pointer agree.
    GUIDraw::rect(GUIRect::fromWidthHeightUV(bounds.getX0(), bounds.getY0(), bounds.getWidth(), bounds.getHeight(),
                                             offset[0], offset[1], zoom, zoom));
    // The GUI's drawing is ended before drawOverlay() sets its own states and programs, and the
    // overlay lands on top of the texture.
    GUIDraw::end();
    drawOverlay(*target);
}

void BakerPaintSurface::drawOverlay(const BakerPaintWindowTarget& target) const {
    const std::vector<SubMeshSceneObject*> shown = shownSubMeshes();
    // The device is asked last, so nothing is made until there is something to draw.
    if (shown.empty() || !rux::Render::getInitialized() || !mDevice->prepareOverlay())
        return;
    // The canvas in the frame's pixels: the view maps the canvas's UV square onto it.
    const float s = GUIDraw::getPixelRatio();
    const GUIRect world = getWorldBounds();
    // The corners are held at 0 or above because rux::Rect is filled with unsigned numbers, and
    // the far corner is never before the near one, so the sizes below cannot be negative.
    const float x0 = std::max(world.getX0() * s, 0.0f), y0 = std::max(world.getY0() * s, 0.0f);
    const float x1 = std::max(world.getX1() * s, x0), y1 = std::max(world.getY1() * s, y0);
    if (x1 - x0 < 1.0f || y1 - y0 < 1.0f)
        return;
    // Kept so that the GUI drawn after this canvas gets back its own rectangles; the early returns
    // all come before this point.
    const rux::Rect previousView = rux::Render::getViewRect(), previousScissor = rux::Render::getScissorRect();
    const rux::Rect canvas{(uint32_t)x0, (uint32_t)y0, (uint32_t)(x1 - x0), (uint32_t)(y1 - y0)};
    rux::Render::setViewRect(canvas);
    rux::Render::setScissorRect(canvas);
    // The inverse of toUV(): canvas share = uv / zoom - offset / zoom. At zoom 0.5 and offset
    // 0.25, u = 0.5 gives 1 - 0.5 = 0.5, the middle.
    const float scaleBias[4] = {1.0f / zoom, 1.0f / zoom, -offset[0] / zoom, -offset[1] / zoom};
    const float tile[2] = {(float)target.tile.u, (float)target.tile.v};
    rux::Render::pushBlendState(&mDevice->over);
    rux::Render::pushDepthStencilState(&mDevice->noDepth);
    // Draws every listed sub-mesh with the program set by the caller, so setShader() and the
    // shared parameters must come first. Sub-meshes whose parent has no usable buffer are skipped.
    auto drawAll = [&](bool brush) {
        for (SubMeshSceneObject* sub : shown) {
            const MeshSceneObject* parent = sub->getParentMesh();
            const MeshBuffer* buffer = parent ? parent->getRenderable().meshBuffer.get() : nullptr;
            if (!buffer || !buffer->mLayout.valid(false))
                continue;
            if (brush) {
                // The brush is held in world space and each parent has its own transform, so the
                // matrix is set anew before each draw.
                float matrix[16];
                bakerBrushMatrix(parent->getRenderable().transform.m, VPGuideBaker::BrushPos,
                                      VPGuideBaker::BrushRadius, matrix);
                rux::Render::setParam44f("uModelBrushMatrix"_sp, matrix);
            }
            buffer->bind();
            rux::Render::setVertexLayout(const_cast<rux::VertexLayout*>(&buffer->mLayout));
            // The buffer belongs to the parent mesh and is shared by its sub-meshes; the range
            // picks out this one's indices.
            rux::Render::drawIndexed(sub->getRenderable().range.indexCount, sub->getRenderable().range.firstIndex);
        }
    };
    rux::Render::pushRasterState(&mDevice->wireRaster);
    mDevice->wireShader->finalize();
    rux::Render::setShader(&mDevice->wireShader->getShader());
    const float wireColor[4] = {0.9f, 0.3f, 0.0f, 0.6f};
    rux::Render::setParam4f("uColor"_sp, wireColor);
    rux::Render::setParam4f("uScaleBias"_sp, scaleBias);
    rux::Render::setParam2f("uUDIMTile"_sp, tile);
    drawAll(false);
    rux::Render::popRasterState();
    // No brush: the guide's marker far away, or a radius that would divide by zero.
    if (VPGuideBaker::BrushPos.x > -1e19f && VPGuideBaker::BrushRadius > 0.0f) {
        rux::Render::pushRasterState(&mDevice->raster);
        mDevice->previewShader->finalize();
        rux::Render::setShader(&mDevice->previewShader->getShader());
        const float brushColor[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        // The flow is squared before it reaches the preview program; the sharpness goes in as it
        // is.
        const float shape[2] = {mWindow.brushFlow * mWindow.brushFlow, mWindow.brushSharpness};
        rux::Render::setParam4f("uColor"_sp, brushColor);
        rux::Render::setParam2f("uShape"_sp, shape);
        rux::Render::setParam4f("uScaleBias"_sp, scaleBias);
        rux::Render::setParam2f("uUDIMTile"_sp, tile);
        drawAll(true);
        rux::Render::popRasterState();
    }
    // The states come off in the reverse order of their pushes, and each raster state was already
    // popped by its own pass.
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
    rux::Render::setViewRect(previousView);
    rux::Render::setScissorRect(previousScissor);
}

// Leaves in mIDImage a picture of the current view in which each pixel holds an object id and a
// triangle number. True means the image is there and up to date. On failure the old image and key
// stay, so callers must not read the image after false, and the next call tries again.
bool BakerPaintSurface::renderIDs() {
    const GUIRect& bounds = getBounds();
    const uint32_t width = (uint32_t)std::max(1.0f, std::round(bounds.getWidth()));
    const uint32_t height = (uint32_t)std::max(1.0f, std::round(bounds.getHeight()));
    // Rendered again only when what it shows may have changed: the view, the target, the
    // overlay object's sub-meshes and their meshes, or a recorded edit.
    const std::vector<SubMeshSceneObject*> shown = shownSubMeshes();
    BakerPaintWindowTarget* current = mWindow.currentTarget();
    uint64_t key = 14695981039346656037ull;
    // An FNV-1a style hash over whole 64-bit words. The order of the values counts, so the same
    // sub-meshes listed in another order also cause a new render.
    auto mix = [&key](uint64_t value) { key = (key ^ value) * 1099511628211ull; };
    uint32_t bits[3];
    // The floats are hashed by their bits, so even the smallest pan or zoom changes the key.
    std::memcpy(&bits[0], &zoom, 4);
    std::memcpy(&bits[1], &offset[0], 4);
    std::memcpy(&bits[2], &offset[1], 4);
    for (const uint32_t b : bits)
        mix(b);
    // Two 32-bit values share one word, one in each half, so 512 x 256 and 256 x 512 give
    // different words.
    mix((uint64_t)width << 32 | height);
    mix(current ? (uint64_t)(uint32_t)current->tile.u << 32 | (uint32_t)current->tile.v : ~0ull);
    mix(current ? (uint64_t)(uintptr_t)current->material.get() : 0);
    mix(uvOverlayID);
    mix(HistoryChunk::sID);
    for (const SubMeshSceneObject* sub : shown) {
        const SparseMesh::Source source = sub->getSparseSource();
        mix(sub->id);
        // The mesh and buffer addresses stand for the geometry: replacing either changes the key
        // without reading any vertices.
        mix((uint64_t)(uintptr_t)source.mesh);
        mix((uint64_t)(uintptr_t)source.buffers);
        mix((uint64_t)source.firstIndex << 32 | source.indexCount);
    }
    // The size is compared as well as hashed, because readID() indexes the image by it. mIDStale
    // forces a render whatever the key says.
    if (!mIDStale && key == mIDKey && mIDImage && mIDImage->getWidth() == width && mIDImage->getHeight() == height)
        return true;
    if (!rux::Render::getInitialized() || !mDevice->prepare() || !mDevice->prepareIDs(width, height))
        return false;
    const float tile[2] = {current ? (float)current->tile.u : 0.0f, current ? (float)current->tile.v : 0.0f};
    const float scaleBias[4] = {1.0f / zoom, 1.0f / zoom, -offset[0] / zoom, -offset[1] / zoom};
    // Two integers a pixel: 512 x 512 needs 524288 of them, 2 MiB.
    std::vector<uint32_t> pairs((size_t)width * height * 2);
    {
        // The scope matters: the read-back below needs this output still bound, and the destructor
        // restores the previous one on the failing return as well.
        BakerPaintBinding binding(*mDevice->idOutput);
        // Zero marks a pixel no triangle covers, which uvCast() takes as a miss.
        rux::Render::clear(rux::CLEAR_COLOR_ALL, 0, 0, 0, 0);
        rux::Render::pushRasterState(&mDevice->raster);
        rux::Render::pushDepthStencilState(&mDevice->noDepth);
        mDevice->idShader->finalize();
        rux::Render::setShader(&mDevice->idShader->getShader());
        // No vertex layout and a draw without indices: the vertex program has to fetch its
        // vertices from the buffers bound for each sub-mesh, beginning at uStartIndex.
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setParam4f("uScaleBias"_sp, scaleBias);
        rux::Render::setParam2f("uUDIMTile"_sp, tile);
        for (SubMeshSceneObject* sub : shown) {
            const SparseMesh::Source source = sub->getSparseSource();
            if (!source.buffers || source.indexCount < 3)
                continue;
            // Ids count up from 1 in a scene: the low 32 bits are the id.
            rux::Render::setParam1i("uObjectID"_sp, (int32_t)(uint32_t)sub->id);
            rux::Render::setParam1i("uStartIndex"_sp, (int32_t)source.firstIndex);
            source.buffers->bindCompute(0, false);
            // Only whole triangles are drawn: 8 indices give 6 vertices. With no depth test, a
            // later sub-mesh overwrites an earlier one where their UVs overlap.
            rux::Render::draw(source.indexCount - source.indexCount % 3, 0);
        }
        // Popped before the read-back, so its early return leaves the state stacks balanced.
        rux::Render::popDepthStencilState();
        rux::Render::popRasterState();
        if (!rux::Render::copyOutputToMemory(pairs.data(), rux::Rect{0, 0, width, height}, 0)) {
            Log::error("The bake mask painter's canvas could not read its ID image back");
            return false;
        }
    }
    SmartReference<Image> image(Image::create(ImageDesc(width, height, ImageFormat::RG32_UINT), "paint canvas ids"));
    if (!image)
        return false;
    // Read-backs start at the bottom row; the image starts at the top.
    const uint64_t rowSize = image->getRowSize();
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(image->getData() + (uint64_t)y * rowSize,
                    reinterpret_cast<const uint8_t*>(pairs.data()) + (uint64_t)(height - 1 - y) * rowSize, rowSize);
    mIDImage = image;
    mIDStale = false;
    // Stored only once the image is complete, so a failed render is never taken for a current one.
    mIDKey = key;
    return true;
}

// x and y are canvas pixels with y counted from the top. renderIDs() has to run first in the test,
// since it makes the image the bounds are compared with. True only means the pixel was read: an
// uncovered one gives objectID 0. On false the outputs are untouched.
bool BakerPaintSurface::readID(int x, int y, uint32_t& objectID, uint32_t& triangle) {
    if (!renderIDs() || x < 0 || y < 0 || x >= (int)mIDImage->getWidth() || y >= (int)mIDImage->getHeight())
        return false;
    // Clip space runs up the ID image: its rows (from the top) run against the canvas's.
    const uint64_t row = mIDImage->getHeight() - 1 - (uint32_t)y;
    uint32_t pair[2];
    // In an image 512 high, y = 0 reads row 511. Each pixel takes 8 bytes, the id first and then
    // the triangle.
    std::memcpy(pair, mIDImage->getData() + row * mIDImage->getRowSize() + (uint64_t)x * 8u, 8);
    objectID = pair[0];
    triangle = pair[1];
    return true;
}

// Finds the world position under a UV point: the ID image names the triangle, and its UV corners
// give the weights for its positions. position, radius and hit are written only on success, and
// hit may be null.
bool BakerPaintSurface::uvCast(uint32_t tileMode, float u, float v, vec3& position, float& radius,
                               SubMeshSceneObject** hit) {
    SceneObject* overlay = mWindow.getUVOverlay();
    if (!overlay || !std::isfinite(u) || !std::isfinite(v) || !renderIDs())
        return false;
    // Undoes toUV() in image pixels: at zoom 0.5, offset 0.25 and width 512, u = 0.5 gives 256. A
    // point outside the shown part of the UV square is a miss, even if a triangle lies there.
    const float px = (u - offset[0]) / zoom * (float)mIDImage->getWidth();
    const float py = (v - offset[1]) / zoom * (float)mIDImage->getHeight();
    if (!(px >= 0.0f && py >= 0.0f && px < (float)mIDImage->getWidth() && py < (float)mIDImage->getHeight()))
        return false;
    uint32_t objectID = 0, triangle = 0;
    // This calls renderIDs() a second time, which normally just finds the key unchanged.
    if (!readID((int)px, (int)py, objectID, triangle) || objectID == 0 || !Editor::Main || !Editor::Main->getScene())
        return false;
    SceneObject* object = Editor::Main->getScene()->findObjectByID(objectID);
    // The type is checked before the static_cast, since the lookup is by id alone.
    if (!object || object->getType() != SubMeshSceneObject::kType)
        return false;
    auto* sub = static_cast<SubMeshSceneObject*>(object);
    const MeshSceneObject* parent = sub->getParentMesh();
    const Mesh* mesh = sub->getMesh();
    const float* positions[3] = {};
    const float* texCoords[3] = {};
    if (!parent || !mesh || !MeshEditor::getTriangle(mesh, triangle, positions, texCoords) || !positions[0] ||
        !positions[1] || !positions[2] || !texCoords[0] || !texCoords[1] || !texCoords[2])
        return false;
    auto corner = [&](int k) {
        float cu = texCoords[k][0], cv = texCoords[k][1];
        // In this mode each corner is wrapped into 0..1 on its own: 1.25 becomes 0.25 and -0.25
        // becomes 0.75.
        if (tileMode == 2) {
            cu -= std::floor(cu);
            cv -= std::floor(cv);
        }
        return vec4(cu, cv, 0.0f, 0.0f);
    };
    // UVs and positions both vary linearly over a triangle, so weights found in UV space also hold
    // for the model positions below.
    const vec4 w = GeomUtil::uvToBarycentric(vec4(u, v, 0.0f, 0.0f), corner(0), corner(1), corner(2));
    float local[3];
    for (int c = 0; c < 3; ++c)
        local[c] = w.x * positions[0][c] + w.y * positions[1][c] + w.z * positions[2][c];
    float world[3];
    parent->getRenderable().transform.mulPoint3fv(world, local);
    position = vec3(world[0], world[1], world[2]);
    // Used when the scene has no camera or the sub-mesh has no valid bounds.
    float distance = 1.0f;
    const Scene* scene = Editor::Main->getScene();
    AxisBounds bounds;
    sub->getBoundsDeep(bounds, false, true);
    if (scene->camera && bounds.isValid()) {
        const matrix eye = scene->camera->getWorldTransform();
        const float centre[3] = {(bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f,
                                 (bounds.min.z + bounds.max.z) * 0.5f};
        // Measured from the camera's translation to the centre of the sub-mesh's bounds, not to
        // the point hit, so the brush keeps one size all over a sub-mesh while the camera rests.
        distance = std::hypot(centre[0] - eye.m[12], centre[1] - eye.m[13], centre[2] - eye.m[14]);
    }
    const float pi = 3.14159265358979f;
    // Half the spray angle, turned from degrees to radians: 60 degrees at a distance of 4 gives
    // sin(30 degrees) * 4 = 2.
    radius = std::sin(mWindow.getSprayAngle() * 0.5f * pi / 180.0f) * distance;
    if (hit)
        *hit = sub;
    return true;
}

void BakerPaintSurface::mouseDown(MouseButton button, float x, float y, const Input& input) {
    if (button != Input::LMB)
        return;
    makeLocalSpace(x, y);
    float u = 0.0f, v = 0.0f;
    toUV(x, y, u, v);
    // Kept for mouseDrag() and mouseUp(), which must know that this press picks a colour. Alt is
    // looked at before Control, so with both held the press picks.
    mPicked = input.isAltModDown(true);
    if (mPicked) {
        mWindow.colorPick(u, v);
        return;
    }
    mWindow.canvasPaint3D(u, v, BakerPaintWindow::strokePressure(input),
                          BakerPaintWindow::strokeMode(input, input.isControlModDown(true)));
}

void BakerPaintSurface::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) {
    const GUIRect& bounds = getBounds();
    if (button == Input::MMB || button == Input::RMB) {
        // Pixels become UV units: 64 pixels on a canvas 512 wide at zoom 0.5 pan by 0.0625.
        if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
            pan(dx / bounds.getWidth() * zoom, dy / bounds.getHeight() * zoom);
        return;
    }
    if (button != Input::LMB || mPicked)
        return;
    // Each step of a stroke paints as a press does, with pressure and mode read afresh from the
    // input.
    mouseDown(button, x, y, input);
}

void BakerPaintSurface::mouseUp(MouseButton button, float, float, const Input&) {
    if (button != Input::LMB)
        return;
    // Every stroke is kept, whatever the modifiers at its release (an Inverse stroke
    // ends with Control held); only a pick paints nothing.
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
    // The position goes to the window even when no mesh lies under the pointer; only the 3D brush
    // below needs a hit.
    mWindow.setBrushPos(u, v);
    if (mWindow.brushTracker && !getMouseOver())
        mWindow.brushTracker[2] = 0.0f;
    vec3 position;
    float radius = 1.0f;
    // The cast fills locals, so a miss leaves the shared brush where it last hit, and position and
    // radius change together.
    if (uvCast(mWindow.tileMode, u, v, position, radius, nullptr)) {
        VPGuideBaker::BrushPos = position;
        VPGuideBaker::BrushRadius = radius;
    }
}

// Uses the pointer's place from input. The UV point is taken under the old view, which zoomAbout()
// needs to hold it still. The result is true even when zoom is already at its limit.
bool BakerPaintSurface::scrollWheel(float amount, const Input& input) {
    float x = input.mouse.x, y = input.mouse.y;
    makeLocalSpace(x, y);
    float u = 0.0f, v = 0.0f;
    toUV(x, y, u, v);
    zoomAbout(amount, u, v);
    return true;
}

void BakerPaintSurface::setMouseOver(bool over) {
    // The cursor is pushed or popped only when the state changes, so repeated calls keep the
    // cursor stack balanced. The comparison needs the old state and so comes before the base call.
    if (over != getMouseOver()) {
        if (over)
            WindowSystem::pushMouseCursor(2);
        else
            WindowSystem::popMouseCursor();
    }
    Control::setMouseOver(over);
    if (!over)
        mWindow.clearBrushPos();
}

}  // namespace qorv
