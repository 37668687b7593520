/*
 * Collects rectangles into a sixteen-slot buffer shared by the whole process and passes them to a
 * replaceable backend, together with scissors converted from points to device pixels. After init,
 * a frame runs beginScene, then batches of begin, rectangles and end, then endScene; the pending
 * buffer and the scissor stack carry state between these calls. Lines, outlines and frames are all
 * reduced to slots taken from inlineRect, which flushes by itself when the buffer is full. Images
 * are found or loaded through createTexture and shared by path, and loadImage either attaches a
 * device texture or just measures the file.
 */
#include "gui/GUIDraw.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/UIFrame.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"
#include "rux/src/Mat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace qorv {

std::unique_ptr<GUIDrawBackend> createDeviceGUIDrawBackend();  // GUIDrawDevice.cpp

namespace {

constexpr const char* kDefaultImagePath = "data/gui/control";
constexpr size_t kImagePathCapacity = 256;  // terminator included

struct DrawState {
    std::unique_ptr<GUIDrawBackend> backend;
    bool initialized = false;
    float pixelRatio = 1.0f;
    float zCoordinate = 0.5f;
    float mipLod = 0.0f;
    int mode = 0;
    GUIRect pending[GUIDraw::kMaxRects];
    int pendingCount = 0;
    // Holds the scissors to go back to, in device pixels; the one in force lives in the backend.
    rux::Rect scissors[GUIDraw::kMaxScissors];
    int scissorDepth = 0;
    std::string imagePath = kDefaultImagePath;
    // The references here keep an image alive after its users drop it, until destroy or the
    // device's release hook clears the map.
    std::map<std::string, SmartReference<GUITexture>> textures;  // by path
};

DrawState& drawState()
{
    static DrawState sState;
    return sState;
}

// The images shared by name may hold device textures: they go before the device.
void holdSharedTexturesWithDevice()
{
    // The plus sign turns the captureless lambda into a plain function pointer.
    RenderDevice::addReleaseHook(+[] { drawState().textures.clear(); });
}

// Drawing calls made before init land in a recorder instead of on a null pointer. Since init keeps
// a backend that is already there, drawing belongs after init.
GUIDrawBackend& backend()
{
    DrawState& s = drawState();
    if (!s.backend)
        s.backend = std::make_unique<GUIDrawRecorder>();
    return *s.backend;
}

// Truncates toward zero: 3 points at a ratio of 1.5 give 4.5 and so 4 pixels. The test for zero or
// less comes first because converting a negative float to an unsigned integer is undefined.
uint32_t toPixels(uint32_t points, float ratio)
{
    const float p = float(points) * ratio;
    return p <= 0.0f ? 0u : uint32_t(p);
}

// Builds the map keys for both createTexture and setTextureSize, so a size set for "ok.png" and a
// later lookup of "ok.png" meet at "data/gui/control/ok.png".
std::string withPrefix(const std::string& name)
{
    if (FileSystem::isAbsolutePath(name.c_str()))
        return name;
    return std::string(kDefaultImagePath) + "/" + name;
}

SmartReference<GUITexture> loadTexture(const std::string& path, bool doubleResolution, int wrap, int filter,
                                       bool reportMissing)
{
    SmartReference<GUITexture> texture(new GUITexture());
    texture->name = path;
    // Must be set before loadImage, which turns it into a load flag of the texture resource.
    texture->doubleResolution = doubleResolution;
    if (!GUIDraw::loadImage(*texture, path.c_str(), wrap, filter, reportMissing))
        return nullptr;
    return texture;
}

}  // namespace

// Leaves the layer uninitialized, so init has to run again before the new backend is used. The old
// backend is told to destroy its objects while it still exists, and just when init had been run on
// it.
void GUIDraw::setBackend(std::unique_ptr<GUIDrawBackend> backend)
{
    DrawState& s = drawState();
    if (s.initialized && s.backend)
        s.backend->destroy();
    s.initialized = false;
    s.backend = std::move(backend);
}

GUIDrawBackend* GUIDraw::getBackend() { return drawState().backend.get(); }

void GUIDraw::init(float pixelRatio)
{
    DrawState& s = drawState();
    if (s.initialized)
        return;
    if (!s.backend)
        s.backend = createDeviceGUIDrawBackend();
    // If the backend cannot start, a recorder takes its place and the layer still counts as
    // initialized. Callers can go on drawing without checks, and the device is not tried again
    // until destroy and another init.
    if (!s.backend || !s.backend->init()) {
        Log::error("GUIDraw::init - the fill shaders could not be created; the GUI draws nothing");
        s.backend = std::make_unique<GUIDrawRecorder>();
        s.backend->init();
    }
    s.zCoordinate = 0.5f;
    s.mipLod = 0.0f;
    s.pixelRatio = pixelRatio > 0.0f ? pixelRatio : 1.0f;
    s.pendingCount = 0;
    s.scissorDepth = 0;
    s.initialized = true;
}

bool GUIDraw::isInitialized() { return drawState().initialized; }

// Also drops a backend given through setBackend, so the next init asks for the device one unless
// another is set first. Images still referenced elsewhere outlive the cleared map.
void GUIDraw::destroy()
{
    DrawState& s = drawState();
    if (s.initialized && s.backend)
        s.backend->destroy();
    s.initialized = false;
    s.backend.reset();
    s.textures.clear();
    s.pendingCount = 0;
    s.scissorDepth = 0;
    s.imagePath = kDefaultImagePath;
}

// Zero, negative and NaN ratios become 1, because getScissor and stretchedFrameRect divide by this
// value.
void GUIDraw::setPixelRatio(float pixelsPerPoint) { drawState().pixelRatio = pixelsPerPoint > 0.0f ? pixelsPerPoint : 1.0f; }
float GUIDraw::getPixelRatio() { return drawState().pixelRatio; }
void GUIDraw::setZCoordinate(float z) { drawState().zCoordinate = z; }
// Hands out the address of the live setting; a value written through it is picked up by the next
// begin, not by a batch already begun.
float* GUIDraw::getZCoordinateSetting() { return &drawState().zCoordinate; }
void GUIDraw::setMipLOD(float lod) { drawState().mipLod = lod; }
float* GUIDraw::getMipLod() { return &drawState().mipLod; }

// ---- Scene and scissors ----

void GUIDraw::beginScene(bool intersect)
{
    // The backend's states go in before the scissor is pushed, and endScene undoes the two in the
    // same order, so each beginScene needs one endScene.
    backend().beginScene();
    // The view is given in pixels; as a point rectangle it is scaled like any other and
    // then clamped to the target.
    pushScissor(backend().getViewRect(), intersect);
}

void GUIDraw::endScene()
{
    backend().endScene();
    popScissor();
}

void GUIDraw::setBlend(int mode) { backend().setBlend(mode); }

// Does not flush pending rectangles: those added before a push but drawn after it are cut by the
// new scissor, so close the batch with end first.
void GUIDraw::pushScissor(const rux::Rect& rect, bool intersect)
{
    DrawState& s = drawState();
    GUIDrawBackend& b = backend();
    const float p = s.pixelRatio;
    rux::Rect pixels{toPixels(rect.x, p), toPixels(rect.y, p), toPixels(rect.width, p), toPixels(rect.height, p)};
    const rux::Rect current = b.getScissor();
    if (intersect) {
        // The edges are summed in 64 bits so that x plus width cannot wrap. With a new span of 50
        // to 150 and a current one of 100 to 200, right is 150 and x is 100, leaving a width of
        // 50. Spans that do not meet give a width or height of 0 rather than an unsigned
        // underflow.
        const uint64_t right = std::min(uint64_t(pixels.x) + pixels.width, uint64_t(current.x) + current.width);
        const uint64_t top = std::min(uint64_t(pixels.y) + pixels.height, uint64_t(current.y) + current.height);
        const uint32_t x = std::max(pixels.x, current.x), y = std::max(pixels.y, current.y);
        pixels = {x, y, right > x ? uint32_t(right - x) : 0u, top > y ? uint32_t(top - y) : 0u};
    }
    if (s.scissorDepth >= kMaxScissors)
        Log::error("GUIDraw::pushScissor overflow");
    else
        s.scissors[s.scissorDepth++] = current;
    b.setScissor(pixels);
}

void GUIDraw::pushScissor(const GUIRect& rect, bool intersect)
{
    // Clamps the edges and not the size, so the part left of or below zero is cut off: a rectangle
    // from -10 to 20 becomes x 0 with width 20, not 30. Reversed edges give an empty rectangle.
    const auto clampPoint = [](float v) { return v <= 0.0f ? 0u : uint32_t(v); };
    const uint32_t x = clampPoint(rect.getX0()), y = clampPoint(rect.getY0());
    const uint32_t x1 = clampPoint(rect.getX1()), y1 = clampPoint(rect.getY1());
    pushScissor(rux::Rect{x, y, x1 > x ? x1 - x : 0u, y1 > y ? y1 - y : 0u}, intersect);
}

void GUIDraw::pushScissorNone() { pushScissor(backend().getViewRect(), false); }

void GUIDraw::popScissor()
{
    DrawState& s = drawState();
    // A pop on an empty stack leaves the backend's scissor as it is.
    if (s.scissorDepth <= 0)
        return;
    backend().setScissor(s.scissors[--s.scissorDepth]);
}

int GUIDraw::getScissorDepth() { return drawState().scissorDepth; }

void GUIDraw::getScissor(rux::Rect& rect)
{
    const rux::Rect pixels = backend().getScissor();
    const float p = drawState().pixelRatio;
    // Truncates a second time, so a round trip can lose a point: 3 points at 1.5 became 4 pixels,
    // which read back as 2.
    rect = {uint32_t(float(pixels.x) / p), uint32_t(float(pixels.y) / p), uint32_t(float(pixels.width) / p),
            uint32_t(float(pixels.height) / p)};
}

bool GUIDraw::rectIsVisible(const GUIRect& rect)
{
    const float* m = rux::Mat::getModelViewProj();  // column-major
    const rux::Rect view = backend().getViewRect();
    const rux::Rect scissor = backend().getScissor();
    // Maps a model y to a pixel row using just the y scale and y offset of the matrix, so it holds
    // for transforms without rotation, shear or perspective. With m[5] 0.01, m[13] -1 and a view
    // 200 high, y 100 gives 0 in clip space and row 100.
    const auto row = [&](float y) { return ((y * m[5] + m[13]) * 0.5f + 0.5f) * float(view.height); };
    const float bottom = row(rect.getY0()), top = row(rect.getY1());
    return float(scissor.y) <= top && bottom <= float(scissor.y) + float(scissor.height);
}

// Runs the other way from rectIsVisible: scissor pixels to the range -1 to 1, then through the
// scale and offset of the inverse matrix, under the same limit to unrotated, flat transforms.
void GUIDraw::getVisibleRect(float& x0, float& y0, float& x1, float& y1)
{
    const float* inv = rux::Mat::getInvModelViewProj();  // column-major
    const rux::Rect view = backend().getViewRect();
    const rux::Rect scissor = backend().getScissor();
    // An empty view would divide by zero, so its size counts as 1.
    const float vw = view.width ? float(view.width) : 1.0f, vh = view.height ? float(view.height) : 1.0f;
    const float nx0 = 2.0f * float(scissor.x) / vw - 1.0f, ny0 = 2.0f * float(scissor.y) / vh - 1.0f;
    const float nx1 = 2.0f * float(scissor.x + scissor.width) / vw - 1.0f;
    const float ny1 = 2.0f * float(scissor.y + scissor.height) / vh - 1.0f;
    x0 = nx0 * inv[0] + inv[12];
    x1 = nx1 * inv[0] + inv[12];
    y0 = ny0 * inv[5] + inv[13];
    y1 = ny1 * inv[5] + inv[13];
}

// ---- Batches ----

void GUIDraw::begin(const GUITexture* texture, FillMode mode, int channel)
{
    DrawState& s = drawState();
    s.mode = mode;
    // Any channel outside 0 to 4 reaches the backend as -1, which the fill shaders treat as no
    // channel selected. The z coordinate and mip level are read here, once per batch.
    backend().begin(texture, mode, channel >= 0 && channel <= 4 ? channel : -1, s.zCoordinate, s.mipLod);
}

// When all 16 slots are taken, the 17th request draws them and starts again at slot 0; the backend
// keeps the state of the last begin, so the batch simply continues. Fill the returned slot before
// asking for another, since a flush draws and then reuses it.
GUIRect* GUIDraw::inlineRect()
{
    DrawState& s = drawState();
    if (s.pendingCount >= kMaxRects)
        end();
    return &s.pending[s.pendingCount++];
}

void GUIDraw::rect(const GUIRect& rect) { *inlineRect() = rect; }

// An empty batch makes no draw call. The count is reset after drawing, which leaves the old
// contents in the slots.
void GUIDraw::end()
{
    DrawState& s = drawState();
    if (s.pendingCount <= 0)
        return;
    backend().drawRects(s.pending, s.pendingCount);
    s.pendingCount = 0;
}

// Widens the segment into a quad by moving both ends half the width sideways. From (0,0) to (10,0)
// with width 2, k is 0.1, ox is 1 and oy is 0, so the corners are (0,1), (0,-1), (10,-1) and
// (10,1). A segment of zero length gets k 0 and collapses to a point instead of dividing by zero.
void GUIDraw::line(float x0, float y0, float x1, float y1, float width, float r, float g, float b, float a)
{
    const float dx = x1 - x0, dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float k = length > 0.0f ? width * 0.5f / length : 0.0f;
    const float ox = dx * k, oy = dy * k;
    GUIRect* q = inlineRect();
    *q = GUIRect(0.0f, 0.0f, 1.0f, 1.0f);
    const float corners[4][2] = {{x0 - oy, y0 + ox}, {x0 + oy, y0 - ox}, {x1 + oy, y1 - ox}, {x1 - oy, y1 + ox}};
    // Both texture coordinates run from 0 at the start of the line to 1 at its end, so a texture
    // is read along its diagonal.
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        GUIVertex& v = q->vertex(i);
        v.x = corners[i][0];
        v.y = corners[i][1];
        v.u = v.v = uv[i];
    }
    q->setColor(r, g, b, a);
}

void GUIDraw::outlineRect(const GUIRect& rect, float width, float r, float g, float b, float a, unsigned edges)
{
    // Each strip is centred half a width inside the edge, so the outline stays within the
    // rectangle: with width 2 and a top edge at y 10, the line runs at 9 and covers 8 to 10.
    const float h = width * 0.5f;
    const float x0 = rect.getX0(), y0 = rect.getY0(), x1 = rect.getX1(), y1 = rect.getY1();
    if (edges & EdgeTop)
        line(x0, y1 - h, x1, y1 - h, width, r, g, b, a);
    if (edges & EdgeBottom)
        line(x0, y0 + h, x1, y0 + h, width, r, g, b, a);
    if (edges & EdgeLeft)
        line(x0 + h, y1, x0 + h, y0, width, r, g, b, a);
    if (edges & EdgeRight)
        line(x1 - h, y1, x1 - h, y0, width, r, g, b, a);
}

void GUIDraw::stretchedFrameRect(const GUIRect& rect, float textureWidth, float textureHeight, bool fillCenter)
{
    const float p = drawState().pixelRatio;
    // Rounds down to whole device pixels so the pieces meet on pixel edges: at a ratio of 2, 3.3
    // points become 6 pixels, or 3 points.
    const auto snap = [p](float v) { return std::floor(v * p) / p; };
    const float X0 = snap(rect.getX0()), X1 = snap(rect.getX1()), Y0 = snap(rect.getY0()), Y1 = snap(rect.getY1());
    // Corners are half the texture in size. A 16 by 16 texture on a 100 by 40 rectangle gives
    // 8-point corners and a middle of 84 by 24.
    const float cw = snap(textureWidth * 0.5f), ch = snap(textureHeight * 0.5f);
    const float mw = (X1 - X0) - 2.0f * cw, mh = (Y1 - Y0) - 2.0f * ch;
    struct Piece {
        float x, y, w, h, u0, u1, v0, v1;
    };
    // The stretched pieces use 0.5 for both ends of a texture coordinate, repeating the texture's
    // centre line. The centre piece must stay last, as the loop leaves it out by stopping at 8.
    const Piece pieces[9] = {
        {X0, Y0, cw, ch, 0.0f, 0.5f, 0.0f, 0.5f},
        {X0, Y1 - ch, cw, ch, 0.0f, 0.5f, 0.5f, 1.0f},
        {X1 - cw, Y0, cw, ch, 0.5f, 1.0f, 0.0f, 0.5f},
        {X1 - cw, Y1 - ch, cw, ch, 0.5f, 1.0f, 0.5f, 1.0f},
        {X0 + cw, Y0, mw, ch, 0.5f, 0.5f, 0.0f, 0.5f},
        {X0 + cw, Y1 - ch, mw, ch, 0.5f, 0.5f, 0.5f, 1.0f},
        {X0, Y0 + ch, cw, mh, 0.0f, 0.5f, 0.5f, 0.5f},
        {X1 - cw, Y0 + ch, cw, mh, 0.5f, 1.0f, 0.5f, 0.5f},
        {X0 + cw, Y0 + ch, mw, mh, 0.5f, 0.5f, 0.5f, 0.5f},
    };
    for (int i = 0; i < (fillCenter ? 9 : 8); ++i) {
        const Piece& piece = pieces[i];
        GUIRect* q = inlineRect();
        *q = GUIRect::fromWidthHeightUV(piece.x, piece.y, piece.w, piece.h, piece.u0, piece.v0, piece.u1 - piece.u0,
                                        piece.v1 - piece.v0);
        // Takes the colours of the whole rectangle for every piece, so a gradient starts over in
        // each one.
        q->setColors(rect);
    }
}

void GUIDraw::frame(const GUITexture* texture, const GUIRect& rect, bool fillCenter)
{
    if (!texture)
        return;
    begin(texture);
    stretchedFrameRect(rect, texture->pointWidth(), texture->pointHeight(), fillCenter);
    end();
}

// ---- GUI textures ----

SmartReference<GUITexture> GUIDraw::createTexture(const char* name, int wrap, int filter)
{
    if (!name || !*name) {
        Log::error("GUIDraw::createTexture - no name");
        return nullptr;
    }
    DrawState& s = drawState();
    std::string doubleName;
    // For "ok.png" the dense name is "data/gui/control/ok_2x.png"; a name without a dot has no
    // dense variant.
    if (UIFrame::sMaxPointToPixelMultiplier > 1.0f) {
        const std::string n = name;
        const size_t dot = n.rfind('.');
        if (dot != std::string::npos)
            doubleName = withPrefix(n.substr(0, dot) + "_2x" + n.substr(dot));
    }
    const std::string normalName = withPrefix(name);
    // The cast gives both list entries the same pointer type, without which the list's type cannot
    // be deduced. A hit on either path returns at once, so wrap and filter count just for the
    // first load, and a cached normal image is returned without looking for a dense file.
    for (const std::string* path : {static_cast<const std::string*>(&doubleName), &normalName}) {
        if (path->empty())
            continue;
        auto found = s.textures.find(*path);
        if (found != s.textures.end() && found->second)
            return found->second;
    }
    SmartReference<GUITexture> texture;
    // A missing dense file is expected and stays silent; the normal file is the last chance, so
    // its absence is logged.
    if (!doubleName.empty())
        texture = loadTexture(doubleName, true, wrap, filter, false);
    if (!texture)
        texture = loadTexture(normalName, false, wrap, filter, true);
    if (texture)
        s.textures[texture->name] = texture;
    return texture;
}

void GUIDraw::setTextureSize(const char* name, uint32_t width, uint32_t height, bool doubleResolution)
{
    if (!name || !*name)
        return;
    // Its maker may give the slot a device texture of its own.
    holdSharedTexturesWithDevice();
    // An image already in the map is resized in place, so its holders see the new size. A new
    // entry makes createTexture return it without opening a file.
    SmartReference<GUITexture>& slot = drawState().textures[withPrefix(name)];
    if (!slot) {
        slot = new GUITexture();
        slot->name = withPrefix(name);
    }
    slot->width = width;
    slot->height = height;
    slot->doubleResolution = doubleResolution;
}

void GUIDraw::setImagePath(const char* folder, bool reload)
{
    DrawState& s = drawState();
    const std::string previous = s.imagePath;
    // A null folder keeps the current one, which with reload reads the same files again. Longer
    // paths are cut to 255 characters.
    if (folder)
        s.imagePath.assign(folder, std::min(std::strlen(folder), kImagePathCapacity - 1));
    // An empty old folder would match every name at position 0, so nothing is reloaded then.
    if (!reload || previous.empty())
        return;
    // Every texture of the registry whose name holds the old folder reloads from the new
    // folder and the rest of its name (a reload renames it; collect them first, as the
    // walk cannot survive renames).
    std::vector<std::pair<SmartReference<TextureResource>, std::string>> reloads;
    SmartReference<SmartReferenceObject> walk;
    const char* key = nullptr;
    while (Resource* r = Resource::iterate(walk, &key)) {
        if (r->getType() != TextureResource::kType || !key)
            continue;
        const std::string name = key;
        const size_t at = name.find(previous);
        // Going from "data/gui/control" to "skins/dark", "data/gui/control/ok.png" becomes
        // "skins/dark/ok.png". The list holds references, so the textures stay alive through the
        // reloads.
        if (at != std::string::npos)
            reloads.emplace_back(static_cast<TextureResource*>(r), s.imagePath + name.substr(at + previous.size()));
    }
    walk = nullptr;
    for (auto& [texture, path] : reloads)
        if (!texture->reload(path.c_str()))
            Log::error("GUIDraw::setImagePath - cannot reload %s", path.c_str());
    // GUI images follow their textures' new sizes; images that are only measured (no
    // device) are measured again from the new folder.
    for (auto& [path, texture] : s.textures) {
        if (!texture)
            continue;
        if (texture->resource) {
            const rux::TextureDesc& d = texture->resource->getDesc();
            texture->width = d.width;
            texture->height = d.height;
            continue;
        }
        const size_t at = path.find(previous);
        if (at != std::string::npos && !texture->owned)
            loadImage(*texture, (s.imagePath + path.substr(at + previous.size())).c_str(), 0, 1, true);
    }
}

const char* GUIDraw::getImagePath() { return drawState().imagePath.c_str(); }

// The result is not entered in the map, so each call makes a new image. Its texture pointer is
// borrowed from the resource, whose reference must be held as long as the pointer is used.
SmartReference<GUITexture> GUIDraw::wrapTexture(const SmartReference<TextureResource>& resource)
{
    if (!resource)
        return nullptr;
    SmartReference<GUITexture> picture(new GUITexture());
    picture->name = resource->getName();
    picture->width = resource->getDesc().width;
    picture->height = resource->getDesc().height;
    picture->doubleResolution = (resource->getFlags() & GUITexture::kDoubleResolution) != 0;
    picture->resource = resource;
    picture->texture = &resource->getTexture();
    return picture;
}

// Writes to the image after the last check has passed, so a failed load leaves its previous size
// and texture in place.
bool GUIDraw::loadImage(GUITexture& texture, const char* path, int wrap, int filter, bool reportMissing)
{
    if (!FileSystem::fileExists(path)) {
        if (reportMissing)
            Log::error("GUIDraw::createTexture - cannot open %s", path);
        return false;
    }
    if (rux::Render::getInitialized()) {
        // On the device the image is a texture resource, registered under its path and
        // shared with every other user of that file.
        rux::TextureDesc desc;
        desc.global = false;
        desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = uint8_t(wrap == 1 ? 1 : 0);
        desc.sampler.minifyFilter = desc.sampler.magnifyFilter = uint8_t(filter ? 1 : 0);
        desc.sampler.mipFilter = 0;
        const uint32_t flags = TextureFlags::MipOneLevel | (texture.doubleResolution ? GUITexture::kDoubleResolution : 0);
        SmartReference<Resource> found = TextureResource::create(path, desc, flags, reportMissing);
        // The path may already be registered to another kind of resource, so the type is checked
        // before the cast.
        if (!found || found->getType() != TextureResource::kType) {
            if (found)
                Log::error("GUIDraw::createTexture - %s is registered as something other than a texture", path);
            return false;
        }
        auto* resource = static_cast<TextureResource*>(found.get());
        const rux::TextureDesc& d = resource->getDesc();
        if (d.depth > 1 || d.type != rux::TEXTURE_2D) {
            Log::error("GUIDraw::createTexture - %s is not a flat image the GUI can show", path);
            return false;
        }
        holdSharedTexturesWithDevice();
        texture.resource = resource;
        texture.owned.reset();
        texture.texture = &resource->getTexture();
        texture.width = d.width;
        texture.height = d.height;
        return true;
    }
    // Without a device the image is only measured.
    SmartReference<Image> image = ImageLoader::readFile(path, reportMissing);
    if (!image)
        return false;
    const ImageDesc& d = image->getDesc();
    texture.width = d.width;
    texture.height = d.height;
    return true;
}

GUITexture::GUITexture() = default;
GUITexture::~GUITexture() = default;

void GUIDraw::drawText(const char*, float, float) {}

}  // namespace qorv
