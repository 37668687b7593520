#include "viewport/ViewportCanvas.h"

#include "core/Resource.h"
#include "geometry/MeshBuffer.h"
#include "geometry/MeshEditor.h"
#include "image/Image.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <cmath>
#include <cstring>

namespace qorv {

using namespace rux::literals;

namespace {

struct PickStates {
    rux::RasterState raster;
    rux::DepthStencilState depth;
    bool made = false;
};

PickStates& pickStates()
{
    static PickStates* states = new PickStates;
    if (!states->made && rux::Render::getInitialized()) {
        RenderDevice::addReleaseHook([] {
            states->raster.destroy();
            states->depth.destroy();
            states->made = false;
        });
        rux::RasterStateDesc raster;
        raster.cullMode = 0;
        raster.polyWinding = 1;
        raster.scissorEnable = 0;
        states->raster.create(raster);
        rux::DepthStencilStateDesc depth;
        depth.depthTest = 1;
        depth.depthWrite = 1;
        depth.depthTestFunc = rux::COMPARE_LESS;
        states->depth.create(depth);
        states->made = true;
    }
    return *states;
}

// One pick program for every canvas, released (with its registry entry) before the device.
SmartReference<ShaderResource>& sharedPickShader()
{
    static SmartReference<ShaderResource>* shader = [] {
        auto* slot = new SmartReference<ShaderResource>;
        RenderDevice::addReleaseHook([] {
            SmartReference<ShaderResource>& s = sharedPickShader();
            if (s && Resource::isCached(s.get()))
                Resource::remove(s.get());
            s = nullptr;
        });
        return slot;
    }();
    return *shader;
}

float cross2(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

float wrap(float value) { return std::fmod(value + 1000.0f, 1.0f); }

}  // namespace

ViewportCanvas::ViewportCanvas() = default;
ViewportCanvas::~ViewportCanvas() = default;

vec4 ViewportCanvas::uvToLocal(float u, float v) const
{
    const CanvasRect& r = canvasRect;
    const float du = r.maxU - r.minU, dv = r.maxV - r.minV;
    return vec4(r.x0 + (du != 0.0f ? (u - r.minU) / du : 0.0f) * (r.x1 - r.x0),
                r.y0 + (dv != 0.0f ? (v - r.minV) / dv : 0.0f) * (r.y1 - r.y0), 0.0f, 0.0f);
}

vec4 ViewportCanvas::localToUV(float x, float y) const
{
    const CanvasRect& r = canvasRect;
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    return vec4(r.minU + (w != 0.0f ? (x - r.x0) / w : 0.0f) * (r.maxU - r.minU),
                r.minV + (h != 0.0f ? (y - r.y0) / h : 0.0f) * (r.maxV - r.minV), 0.0f, 0.0f);
}

uint64_t ViewportCanvas::fnv1(const void* data, size_t size, uint64_t hash)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash *= 1099511628211ull;
        hash ^= bytes[i];
    }
    return hash;
}

uint64_t ViewportCanvas::viewKey(float w, float h, float px, float py, float z)
{
    const float values[5] = {w, h, px, py, z};
    uint64_t hash = 14695981039346656037ull;
    for (float value : values) {
        uint8_t bytes[4];
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        for (int i = 0; i < 4; ++i)
            bytes[i] = uint8_t(bits >> (8 * i));
        hash = fnv1(bytes, 4, hash);
    }
    return hash;
}

bool ViewportCanvas::uvToBarycentric(float u, float v, const float a[2], const float b[2], const float c[2], float& wa,
                                     float& wb, float& wc)
{
    const float d = cross2(b[0] - a[0], b[1] - a[1], c[0] - a[0], c[1] - a[1]);
    if (d == 0.0f || !std::isfinite(d)) {
        wa = wb = wc = 0.0f;
        return false;
    }
    wa = cross2(b[0] - u, b[1] - v, c[0] - u, c[1] - v) / d;
    wb = cross2(c[0] - u, c[1] - v, a[0] - u, a[1] - v) / d;
    wc = cross2(a[0] - u, a[1] - v, b[0] - u, b[1] - v) / d;
    return true;
}

bool ViewportCanvas::readPick(int x, int y, uint32_t& objectID, uint32_t& triangle) const
{
    if (!pickImage || x < 0 || y < 0 || uint32_t(x) >= pickImage->getWidth() || uint32_t(y) >= pickImage->getHeight())
        return false;
    uint16_t halves[4];
    std::memcpy(halves, pickImage->getData() + (size_t(y) * pickImage->getWidth() + size_t(x)) * 8, 8);
    objectID = uint32_t(halves[0]) | (uint32_t(halves[1]) << 16);
    triangle = uint32_t(halves[2]) | (uint32_t(halves[3]) << 16);
    return true;
}

bool ViewportCanvas::updateLookups(bool force)
{
    const uint64_t key = viewKey(width, height, panX, panY, zoom);
    if (!force && key == pickKey[0] && pickImage)
        return true;
    pickKey[0] = key;
    if (!rux::Render::getInitialized())
        return false;
    if (!pickShader) {
        SmartReference<ShaderResource>& shared = sharedPickShader();
        if (!shared) {
            shared = ShaderResource::create("data/shader/editor/cacheIDUV.vert", "data/shader/editor/cacheID.frag",
                                            ShaderResourceDesc());
            if (shared)
                shared->setDebugName("Canvas Viewport Lookup Create");
        }
        pickShader = shared;
    }
    if (!pickShader || !pickShader->finalize())
        return false;

    const int w = int(width), h = int(height);
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF)
        return false;
    rux::TextureDesc desc;
    desc.width = uint16_t(w);
    desc.height = uint16_t(h);
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.global = false;
    desc.sRGB = false;
    desc.format = rux::PIXEL_FORMAT_RGBA16;
    rux::Texture ids;
    rux::Texture colours;
    rux::TextureDesc colourDesc = desc;
    colourDesc.format = rux::PIXEL_FORMAT_BGRA8;
    if (!ids.create(desc) || !colours.create(colourDesc))
        return false;
    rux::OutputDesc outputDesc;
    outputDesc.attachments[0].texture = &ids;
    outputDesc.attachments[1].texture = &colours;
    rux::Output output;
    if (!output.create(outputDesc))
        return false;

    PickStates& states = pickStates();
    rux::Output* previousOutput = rux::Render::getOutput();
    const rux::Rect previousView = rux::Render::getViewRect();
    rux::Shader* previousShader = rux::Render::getShader();
    rux::VertexLayout* previousLayout = rux::Render::getVertexLayout();
    rux::Render::pushRasterState(&states.raster);
    rux::Render::pushDepthStencilState(&states.depth);
    rux::Render::setOutput(&output);
    rux::Render::clear(rux::CLEAR_COLOR_ALL | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0, 0, 0, 0, 1.0f, 0);
    rux::Render::setShader(&pickShader->getShader());
    rux::Render::setVertexLayout(nullptr);

    const CanvasRect& r = canvasRect;
    const float fw = float(w), fh = float(h);
    const float du = r.maxU - r.minU, dv = r.maxV - r.minV;
    const float scaleBias[4] = {du != 0.0f ? (r.x1 - r.x0 - 1.0f) / fw / du : 0.0f,
                                dv != 0.0f ? (r.y1 - r.y0 - 1.0f) / fh / dv : 0.0f, (r.x0 + 0.5f) / fw,
                                (r.y0 + 0.5f) / fh};
    for (SubMeshSceneObject* sub : meshes) {
        if (!sub)
            continue;
        const SparseMesh::Source source = sub->getSparseSource();
        if (!source.buffers || source.indexCount == 0)
            continue;
        uint8_t idBytes[8];
        for (int i = 0; i < 8; ++i)
            idBytes[i] = uint8_t(sub->id >> (8 * i));
        const uint64_t hash = fnv1(idBytes, 8);
        const float colour[4] = {float(hash & 0xFF) / 255.0f, float((hash >> 8) & 0xFF) / 255.0f,
                                 float((hash >> 16) & 0xFF) / 255.0f, 1.0f};
        rux::Render::setParam4f("uColor"_sp, colour);
        rux::Render::setParam1i("uObjectID"_sp, int32_t(uint32_t(sub->id)));
        rux::Render::setParam1i("uStartIndex"_sp, int32_t(source.firstIndex));
        rux::Render::setParam4f("uScaleBias"_sp, scaleBias);
        // The vertices are pulled from the index and attribute streams by vertex index:
        // the device runs no geometry stage, so the triangle comes from the index too.
        source.buffers->bindCompute(0, false);
        rux::Render::draw(source.indexCount - source.indexCount % 3, 0);
    }

    SmartReference<Image> image(new Image(ImageDesc(uint32_t(w), uint32_t(h), ImageFormat::RGBA16)));
    std::vector<uint8_t> rows(size_t(w) * h * 8);
    const bool read = rux::Render::copyOutputToMemory(rows.data(), rux::Rect{0, 0, uint32_t(w), uint32_t(h)}, 0);
    rux::Render::setShader(previousShader);
    rux::Render::setVertexLayout(previousLayout);
    rux::Render::setOutput(previousOutput);
    rux::Render::setViewRect(previousView);
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    if (!read || !image->getData())
        return false;
    // The device reads back bottom row first; the pick image keeps the top row first.
    const size_t rowBytes = size_t(w) * 8;
    for (int y = 0; y < h; ++y)
        std::memcpy(image->getData() + size_t(y) * rowBytes, rows.data() + size_t(h - 1 - y) * rowBytes, rowBytes);
    pickImage = image;
    return true;
}

ViewportCanvas::Sample ViewportCanvas::samplePixel(float x, float y)
{
    Sample sample;
    updateLookups(false);
    if (!pickImage)
        return sample;
    sample.uv = localToUV(x, y);
    if (x < 0.0f || y < 0.0f || x >= float(pickImage->getWidth()) || y >= float(pickImage->getHeight()))
        return sample;
    uint32_t objectID = 0, triangle = 0;
    if (!readPick(int(x), int(pickImage->getHeight()) - 1 - int(y), objectID, triangle))
        return sample;
    sample.point = vec4(x, y, 0.0f, 0.0f);
    // Ids count up from 1 in a scene, so the low 32 bits the image holds are the id; an
    // object deleted since the render is simply not found.
    SceneObject* object = scene && objectID != 0 ? scene->findObjectByID(objectID) : nullptr;
    if (!object || object->getType() != SubMeshSceneObject::kType)
        return sample;
    SubMeshSceneObject* sub = static_cast<SubMeshSceneObject*>(object);
    const Mesh* mesh = sub->getMesh();
    // Positions and texture coordinates are all a pick needs, and a mesh without
    // tangents still has them.
    const float* positions[3] = {};
    const float* texCoords[3] = {};
    if (!mesh || !MeshEditor::getTriangle(mesh, triangle, positions, texCoords) || !positions[0] || !positions[1] ||
        !positions[2] || !texCoords[0] || !texCoords[1] || !texCoords[2])
        return sample;
    const float u = sample.uv.x, v = sample.uv.y;
    sample.textureUV = vec4(wrap(u), wrap(v), 0.0f, 0.0f);
    const float wu = udimMode ? u : wrap(u), wv = udimMode ? v : wrap(v);
    float wa = 0.0f, wb = 0.0f, wc = 0.0f;
    // Corners on one line have no weights: the record keeps point and uv only.
    if (!uvToBarycentric(wu, wv, texCoords[0], texCoords[1], texCoords[2], wa, wb, wc)) {
        sample.textureUV = vec4();
        return sample;
    }
    sample.barycentric = vec4(wa, wb, wc, 0.0f);
    vec4 local;
    for (int k = 0; k < 3; ++k)
        local[k] = wa * positions[0][k] + wb * positions[1][k] + wc * positions[2][k];
    sample.position = sub->getWorldTransform().mulPoint(vec4(local.x, local.y, local.z, 1.0f));
    sample.position.w = 1.0f;
    sample.hitObject = sub;
    sample.triangle = int32_t(triangle);
    return sample;
}

}  // namespace qorv
