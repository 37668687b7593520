/*
 * Builds line segments as triangle vertices, uploads them to the device and draws them with states
 * made once in the constructor. A MeshDesc collects vertices on the CPU, createMesh copies them
 * into a Mesh with its own buffer and layout, and updateMesh can later replace the contents but
 * not the count. Draws belong between begin, which pushes the states and sends the projection, and
 * end, which pops the states. drawLineSegment goes through unitSegmentTransform and drawMesh, so
 * it needs the same bracket.
 */
#include "viewport/LineRender.h"

#include "core/Log.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "viewport/QuickDraw.h"

#include <algorithm>
#include <cmath>

namespace qorv {

using namespace rux::literals;

namespace {

// The six corners of a segment: a, a', b', a, b', b (' negates the half-width), with u
// along the segment and v 1 on the positive side.
void writeLineSegment(LineRender::Vertex* out, const LineRender::Vertex& a, const LineRender::Vertex& b)
{
    // The triangles are a, a', b' and a, b', b, sharing the diagonal from a to b'. The three
    // tables here are read by the same index, so a change of order must be made in all of them.
    const LineRender::Vertex* ends[6] = {&a, &a, &b, &a, &b, &b};
    const bool negated[6] = {false, true, true, false, true, false};
    const float u[6] = {0, 0, 1, 0, 1, 1};
    for (int i = 0; i < 6; ++i) {
        out[i] = *ends[i];
        // The sign is flipped, not forced: callers pass a positive half-width, otherwise the sides
        // would swap while v stayed as it is.
        if (negated[i])
            out[i].width = -out[i].width;
        out[i].uv[0] = u[i];
        out[i].uv[1] = negated[i] ? 0.0f : 1.0f;
    }
}

// The attributes follow the field order of Vertex: 12 + 12 + 4 + 4 + 8 = 40 bytes. A field that is
// added, moved or resized has to change here too. Colour bytes are normalized, so 255 reads as
// 1.0.
rux::VertexLayoutDesc lineVertexLayout()
{
    rux::VertexLayoutDesc desc;
    desc.add(0, rux::VERTEX_FORMAT_FLOAT3, 0);
    desc.add(1, rux::VERTEX_FORMAT_FLOAT3, 0);
    desc.add(2, rux::VERTEX_FORMAT_FLOAT, 0);
    desc.add(3, rux::VERTEX_FORMAT_UCHAR4_NORMALIZED, 0);
    desc.add(4, rux::VERTEX_FORMAT_FLOAT2, 0);
    return desc;
}

}  // namespace

void LineRender::MeshDesc::addSegment(const Vertex& a, const Vertex& b)
{
    // Growing may move the storage, so the address is taken only afterwards, and a and b must not
    // be elements of this same list.
    vertices.resize(vertices.size() + 6);
    writeLineSegment(&vertices[vertices.size() - 6], a, b);
}

void LineRender::MeshDesc::allocSegments(uint32_t n) { vertices.assign(size_t(n) * 6, Vertex()); }

void LineRender::MeshDesc::setSegment(const Vertex& a, const Vertex& b, uint32_t i)
{
    // An index past the allocation is ignored without a message. With two segments (12 vertices),
    // i = 1 ends at 12 and is written, while i = 2 would end at 18 and is dropped. Widening to
    // size_t first keeps the product from wrapping at 32 bits.
    if (size_t(i) * 6 + 6 <= vertices.size())
        writeLineSegment(&vertices[size_t(i) * 6], a, b);
}

LineRender::Mesh::~Mesh() = default;

LineRender::LineRender()
{
    mShader = ShaderResource::create("data/shader/ui/line.vert", "data/shader/ui/line.frag", ShaderResourceDesc());
    rux::BlendStateDesc blend;
    blend.blendEnable = 1;
    blend.srcColor = rux::BLEND_ONE;
    blend.dstColor = rux::BLEND_ONE_MINUS_SRC_ALPHA;
    // Alpha is not blended: the line's own alpha replaces the target's.
    blend.srcAlpha = rux::BLEND_ONE;
    blend.dstAlpha = rux::BLEND_ZERO;
    mBlend.create(blend);
    rux::DepthStencilStateDesc tested;
    tested.depthTest = 1;
    // Lines leave the depth buffer alone, so overlapping lines do not hide one another by depth;
    // the untested state copied below inherits this.
    tested.depthWrite = 0;
    tested.depthTestFunc = rux::COMPARE_LESS;
    mDepthTest.create(tested);
    rux::DepthStencilStateDesc untested = tested;
    untested.depthTest = 0;
    mNoDepthTest.create(untested);
    // A band's triangles turn either way depending on the side the line is seen from.
    rux::RasterStateDesc bothSides;
    bothSides.cullMode = 0;
    mRaster.create(bothSides);
}

LineRender::~LineRender() = default;

SmartReference<LineRender::Mesh> LineRender::createMesh(const MeshDesc& desc,
                                                        const SmartReference<TextureResource>& texture,
                                                        bool fadeBackSide)
{
    // The device refuses an empty buffer.
    if (desc.vertices.empty())
        return nullptr;
    SmartReference<Mesh> mesh(new Mesh());
    rux::BufferDesc bufferDesc;
    bufferDesc.data = desc.vertices.data();
    bufferDesc.size = uint64_t(desc.vertices.size()) * sizeof(Vertex);
    bufferDesc.type = rux::BUFFER_VERTEX;
    // The layout refers to the mesh's buffer, so the buffer must be created first; the short
    // circuit skips the layout when that fails. On either failure the reference releases the
    // half-made mesh.
    if (!mesh->buffer.create(bufferDesc) || !mesh->layout.create(lineVertexLayout(), &mesh->buffer)) {
        Log::error("LineRender: the line mesh of %zu vertices cannot be made", desc.vertices.size());
        return nullptr;
    }
    mesh->buffer.setDebugName("LineRender vertices");
    mesh->vertexCount = uint32_t(desc.vertices.size());
    mesh->fadeBackSide = fadeBackSide;
    mesh->texture = texture;
    if (!mesh->texture)
        mesh->texture = QuickDraw::whiteTexture();
    return mesh;
}

bool LineRender::updateMesh(Mesh& mesh, const MeshDesc& desc)
{
    // The counts are vertices, not segments: two segments offered to a mesh of one are reported as
    // 12 != 6.
    if (desc.vertices.size() != mesh.vertexCount) {
        Log::warn("LineRender::updateMesh src/dst mismatch %i != %i", int(desc.vertices.size()), int(mesh.vertexCount));
        return false;
    }
    // An ordered upload: draws recorded before it still read the old vertices.
    if (!mesh.buffer.bufferData(desc.vertices.data(), uint64_t(desc.vertices.size()) * sizeof(Vertex), 0)) {
        Log::warn("LineRender::updateMesh can't get mapped buffer");
        return false;
    }
    return true;
}

void LineRender::begin(bool depthTest)
{
    // These pushes happen even without a shader, which keeps the pops in end balanced.
    rux::Render::pushBlendState(&mBlend);
    rux::Render::pushDepthStencilState(depthTest ? &mDepthTest : &mNoDepthTest);
    rux::Render::pushRasterState(&mRaster);
    if (mShader) {
        mShader->finalize();
        rux::Render::setShader(&mShader->getShader());
    }
    // Sent once per begin, whereas drawMesh sends the model-view each time. A projection changed
    // after begin is therefore not picked up until the next one.
    rux::Render::setParam44f("uProjectionMatrix"_sp, rux::Mat::getProjection());
}

void LineRender::drawMesh(const Mesh& mesh, float scale, const float* color)
{
    // The fourth value is a flag for whether a colour was given, not its alpha, which goes to
    // uAlpha. For example {0, 0, 1, 0.5} sends (0, 0, 1, 1) with alpha 0.5, and null sends (1, 1,
    // 1, 0) with alpha 1.
    const float tint[4] = {color ? color[0] : 1.0f, color ? color[1] : 1.0f, color ? color[2] : 1.0f,
                           color ? 1.0f : 0.0f};
    rux::Render::setParam4f("uColor"_sp, tint);
    rux::Render::setParam1f("uAlpha"_sp, color ? color[3] : 1.0f);
    rux::Render::setParam1f("uScale"_sp, scale);
    rux::Render::setParam44f("uModelViewMatrix"_sp, rux::Mat::getModelView());
    rux::Render::setParam1f("uFadeBackSide"_sp, mesh.fadeBackSide ? 1.0f : 0.0f);
    rux::Render::setParamTex("tHandle"_sp, mesh.texture ? &mesh.texture->getTexture() : nullptr);
    rux::VertexLayout* previous = rux::Render::getVertexLayout();
    rux::Render::setVertexLayout(const_cast<rux::VertexLayout*>(&mesh.layout));
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(mesh.vertexCount, 0);
    // Puts the caller's layout back, so the mesh's own is not left bound after the mesh is
    // released.
    rux::Render::setVertexLayout(previous);
}

bool LineRender::unitSegmentTransform(const vec3& a, const vec3& b, float s, matrix& out)
{
    const vec3 d = b - a;
    // Written as !(s > 0) so that NaN is refused as well. Checking d also covers b, and a
    // difference of finite points that overflows. On refusal out is left untouched.
    if (!(s > 0.0f) || !std::isfinite(s) || !std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z) ||
        !std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z) || (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f))
        return false;
    // From (10, 20, 0) to (50, 20, 0) at s = 256 the x scale is 40 / 256 = 0.15625, and 256 *
    // 0.15625 + 10 = 50. An axis with no extent gets scale 0, so the matrix may have no inverse.
    out = matrix(d.x / s, 0, 0, 0, 0, d.y / s, 0, 0, 0, 0, d.z / s, 0, a.x, a.y, a.z, 1);
    return true;
}

void LineRender::drawLineSegment(const Mesh& unitSegment, const vec3& a, const vec3& b, float s, const float* color)
{
    matrix m;
    if (!unitSegmentTransform(a, b, s, m))
        return;
    rux::Mat::setMode(rux::Mat::MODEL);
    matrix top;
    // The current model matrix is copied before the push and combined with m, so a and b are given
    // in the caller's model space. The matrix mode stays at MODEL afterwards.
    std::copy(rux::Mat::getModel(), rux::Mat::getModel() + 16, top.m);
    rux::Mat::push(top.mul44(m).m);
    drawMesh(unitSegment, s, color);
    rux::Mat::pop();
}

void LineRender::end()
{
    // Call once for each begin. The shader bound there stays bound.
    rux::Render::popBlendState();
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
}

}  // namespace qorv
