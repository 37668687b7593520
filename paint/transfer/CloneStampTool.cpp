#include "paint/transfer/CloneStampTool.h"

#include "geometry/MeshEditor.h"
#include "paint/PaintStroke.h"
#include "paint/StrokeBuffer.h"
#include "paint/transfer/TransferTexels.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

CloneStampTool& CloneStampTool::instance()
{
    static CloneStampTool tool;
    return tool;
}

void CloneStampTool::takeSubMeshId(SurfaceContact& contact)
{
    contact.cSMID = contact.subMesh ? contact.subMesh->id : 0;
}

void CloneStampTool::setCloneStampContact(const SurfaceContact& contact, bool alsoAnchor, bool resolveId)
{
    mSourceContact = contact;
    if (resolveId)
        takeSubMeshId(mSourceContact);
    if (alsoAnchor)
        mAnchorContact = mSourceContact;
}

SurfaceContact CloneStampTool::storedSourceContact() const
{
    SurfaceContact stored = mSourceContact;
    takeSubMeshId(stored);
    return stored;
}

bool CloneStampTool::selectSourcePoint(const SurfaceContact& current)
{
    if (!current.subMesh) {
        mSourceContact.subMesh = nullptr;
        mAnchorContact.subMesh = nullptr;
        return false;
    }
    setCloneStampContact(current, true, true);
    return true;
}

void CloneStampTool::startRunning(bool start)
{
    mRunning = start;
    if (!start && CloneStampToolSettings::shared().resetPosition) {
        mSourceContact = mAnchorContact;
        takeSubMeshId(mSourceContact);
    }
}

void CloneStampTool::prep3DSceneObject(float sceneScale)
{
    mSceneScale = sceneScale;
    // The pointer may name a sub-mesh deleted since it was taken; only the id is trusted.
    mSourceContact.subMesh = nullptr;
    mSourceContact.initializeSubMesh();
    mAnchorContact.subMesh = mSourceContact.subMesh;
}

bool CloneStampTool::updateSpacing(float& remainder, float& spacing, float& flow, float& dabSpacingFactor)
{
    const float brushSpacing = spacing;
    bool mark = false;
    if (remainder == 0.0f) {
        remainder = brushSpacing;
        mark = true;
    } else if (remainder > kSpacing) {
        remainder -= kSpacing;
        spacing = kSpacing;
    } else {
        if (remainder > 0.0f)
            spacing = remainder;
        remainder = brushSpacing;
        mark = true;
    }
    flow = 1.0f;
    dabSpacingFactor = 1.0f;
    return mark;
}

void CloneStampTool::beginStrokeAt(const SurfaceContact& first)
{
    mStrokeOffset = vec4(mSourceContact.uv.x - first.uv.x, mSourceContact.uv.y - first.uv.y, 0.0f, 0.0f);
}

void CloneStampTool::endStrokeAt(const SurfaceContact& last)
{
    if (!hasSource())
        return;
    mSourceContact.uv.x = last.uv.x + mStrokeOffset.x;
    mSourceContact.uv.y = last.uv.y + mStrokeOffset.y;
    // The source's place on the mesh follows its UV, so what is drawn as the source and
    // the next stroke's start sit where the copy now comes from. A UV off every triangle
    // keeps the last place.
    SubMeshSceneObject* sub = mSourceContact.subMesh;
    SmartReference<Mesh> mesh(sub->getMesh());
    if (!mesh)
        return;
    const SubMeshIndexRange& range = sub->getIndexRange();
    const MeshEditor::TriangleIntersection hit =
        MeshEditor::uvCastSingle(mesh, mSourceContact.uv, range.firstIndex, range.indexCount);
    if (!hit.hit)
        return;
    mSourceContact.triIndex = int64_t(range.firstIndex / 3) + int64_t(hit.triangle);
    mSourceContact.hitBary = vec4(hit.weights[0], hit.weights[1], hit.weights[2], 0.0f);
    const vec4 local = PaintStroke::getHitPosition(sub, mSourceContact.triIndex,
                                                   vec3(hit.weights[0], hit.weights[1], hit.weights[2]));
    mSourceContact.hitPos = sub->getWorldTransform().mulPoint(vec4(local.x, local.y, local.z, 1.0f));
}

bool CloneStampTool::layClone(const StrokeBuffer& stroke, float opacity, const vec4& offset, std::vector<float>& rgba,
                              int width, int height)
{
    if (width != stroke.width() || height != stroke.height() || rgba.size() < size_t(width) * size_t(height) * 4 ||
        !std::isfinite(opacity) || !std::isfinite(offset.x) || !std::isfinite(offset.y))
        return false;
    const float o = std::clamp(opacity, 0.0f, 1.0f);
    const float dx = offset.x * float(width), dy = offset.y * float(height);
    // Every texel reads what the tile held before this copy, never what it just laid:
    // the rows the covered blocks read from (and the row below each, between texels).
    int rowFirst = height, rowLast = -1;
    for (int by = 0; by < stroke.blocksY(); ++by)
        for (int bx = 0; bx < stroke.blocksX(); ++bx)
            if (stroke.blockRef(bx, by) != 0) {
                rowFirst = std::min(rowFirst, by * StrokeBuffer::kSparseBlock);
                rowLast = std::max(rowLast, std::min((by + 1) * StrokeBuffer::kSparseBlock, height) - 1);
            }
    if (rowLast < 0)
        return true;
    const float bandFrom = std::clamp(std::floor(float(rowFirst) + dy), 0.0f, float(height - 1));
    const float bandTo = std::clamp(std::floor(float(rowLast) + dy) + 1.0f, 0.0f, float(height - 1));
    const size_t rowFloats = size_t(width) * 4;
    const std::vector<float> before(rgba.begin() + std::ptrdiff_t(size_t(bandFrom) * rowFloats),
                                    rgba.begin() + std::ptrdiff_t((size_t(bandTo) + 1) * rowFloats));
    const int bandRows = int(bandTo - bandFrom) + 1;
    for (int by = 0; by < stroke.blocksY(); ++by) {
        for (int bx = 0; bx < stroke.blocksX(); ++bx) {
            if (stroke.blockRef(bx, by) == 0)
                continue;
            const int yEnd = std::min((by + 1) * StrokeBuffer::kSparseBlock, height);
            const int xEnd = std::min((bx + 1) * StrokeBuffer::kSparseBlock, width);
            for (int y = by * StrokeBuffer::kSparseBlock; y < yEnd; ++y) {
                for (int x = bx * StrokeBuffer::kSparseBlock; x < xEnd; ++x) {
                    const float k = std::min(stroke.at(x, y), 1.0f) * o;
                    const float sx = float(x) + dx, sy = float(y) + dy;
                    if (!(k > 0.0f) || sx < 0.0f || sy < 0.0f || sx > float(width - 1) || sy > float(height - 1))
                        continue;
                    float source[4];
                    transfer_texels::samplePremultiplied(before, width, bandRows, sx, sy - bandFrom, source);
                    // The copy replaces what lies under it by its coverage, transparency
                    // included.
                    transfer_texels::mixPremultiplied(&rgba[(size_t(y) * size_t(width) + size_t(x)) * 4], source, k);
                }
            }
        }
    }
    return true;
}

}  // namespace qorv
