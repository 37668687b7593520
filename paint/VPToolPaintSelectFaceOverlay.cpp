// The face, island and chunk tools' viewport overlay: the outline of what a click would
// pick and the picks of the press under way.
#include "paint/VPToolPaintSelect.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "gui/GUIDraw.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Output.h"
#include "rux/src/Rect.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>

#include <array>
#include <cstring>
#include <map>
#include <utility>

namespace qorv {

namespace {

using FacePoint = std::array<uint32_t, 3>;  // a corner's float bits: corners at one place weld

// Where the figures lie: the world (positions through the object's transform) or the
// texture's UV square (the first texture coordinates).
struct FaceSpace {
    bool uv = false;
    matrix world;
    // Attribute and component count must change together, since the readers below use the count as
    // the stride through the attribute.
    uint32_t slot() const { return uv ? Mesh::AttribTexCoord : Mesh::AttribPosition; }
    uint32_t components() const { return uv ? 2u : 3u; }
};

// Compares bits, not values, so corners weld when their floats are identical. In UV space the
// third element stays 0 and has no effect. The index is not checked here; faceTriangleReadable
// must have accepted the triangle.
FacePoint facePointKey(const Mesh& mesh, const FaceSpace& space, uint32_t index)
{
    FacePoint key{};
    std::memcpy(key.data(), mesh.attrib(space.slot()) + size_t(index) * space.components(),
                sizeof(float) * space.components());
    return key;
}

// Gives the corner in the space being drawn: UVs as they are with z at 0, positions moved by the
// world matrix. It has the same precondition as facePointKey.
vec4 faceCorner(const Mesh& mesh, const FaceSpace& space, uint32_t index)
{
    const float* p = mesh.attrib(space.slot()) + size_t(index) * space.components();
    if (space.uv)
        return vec4(p[0], p[1], 0.0f, 1.0f);
    return space.world.mulPoint(vec4(p[0], p[1], p[2], 1.0f));
}

// Gate for the two readers above. The component count must match exactly, because they step
// through the attribute with the count of the space and not with that of the mesh.
bool faceTriangleReadable(const Mesh& mesh, const FaceSpace& space, uint32_t triangle)
{
    if (!mesh.indices || !mesh.attrib(space.slot()) || mesh.components(space.slot()) != space.components() ||
        triangle >= mesh.triangleCount())
        return false;
    for (uint32_t k = 0; k < 3; ++k)
        if (mesh.indices[size_t(triangle) * 3 + k] >= mesh.vertexCount)
            return false;
    return true;
}

// The edges of the triangles that no other of them shares (corners welded by place, so
// in the world UV seams inside the set draw nothing).
void faceOutline(const Mesh& mesh, const FaceSpace& space, const std::set<uint32_t>& triangles,
                 std::vector<vec4>& out)
{
    // Maps each welded edge to how often it was seen and to the mesh indices of its last
    // occurrence. For a quad split into (0, 1, 2) and (0, 2, 3) it holds five edges; 0-2 is
    // counted twice, so four remain and give eight points, two per line.
    std::map<std::pair<FacePoint, FacePoint>, std::pair<int, std::pair<uint32_t, uint32_t>>> edges;
    for (uint32_t t : triangles) {
        if (!faceTriangleReadable(mesh, space, t))
            continue;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = mesh.indices[size_t(t) * 3 + k], b = mesh.indices[size_t(t) * 3 + (k + 1) % 3];
            FacePoint ka = facePointKey(mesh, space, a), kb = facePointKey(mesh, space, b);
            // Neighbouring triangles usually run along a shared edge in opposite directions;
            // ordering the ends makes both find the same entry.
            if (kb < ka)
                std::swap(ka, kb);
            auto& entry = edges[{ka, kb}];
            ++entry.first;
            entry.second = {a, b};
        }
    }
    for (const auto& [key, entry] : edges)
        if (entry.first == 1) {
            out.push_back(faceCorner(mesh, space, entry.second.first));
            out.push_back(faceCorner(mesh, space, entry.second.second));
        }
}

}  // namespace

// The hooks do the actual drawing. While they are null, faceDrawFigures has nothing to call and
// the overlay stays empty.
VPToolPaintSelectFace::OverlayFunction VPToolPaintSelectFace::OverlayHook = nullptr;
VPToolPaintSelectFace::CanvasOverlayFunction VPToolPaintSelectFace::CanvasOverlayHook = nullptr;
VPToolPaintSelectFace::GroupMaskFunction VPToolPaintSelectFace::GroupMaskHook = nullptr;
VPToolPaintSelectFace::CanvasGroupMaskFunction VPToolPaintSelectFace::CanvasGroupMaskHook = nullptr;

// Builds the point lists for both views: lines for the hovered polygon, or triangles for a large
// hovered group, and triangles for the pending picks. It changes no tool state, so it can run on
// each redraw.
VPToolPaintSelectFace::OverlayFigures VPToolPaintSelectFace::overlayFigures(bool inUV) const
{
    OverlayFigures figures;
    FaceSpace space;
    space.uv = inUV;
    if (hoverMesh && hoverMesh->getMesh() && !hoverTriangles.empty()) {
        const Mesh& mesh = *hoverMesh->getMesh();
        space.world = hoverMesh->getWorldTransform();
        // Large groups are passed on as filled triangles and outlined later through a mask, which
        // avoids sorting the edges of a whole island or mesh on each redraw.
        if (hoverTriangles.size() >= kGroupTriangles) {
            for (uint32_t t : hoverTriangles)
                if (faceTriangleReadable(mesh, space, t))
                    for (uint32_t k = 0; k < 3; ++k)
                        figures.group.push_back(faceCorner(mesh, space, mesh.indices[size_t(t) * 3 + k]));
        } else {
            // The first hovered triangle stands for the polygon a click adds.
            const uint32_t first = *hoverTriangles.begin();
            // Starting with the triangle itself keeps an outline even when no polygon group is
            // found. The set removes the duplicate when the group contains it.
            std::set<uint32_t> outlined = {first};
            const Mesh::PolyGroup group = MeshEditor::findPolygonGrouping(hoverMesh->getMesh().get(), first);
            for (uint32_t k = 0; k < group.triangleCount; ++k)
                outlined.insert(group.firstIndex / 3 + k);
            faceOutline(mesh, space, outlined, figures.outline);
        }
    }
    for (const auto& [subMesh, triangles] : pendingTriangles) {
        MeshSceneObject* parent = subMesh ? subMesh->getParentMesh() : nullptr;
        if (!parent || !parent->getMesh())
            continue;
        const Mesh& mesh = *parent->getMesh();
        // Picks may lie on several meshes, so the transform is set anew for each; the hovered
        // mesh's matrix would misplace the others.
        space.world = parent->getWorldTransform();
        for (uint32_t t : triangles)
            if (faceTriangleReadable(mesh, space, t))
                for (uint32_t k = 0; k < 3; ++k)
                    figures.pending.push_back(faceCorner(mesh, space, mesh.indices[size_t(t) * 3 + k]));
    }
    return figures;
}

namespace {

// Renders into a mask over the view and puts the output and view rectangle back after.
class FaceMaskScope {
public:
    FaceMaskScope(TextureResource& mask, uint32_t width, uint32_t height)
        : mPrevious(rux::Render::getOutput()), mView(rux::Render::getViewRect())
    {
        mBound = mOutput.create(&mask.getTexture(), nullptr);
        if (!mBound)
            return;
        rux::Render::setOutput(&mOutput);
        rux::Rect rect;
        rect.width = width;
        rect.height = height;
        rux::Render::setViewRect(rect);
    }
    ~FaceMaskScope()
    {
        // When the output could not be created nothing was redirected, so there is nothing to put
        // back.
        if (!mBound)
            return;
        rux::Render::setOutput(mPrevious);
        rux::Render::setViewRect(mView);
    }
    // The renderer is given the address of mOutput, and a copy would restore the old state a
    // second time.
    FaceMaskScope(const FaceMaskScope&) = delete;
    FaceMaskScope& operator=(const FaceMaskScope&) = delete;
    bool bound() const { return mBound; }

private:
    rux::Output mOutput;
    rux::Output* mPrevious;
    rux::Rect mView;
    bool mBound = false;
};

vec4 faceColour(const float (&c)[4]) { return vec4(c[0], c[1], c[2], c[3]); }

}  // namespace

// Outlines a filled group in two passes: fillMask draws it into a one-channel mask, then the edges
// of the mask are drawn to the current output. Returns false when there is no output, the view is
// empty or the mask cannot be made.
bool VPToolPaintSelectFace::drawGroupOverlay(const Function<void()>& fillMask)
{
    const rux::Rect view = rux::Render::getViewRect();
    // The mask is sized in unscaled pixels: a view 1920 wide at ratio 2 gets a mask 960 wide. The
    // lower bound prevents a division by zero.
    const float ratio = std::max(GUIDraw::getPixelRatio(), 1e-3f);
    const uint32_t width = std::max<uint32_t>(1u, uint32_t(std::lround(float(view.width) / ratio)));
    const uint32_t height = std::max<uint32_t>(1u, uint32_t(std::lround(float(view.height) / ratio)));
    // The texture description stores its size in 16 bits, so a larger mask would be cut to a wrong
    // size by the casts below.
    if (!rux::Render::getOutput() || view.width == 0 || view.height == 0 || width > 65535u || height > 65535u)
        return false;
    rux::TextureDesc desc;
    desc.width = uint16_t(width);
    desc.height = uint16_t(height);
    desc.format = rux::PIXEL_FORMAT_R8;
    desc.sRGB = false;
    SmartReference<TextureResource> mask = makeSelectionTexture(desc);
    if (!mask)
        return false;
    {
        // The block ends before the edges are drawn, because the mask has to stop being the output
        // before it is read as a texture, and the edges belong on the original output.
        FaceMaskScope scope(*mask, width, height);
        if (!scope.bound())
            return false;
        // A new texture has no defined contents, and leftovers would show up as edges.
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
        if (fillMask)
            fillMask();
    }
    return drawMaskEdges(mask.get(), vec4(1, 1, 1, 1));
}

// Runs the edge shader over the whole view with the mask as its input and blends the colour onto
// the current output. Returns false and draws nothing if a needed resource is missing.
bool VPToolPaintSelectFace::drawMaskEdges(TextureResource* mask, const vec4& colour)
{
    if (!mOverlayTried) {
        // Made on first use, so tools the factory makes only to show their name need no
        // device.
        mOverlayTried = true;
        ShaderResourceDesc desc;
        desc.defines.emplace_back("FULL_SCREEN_TRIANGLE");
        edgeFindShader = ShaderResource::create("data/shader/paint/quad.vert",
                                                "data/shader/paint/selection/edgefind.frag", desc);
        if (edgeFindShader)
            edgeFindShader->setDebugName("Face Select Edge Find");
        rux::BlendStateDesc blend;
        blend.blendEnable = 1;
        // Ordinary alpha blending: a source of 1.0 at alpha 0.25 over 0.4 gives 0.25 + 0.3 = 0.55.
        blend.srcColor = rux::BLEND_SRC_ALPHA;
        blend.dstColor = rux::BLEND_ONE_MINUS_SRC_ALPHA;
        blend.srcAlpha = rux::BLEND_ONE;
        blend.dstAlpha = rux::BLEND_ONE_MINUS_SRC_ALPHA;
        overlayBlend.create(blend);
        rux::RasterStateDesc raster;
        raster.cullMode = 0;
        mOverlayRaster.create(raster);
        rux::DepthStencilStateDesc depth;
        // The outline is a screen overlay, so scene depth must neither hide it nor be changed by
        // it.
        depth.depthTest = 0;
        depth.depthWrite = 0;
        mOverlayDepth.create(depth);
        if (!edgeFindShader || !overlayBlend.valid(false) || !mOverlayRaster.valid(false) ||
            !mOverlayDepth.valid(false))
            Log::error("Face selection: the hover outline's pass could not be made");
    }
    if (!mask || !edgeFindShader || !edgeFindShader->finalize() || !overlayBlend.valid(false) ||
        !mOverlayRaster.valid(false) || !mOverlayDepth.valid(false) || !rux::Render::getOutput())
        return false;
    // Every return that reports failure lies above this line, so the three pushes are matched by
    // the pops below, in reverse order.
    rux::Render::pushBlendState(&overlayBlend);
    rux::Render::pushRasterState(&mOverlayRaster);
    rux::Render::pushDepthStencilState(&mOverlayDepth);
    rux::Shader* previous = rux::Render::getShader();
    rux::Render::setShader(&edgeFindShader->getShader());
    rux::Render::setParamTex(RUX_PARAM("tTex"), &mask->getTexture());
    const rux::TextureDesc& d = mask->getTexture().getDesc();
    // The size of the mask, not of the view; the two differ when the pixel ratio is not 1.
    const int32_t size[2] = {int32_t(d.width), int32_t(d.height)};
    rux::Render::setParam2i(RUX_PARAM("uBufferSize"), size);
    const float c[4] = {colour.x, colour.y, colour.z, colour.w};
    rux::Render::setParam4f(RUX_PARAM("uColor"), c);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    // Three vertices without a layout form one triangle that covers the view, as the
    // FULL_SCREEN_TRIANGLE define selects.
    rux::Render::draw(3);
    rux::Render::setShader(previous);
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    return true;
}

namespace {

// Hands the figures to the drawing hooks, when there are any and anything to draw: the
// hovered group through its mask first, then the outline and the picks.
template <class Params>
void faceDrawFigures(VPToolPaintSelectFace& tool, const Params& params, bool inUV,
                     void (*hook)(const Params&, const VPToolPaintSelectFace::OverlayFigures&),
                     void (*maskHook)(const Params&, const std::vector<vec4>&, const vec4&), const vec4& maskColour)
{
    if (!hook && !maskHook)
        return;
    const VPToolPaintSelectFace::OverlayFigures figures = tool.overlayFigures(inUV);
    // The lambda captures by reference, which holds because drawGroupOverlay calls it before
    // returning.
    if (!figures.group.empty() && maskHook)
        tool.drawGroupOverlay([&]() { maskHook(params, figures.group, maskColour); });
    // A hover that consists of a large group alone leaves both lists empty, and the hook is then
    // not called.
    if (hook && (!figures.outline.empty() || !figures.pending.empty()))
        hook(params, figures);
}

}  // namespace

// The base overlay comes first, so the figures lie on top of it. Corners are taken in world space
// here.
void VPToolPaintSelectFace::drawOverlay(const VPDrawParams& params)
{
    VPToolPaintSelect::drawOverlay(params);
    faceDrawFigures(*this, params, false, OverlayHook, GroupMaskHook, faceColour(kGroupMaskColor));
}

// Same order as drawOverlay, but the figures are laid out by texture coordinates and use the
// canvas hooks and mask colour.
void VPToolPaintSelectFace::drawCanvasOverlay(const CanvasDrawParams& params)
{
    VPToolPaintSelect::drawCanvasOverlay(params);
    faceDrawFigures(*this, params, true, CanvasOverlayHook, CanvasGroupMaskHook, faceColour(kCanvasGroupMaskColor));
}

}  // namespace qorv
