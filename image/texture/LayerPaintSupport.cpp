/*
 * Moves texel data between images in memory, device textures and render targets. getTextureData
 * readies an image for upload, settling sRGB before it points one record per face at the image's
 * levels; downloadTexture goes the other way, mapping level 0 and copying it row by row.
 * copyTextureToTexture copies directly when the descriptions agree; other copies, and slice
 * copies, go through copyProgram and drawCopy, where an OutputKeeper puts the caller's drawing
 * state back. The programs are shared through one DeviceResident object until releasePrograms, and
 * the dither state carries on from one converting copy to the next.
 */
#include "image/texture/LayerPaintSupport.h"

#include "core/Log.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Buffer.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <cstring>

namespace qorv {

bool LayerPaintSupport::getTextureData(Image* image, uint32_t& flags, rux::TextureDesc& desc,
                                       std::vector<rux::TextureData>& data, uint32_t firstMip)
{
    data.clear();
    // Past this test firstMip is below the mip count, so the subtraction that counts the remaining
    // levels cannot wrap.
    if (!image || firstMip >= image->getMipCount())
        return false;

    if ((flags & TextureFlags::SRGB) || desc.sRGB) {
        const uint8_t format = image->getFormat();
        const rux::Context& context = rux::Render::getContext();
        // The range test comes first because the format indexes the context's table; a format
        // outside it counts as having no sRGB form.
        const bool deviceHasSRGB = format < rux::Context::kFormatCount && context.formats[format].srgb;
        if (deviceHasSRGB) {
            desc.sRGB = true;
            flags &= ~TextureFlags::SRGB;
        } else {
            // No sRGB form to sample (lavapipe has none for R8 and RG8): store linear
            // values and remember that they were sRGB.
            if (!ImageEditor::sRGBToLinear(image)) {
                Log::error("cannot convert a %s image from sRGB to linear for upload", ImageFormat::name(format));
                return false;
            }
            desc.sRGB = false;
            flags |= TextureFlags::SRGB;
        }
    }

    const uint32_t faces = image->getFaceCount();
    if (image->getDepth() > 1)
        desc.type = rux::TEXTURE_3D;
    else if (faces == 6)
        desc.type = rux::TEXTURE_CUBE;
    else if (faces > 1)
        desc.type = rux::TEXTURE_2D_ARRAY;
    else
        desc.type = rux::TEXTURE_2D;
    // An array keeps its slice count in depth and a cube or plain texture has 1; a 3D texture
    // keeps the depth the caller put into the description.
    if (desc.type == rux::TEXTURE_2D_ARRAY)
        desc.depth = (uint16_t)faces;
    else if (desc.type != rux::TEXTURE_3D)
        desc.depth = 1;

    // The requested count is cut to the levels left and to what a record can hold, but never below
    // 1. With 10 mips, firstMip 2 and 12 requested, 8 remain before the record's limit applies.
    const uint32_t levels = std::min<uint32_t>(desc.mipLevels, image->getMipCount() - firstMip);
    desc.mipLevels = (uint8_t)std::max(1u, std::min<uint32_t>(levels, rux::TextureData::kMaxMips));
    data.resize(faces);
    for (uint32_t f = 0; f < faces; ++f) {
        rux::TextureData& record = data[f];
        for (uint32_t m = 0; m < desc.mipLevels; ++m)
            record.mips[m] = image->getLevel(f, firstMip + m).data;
        desc.determinePitches(record);
    }
    return true;
}

// Only reads the current state, so it has to be constructed before the pass binds anything of its
// own.
LayerPaintSupport::OutputKeeper::OutputKeeper(bool full) : mFull(full)
{
    mOutput = rux::Render::getOutput();
    if (!full)
        return;
    mMatrixMode = rux::Mat::getMode();
    mShader = rux::Render::getShader();
    mVertexLayout = rux::Render::getVertexLayout();
    mView = rux::Render::getViewRect();
    mScissor = rux::Render::getScissorRect();
}

LayerPaintSupport::OutputKeeper::~OutputKeeper()
{
    rux::Render::setOutput(mOutput);
    if (!mFull)
        return;
    rux::Mat::setMode(mMatrixMode);
    rux::Render::setShader(mShader);
    rux::Render::setVertexLayout(mVertexLayout);
    // After the output: binding one sets the view and scissor to its whole size.
    rux::Render::setViewRect(mView);
    rux::Render::setScissorRect(mScissor);
}

namespace {

// Made on first use, for as long as the device lives.
struct LayerPaintCopyPrograms {
    SmartReference<ShaderResource> simpleShader;   // same format: scales and converts type or sRGB
    SmartReference<ShaderResource> convertShader;  // another pixel format, dithered where it narrows
    SmartReference<ShaderResource> sliceShader;    // one slice of an array texture
};
// Carried over between converting copies, so that successive ones draw their dither offsets from
// different places in the sequence.
uint32_t sDitherState = 0;

// The program, built; null when it does not build. `name` is what a frame capture
// shows the copy by (the slice copy has none of its own).
rux::Shader* copyProgram(SmartReference<ShaderResource> LayerPaintCopyPrograms::*which, const char* vertex,
                         const char* pixel, const char* name)
{
    // The member pointer picks the slot to fill. A program that could not be created leaves its
    // slot null, so the next copy tries again.
    SmartReference<ShaderResource>& shader = DeviceResident<LayerPaintCopyPrograms>::instance().*which;
    if (!shader) {
        shader = ShaderResource::create(vertex, pixel, ShaderResourceDesc());
        if (shader && name)
            shader->setDebugName(name);
    }
    return shader && shader->finalize() ? &shader->getShader() : nullptr;
}

uint32_t componentCount(uint8_t format) { return ImageFormat::channelCount(format); }

// Tells the convert shader which side has 16-bit components; a format not listed here is passed on
// as not wide.
bool wideFormat(uint8_t format)
{
    return format == rux::PIXEL_FORMAT_R16 || format == rux::PIXEL_FORMAT_RG16 || format == rux::PIXEL_FORMAT_RGBA16;
}

// Draws the bound program over the whole destination, the drawing state kept.
template <typename Params>
void drawCopy(rux::Texture& destination, rux::Shader* shader, Params&& params)
{
    // A program that did not build or a destination that is no render target ends the copy
    // silently, before any state is touched.
    if (!shader || !destination.getDesc().renderTarget)
        return;
    rux::OutputDesc desc;
    desc.attachments[0].texture = &destination;
    rux::Output output;
    if (!output.create(desc))
        return;
    // Declared after `output`, so it is destroyed first: the caller's output is bound again before
    // the local one goes away.
    LayerPaintSupport::OutputKeeper keep(true);
    rux::Render::setOutput(&output);
    // Read after the new output is bound, so the rectangle is the destination's and not the
    // caller's.
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::setScissorRect(rux::Render::getOutputRect());
    rux::Render::setShader(shader);
    params();
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    // Six vertices make two triangles; with no vertex layout bound they carry no attributes.
    rux::Render::draw(6);
}

}  // namespace

void LayerPaintSupport::copyTextureToTexture(rux::Texture* source, rux::Texture* destination)
{
    using namespace rux::literals;
    if (!source || !destination || !source->valid(false) || !destination->valid(false))
        return;
    const rux::TextureDesc& s = source->getDesc();
    const rux::TextureDesc& d = destination->getDesc();
    // A single difference rules out the direct copy. This path comes before drawCopy, so here the
    // destination need not be a render target.
    if (s.format == d.format && s.type == d.type && s.width == d.width && s.height == d.height &&
        s.depth == d.depth && s.mipLevels == d.mipLevels && s.sRGB == d.sRGB) {
        destination->copyFrom(*source);
        return;
    }
    // Only the pixel format decides the program: a copy that differs in size or sRGB alone uses
    // the simple one.
    const bool convert = s.format != d.format;
    rux::Shader* shader =
        convert ? copyProgram(&LayerPaintCopyPrograms::convertShader, "data/shader/paint/converttex.vert",
                              "data/shader/paint/converttex.frag", "Copy Texture (Convert)")
                : copyProgram(&LayerPaintCopyPrograms::simpleShader, "data/shader/paint/quad.vert",
                              "data/shader/paint/quad.frag", "Copy Texture (Simple)");
    // The lambda captures by reference, which holds because drawCopy calls it before returning, or
    // not at all when it gives up early.
    drawCopy(*destination, shader, [&] {
        rux::Render::setParamTex("tTex"_sp, source);
        if (!convert)
            return;
        rux::Render::setParam1i("uSourceComponents"_sp, int32_t(componentCount(s.format)));
        rux::Render::setParam1i("uSourceWide"_sp, wideFormat(s.format) ? 1 : 0);
        rux::Render::setParam1i("uDestinationWide"_sp, wideFormat(d.format) ? 1 : 0);
        float offset[2];
        for (float& o : offset) {
            // A linear congruential step whose unsigned overflow wraps by definition. From state 0
            // the first value is 2531011, whose upper 16 bits are 38, giving an offset of about
            // 0.00058; the result stays in [0, 1).
            sDitherState = sDitherState * 214013u + 2531011u;
            o = float(sDitherState >> 16) / 65536.0f;
        }
        rux::Render::setParam2f("uDitherOffset"_sp, offset);
    });
}

void LayerPaintSupport::copyTextureSliceToTexture(rux::Texture* source, uint32_t slice, rux::Texture* destination)
{
    using namespace rux::literals;
    if (!source || !destination || !source->valid(false) || !destination->valid(false))
        return;
    rux::Shader* shader = copyProgram(&LayerPaintCopyPrograms::sliceShader, "data/shader/paint/quad.vert",
                                      "data/shader/paint/quadarray.frag", nullptr);
    drawCopy(*destination, shader, [&] {
        rux::Render::setParamTex("tTex"_sp, source);
        rux::Render::setParam1i("uSlice"_sp, int32_t(slice));
    });
}

void LayerPaintSupport::releasePrograms() { DeviceResident<LayerPaintCopyPrograms>::release(); }

SmartReference<Image> LayerPaintSupport::downloadTexture(rux::Texture& texture, bool flip)
{
    if (!texture.valid(false))
        return nullptr;
    const rux::TextureDesc& desc = texture.getDesc();
    ImageDesc id(desc.width, desc.height, desc.format);
    SmartReference<Image> image = Image::create(id, "LayerPaintSupport::downloadTexture");
    if (!image)
        return nullptr;
    // A failed map returns without unmapping, as nothing was mapped; after a successful one no
    // path leaves before the unmap.
    rux::MappedTexture mapped = texture.map(rux::BUFFER_MAP_READ, 0, 0);
    if (!mapped.data)
        return nullptr;
    const uint64_t row = ImageDesc::levelSize(desc.format, desc.width, 1, 1);
    // Block-compressed formats are stored in rows of 4x4 blocks, rounded up: a height of 10 gives
    // 13 / 4 = 3 rows.
    const uint32_t rows = ImageFormat::isBlockCompressed(desc.format) ? (desc.height + 3) / 4 : desc.height;
    const uint64_t rowBytes = ImageFormat::isBlockCompressed(desc.format) ? image->getDataSize() / rows : row;
    // Copied row by row because the mapped rows may be padded: source rows lie rowPitch apart, the
    // image's rows are packed at rowBytes.
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(image->getData() + y * rowBytes, (const uint8_t*)mapped.data + (uint64_t)y * mapped.rowPitch,
                    rowBytes);
    texture.unmap(0, 0);
    // Works on the image's own copy, so the texture can already be unmapped and is not changed.
    if (flip)
        ImageEditor::flipVertical(image.get());
    return image;
}

SmartReference<Image> LayerPaintSupport::downloadTexture(TextureResource* texture, bool flip)
{
    return texture ? downloadTexture(texture->getTexture(), flip) : nullptr;
}

rux::Rect LayerPaintSupport::textureRowsScissor(const rux::Rect& region, uint32_t height)
{
    rux::Rect r = region;
    // In a target 100 high, a region at y 10 of height 20 moves to y 70. One that reaches past the
    // target's height gets 0, as the subtraction would go below it.
    if (rux::Render::getContext().textureOriginTopLeft)
        r.y = region.y + region.height <= height ? height - region.y - region.height : 0;
    return r;
}

bool LayerPaintSupport::checkTDMatch(const TextureResource* texture, const rux::TextureDesc& desc)
{
    if (!texture || !texture->getTexture().valid(false))
        return false;
    // Fields not compared here, such as renderTarget, can differ between two descriptions that
    // match.
    const rux::TextureDesc& t = texture->getDesc();
    return t.width == desc.width && t.height == desc.height && t.depth == desc.depth &&
           t.mipLevels == desc.mipLevels && t.type == desc.type && t.format == desc.format && t.sRGB == desc.sRGB;
}

}  // namespace qorv
