/*
 * Renders the pictures behind a layer row's hover popup into textures of their own. Both builders
 * go the same way: check the device and input, get the program, create a one-level render target,
 * bind it, draw six vertices without a vertex layout, and bind the previous output again. Every
 * failure returns null before the bound output is changed. The caller gets the only result, a new
 * texture, and the source textures are just read.
 */
#include "texproject/ui/LayerRowMosaic.h"

#include "image/BufferDesc.h"
#include "image/Image.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>

namespace qorv {

namespace {

// The tile's cell: UDIM 1001 is (0, 0); a tile number of 0 counts as 1001.
void mosaicCell(uint32_t tile, uint32_t& column, uint32_t& row)
{
    // Ten columns to a row: 1003 has index 2 and lands in column 2 of row 0, 1011 has index 10 and
    // starts row 1, 1012 has index 11 and lands at (1, 1).
    const uint32_t index = tile >= 1001u ? tile - 1001u : 0u;
    column = index % 10u;
    row = index / 10u;
}

// The copy program; the resource registry keeps it between popups, and nothing here
// holds it past the call (a device going away takes it along).
SmartReference<ShaderResource> mosaicShader()
{
    SmartReference<ShaderResource> shader =
        ShaderResource::create("data/shader/paint/memmov.vert", "data/shader/paint/memmov.frag", ShaderResourceDesc());
    // A program that fails to finalize is reported as null, so the caller has a single pointer to
    // test.
    return shader && shader->finalize() ? shader : nullptr;
}

}  // namespace

SmartReference<TextureResource> buildLayerRowMosaic(const TextureResourceSet& set, uint32_t width, uint32_t height)
{
    if (!rux::Render::getInitialized() || set.getEntries().empty() || width == 0 || height == 0)
        return nullptr;
    // The grid is counted from 1001, not from the lowest tile present: a set holding just 1012
    // makes a 2 x 2 grid with three empty cells. Starting at 1 keeps the divisions below from
    // dividing by zero.
    uint32_t columns = 1, rows = 1;
    const TextureResource* first = nullptr;
    for (const SmartReference<TextureResource>& texture : set.getEntries()) {
        // The drawing loop skips by the same test, so each tile drawn has a cell inside the grid
        // counted here.
        if (!texture || !texture->getTexture().valid(false))
            continue;
        uint32_t c = 0, r = 0;
        mosaicCell(texture->getTile(), c, r);
        columns = std::max(columns, c + 1);
        rows = std::max(rows, r + 1);
        first = first ? first : texture.get();
    }
    const SmartReference<ShaderResource> shader = mosaicShader();
    if (!first || !shader)
        return nullptr;
    // The longer side of the grid gets the full size. For 64 x 64 and three tiles in a row, the
    // width is 64 * 3 / 3 = 64 and the height 64 * 1 / 3, cut to 21. The lower bound of 1 keeps a
    // very flat grid from a zero-sized texture.
    const float longer = float(std::max(columns, rows));
    rux::TextureDesc desc;
    desc.width = uint16_t(std::max(1.0f, float(width) * float(columns) / longer));
    desc.height = uint16_t(std::max(1.0f, float(height) * float(rows) / longer));
    desc.format = first->getTexture().getDesc().format;
    desc.sRGB = first->getTexture().getDesc().sRGB;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    SmartReference<TextureResource> mosaic = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    rux::Output output;
    if (!mosaic || !output.create(&mosaic->getTexture(), nullptr))
        return nullptr;
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    // The origin is at v = 1 and the height is -1, so the whole source is taken with v running
    // backwards.
    const float whole[4] = {0.0f, 1.0f, 1.0f, -1.0f};
    rux::Render::setShader(&shader->getShader());
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    // Each cell keeps a texel-wide dark border on its inner sides: the lines between.
    const float lineU = 1.0f / float(desc.width), lineV = 1.0f / float(desc.height);
    for (const SmartReference<TextureResource>& texture : set.getEntries()) {
        if (!texture || !texture->getTexture().valid(false))
            continue;
        uint32_t c = 0, r = 0;
        mosaicCell(texture->getTile(), c, r);
        float cell[4] = {float(c) / float(columns), float(r) / float(rows), 1.0f / float(columns),
                         1.0f / float(rows)};
        // The origin moves in by one texel and the size shrinks by the same, so the far edge stays
        // put. At 64 texels and two columns, column 1 starts at texel 33 instead of 32, and texel
        // 32 keeps the cleared colour.
        if (c > 0) {
            cell[0] += lineU;
            cell[2] -= lineU;
        }
        if (r > 0) {
            cell[1] += lineV;
            cell[3] -= lineV;
        }
        rux::Render::setParam4f(RUX_PARAM("uDestRect"), cell);
        rux::Render::setParam4f(RUX_PARAM("uSourceRect"), whole);
        rux::Render::setParamTex(RUX_PARAM("tSource"), &texture->getTexture());
        rux::Render::draw(6);
    }
    // The output is a local object, so it must not stay bound when the function returns.
    rux::Render::setOutput(previous);
    return mosaic;
}

SmartReference<TextureResource> buildLayerRowMaskDisplay(const TextureResource& mask)
{
    if (!rux::Render::getInitialized() || !mask.getTexture().valid(false))
        return nullptr;
    SmartReference<ShaderResource> shader =
        ShaderResource::create("data/shader/paint/quad.vert", "data/shader/paint/ui/RG2RGBA.frag", ShaderResourceDesc());
    if (!shader || !shader->finalize())
        return nullptr;
    const rux::TextureDesc& source = mask.getTexture().getDesc();
    rux::TextureDesc desc = ChannelFormat(4, 8, true).getTextureDesc(source.width, source.height, false, false);
    desc.mipLevels = 1;
    desc.renderTarget = true;
    SmartReference<TextureResource> display = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    rux::Output output;
    if (!display || !output.create(&display->getTexture(), nullptr))
        return nullptr;
    rux::Output* previous = rux::Render::getOutput();
    // The view and scissor in force belong to the output bound before and may not fit the mask's
    // size. They are saved, set to the full target for the draw, and put back with that output.
    const rux::Rect previousView = rux::Render::getViewRect(), previousScissor = rux::Render::getScissorRect();
    const rux::Rect full{0, 0, desc.width, desc.height};
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(full);
    rux::Render::setScissorRect(full);
    rux::Render::setShader(&shader->getShader());
    rux::Render::setParamTex(RUX_PARAM("tTex"), &mask.getTexture());
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6);
    rux::Render::setOutput(previous);
    rux::Render::setViewRect(previousView);
    rux::Render::setScissorRect(previousScissor);
    return display;
}

}  // namespace qorv
