#include "viewport/ViewportCanvas.h"

#include "viewport/PickImage.h"

#include "geometry/MeshBuffer.h"
#include "geometry/MeshEditor.h"
#include "image/Image.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <cmath>
#include <cstring>

namespace qorv {

using namespace rux::literals;

namespace {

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

uint64_t ViewportCanvas::fnv1(const void* data, size_t size, uint64_t hash) { return pick::fnv1(data, size, hash); }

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
    return pick::read(pickImage.get(), pick::Layout::Halves16, x, y, objectID, triangle);
}

bool ViewportCanvas::updateLookups(bool force)
{
    const uint64_t key = viewKey(width, height, panX, panY, zoom);
    if (!force && key == pickKey[0] && pickImage)
        return true;
    pickKey[0] = key;
    if (!rux::Render::getInitialized())
        return false;
    if (!pickShader)
        pickShader = pick::sharedShader("data/shader/editor/cacheIDUV.vert", "data/shader/editor/cacheID.frag",
                                        "PICK_HALVES", "Canvas Viewport Lookup Create");
    const int w = int(width), h = int(height);
    const CanvasRect& r = canvasRect;
    const float fw = float(w), fh = float(h);
    const float du = r.maxU - r.minU, dv = r.maxV - r.minV;
    const float scaleBias[4] = {du != 0.0f ? (r.x1 - r.x0 - 1.0f) / fw / du : 0.0f,
                                dv != 0.0f ? (r.y1 - r.y0 - 1.0f) / fh / dv : 0.0f, (r.x0 + 0.5f) / fw,
                                (r.y0 + 0.5f) / fh};
    SmartReference<Image> image = pick::render(w, h, pick::Layout::Halves16, pickShader.get(), [&] {
        for (SubMeshSceneObject* sub : meshes) {
            if (!sub)
                continue;
            const SparseMesh::Source source = sub->getSparseSource();
            if (!source.buffers || source.indexCount == 0)
                continue;
            float colour[4];
            pick::idColor(sub->id, colour);
            rux::Render::setParam4f("uColor"_sp, colour);
            rux::Render::setParam1i("uObjectID"_sp, int32_t(uint32_t(sub->id)));
            rux::Render::setParam1i("uStartIndex"_sp, int32_t(source.firstIndex));
            rux::Render::setParam4f("uScaleBias"_sp, scaleBias);
            // The vertices are pulled from the index and attribute streams by vertex
            // index: the device runs no geometry stage, so the triangle comes from the
            // index too.
            source.buffers->bindCompute(0, false);
            rux::Render::draw(source.indexCount - source.indexCount % 3, 0);
        }
    }, false);
    if (!image)
        return false;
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
