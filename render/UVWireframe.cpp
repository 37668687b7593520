/*
 * Draws ranges of mesh index buffers as a flat-coloured overlay inside a canvas rectangle, each
 * placed by its own scale and bias. `draw` calls `ready`, which makes the shader and the render
 * states on first use, and draws nothing until that succeeds.
 */
#include "render/UVWireframe.h"

#include "geometry/MeshBuffer.h"
#include "rux/src/Render.h"

namespace qorv {

using namespace rux::literals;

// Const, yet it fills the members it finds missing; `finalize` is asked again on each call, so a
// false result can turn true later.
bool UVWireframe::ready() const
{
    if (!mShader) {
        mShader = ShaderResource::create("data/shader/editor/uvoverlay.vert", "data/shader/editor/uvoverlay.frag",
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
        mBlend = std::make_unique<rux::BlendState>();
        mRaster = std::make_unique<rux::RasterState>();
        // Dropping the shader makes the next call start over, so a non-null shader implies that
        // both states exist.
        if (!mBlend->create(over) || !mRaster->create(lines))
            mShader = nullptr;
    }
    return mShader && mShader->finalize();
}

void UVWireframe::draw(const rux::Rect& canvas, const float colour[4], const std::vector<Piece>& pieces) const
{
    if (pieces.empty() || !ready())
        return;
    // View and scissor have no push and pop here, so they are saved by hand. Shader, vertex layout
    // and primitive type stay changed after the call.
    const rux::Rect previousView = rux::Render::getViewRect(), previousScissor = rux::Render::getScissorRect();
    rux::Render::setViewRect(canvas);
    rux::Render::setScissorRect(canvas);
    rux::Render::pushBlendState(mBlend.get());
    rux::Render::pushRasterState(mRaster.get());
    rux::Render::setShader(&mShader->getShader());
    // One tile origin serves all pieces; only `uScaleBias` moves them.
    const float origin[2] = {0.0f, 0.0f};
    rux::Render::setParam2f("uUDIMTile"_sp, origin);
    rux::Render::setParam4f("uColor"_sp, colour);
    for (const Piece& piece : pieces) {
        // A piece without a usable buffer is skipped and the others still draw.
        if (!piece.buffer || !piece.buffer->mLayout.valid(false))
            continue;
        rux::Render::setParam4f("uScaleBias"_sp, piece.scaleBias);
        piece.buffer->bind();
        rux::Render::setVertexLayout(const_cast<rux::VertexLayout*>(&piece.buffer->mLayout));
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::drawIndexed(piece.indexCount, piece.firstIndex);
    }
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::setViewRect(previousView);
    rux::Render::setScissorRect(previousScissor);
}

}  // namespace qorv
