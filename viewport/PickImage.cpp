/*
 * Draws objects into an offscreen target whose pixels hold an id and a triangle number, copies it
 * to main memory and decodes single pixels from it. A caller gets a program from sharedShader,
 * passes it to render with a callback that issues the draws, keeps the returned image and asks
 * read about positions in it. The layout given to read must be the one given to render, since the
 * pixel bytes are kept as the target stored them.
 */
#include "viewport/PickImage.h"

#include "core/Resource.h"
#include "image/Image.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace qorv::pick {

namespace {

// The pass's states and programs, kept until the device goes.
struct States {
    rux::RasterState raster;
    rux::DepthStencilState depth;
};

// Asked for once the pass's targets exist, so with a device.
States& states()
{
    return *DeviceResident<States>::get([] {
        auto s = std::make_unique<States>();
        rux::RasterStateDesc raster;
        raster.cullMode = 0;
        raster.polyWinding = 1;
        raster.scissorEnable = 0;
        s->raster.create(raster);
        rux::DepthStencilStateDesc depth;
        depth.depthTest = 1;
        depth.depthWrite = 1;
        // The test is strict and depth is cleared to 1.0, so of two surfaces at equal depth the
        // first drawn keeps the pixel, and one at exactly 1.0 is not drawn.
        depth.depthTestFunc = rux::COMPARE_LESS;
        s->depth.create(depth);
        return s;
    });
}

// By sources and define.
struct Shaders {
    std::map<std::string, SmartReference<ShaderResource>> byKey;
};

std::map<std::string, SmartReference<ShaderResource>>& shaders() { return DeviceResident<Shaders>::instance().byKey; }

}  // namespace

// The hash argument is the state so far: a key over several pieces is built by passing each result
// into the next call. A size of 0 returns it unchanged.
uint64_t fnv1(const void* data, size_t size, uint64_t hash)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash *= 1099511628211ull;
        hash ^= bytes[i];
    }
    return hash;
}

// Shifting the bytes out gives the same hash on any byte order: 0x0102 with 2 bytes feeds 02, then
// 01. Counts above 8 are cut to 8.
uint64_t fnv1Value(uint64_t value, size_t bytes, uint64_t hash)
{
    uint8_t b[8];
    for (size_t i = 0; i < bytes && i < 8; ++i)
        b[i] = uint8_t(value >> (8 * i));
    return fnv1(b, bytes < 8 ? bytes : 8, hash);
}

ShaderResource* sharedShader(const char* vertex, const char* fragment, const char* define, const char* debugName)
{
    // The newlines keep the three parts apart in the key. A failed create leaves the slot null, so
    // the next call with the same key tries again. The debug name is not part of the key and is
    // set only when the program is created.
    SmartReference<ShaderResource>& slot =
        shaders()[std::string(vertex) + '\n' + fragment + '\n' + (define ? define : "")];
    if (!slot) {
        ShaderResourceDesc desc;
        if (define)
            desc.defines.emplace_back(define, "1");
        slot = ShaderResource::create(vertex, fragment, desc);
        if (slot && debugName)
            slot->setDebugName(debugName);
    }
    return slot.get();
}

void idColor(uint64_t id, float out[4])
{
    // Only the low 24 bits of the hash reach the colour, so two ids can share one.
    const uint64_t hash = fnv1Value(id, 8, 14695981039346656037ull);
    out[0] = float(hash & 0xFF) / 255.0f;
    out[1] = float((hash >> 8) & 0xFF) / 255.0f;
    out[2] = float((hash >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

SmartReference<Image> render(int w, int h, Layout layout, ShaderResource* shader, const Function<void()>& draw,
    bool depthTest)
{
    if (!rux::Render::getInitialized() || !shader || !shader->finalize())
        return nullptr;
    // The size goes into 16-bit fields below, where 65536 would wrap to 0.
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF)
        return nullptr;
    rux::TextureDesc desc;
    desc.width = uint16_t(w);
    desc.height = uint16_t(h);
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.global = false;
    desc.sRGB = false;
    // Both formats take 8 bytes a pixel, which the read-back buffer, the row size and read rely
    // on.
    desc.format = layout == Layout::Halves16 ? rux::PIXEL_FORMAT_RGBA16 : rux::PIXEL_FORMAT_RG32_UINT;
    rux::TextureDesc colourDesc = desc;
    colourDesc.format = rux::PIXEL_FORMAT_BGRA8;
    rux::RenderBufferDesc depthDesc;
    depthDesc.width = uint16_t(w);
    depthDesc.height = uint16_t(h);
    depthDesc.format = rux::PIXEL_FORMAT_DEPTH24_STENCIL8;
    rux::Texture ids, colours;
    rux::RenderBuffer depth;
    if (!ids.create(desc) || !colours.create(colourDesc) || (depthTest && !depth.create(depthDesc)))
        return nullptr;
    rux::OutputDesc outputDesc;
    outputDesc.attachments[0].texture = &ids;
    outputDesc.attachments[1].texture = &colours;
    if (depthTest)
        outputDesc.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer = &depth;
    rux::Output output;
    if (!output.create(outputDesc))
        return nullptr;

    States& s = states();
    // The targets and the output are locals, so what is bound from here on must be put back before
    // returning; the early returns above come before the first change.
    rux::Output* previousOutput = rux::Render::getOutput();
    const rux::Rect previousView = rux::Render::getViewRect();
    rux::Shader* previousShader = rux::Render::getShader();
    rux::VertexLayout* previousLayout = rux::Render::getVertexLayout();
    rux::Render::pushRasterState(&s.raster);
    rux::Render::pushDepthStencilState(&s.depth);
    rux::Render::setOutput(&output);
    // Pixels that no draw touches read back as id 0, triangle 0.
    rux::Render::clear(rux::CLEAR_COLOR_ALL | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0, 0, 0, 0, 1.0f, 0);
    rux::Render::setShader(&shader->getShader());
    rux::Render::setVertexLayout(nullptr);
    if (draw)
        draw();

    SmartReference<Image> image(new Image(ImageDesc(uint32_t(w), uint32_t(h),
        layout == Layout::Halves16 ? ImageFormat::RGBA16 : ImageFormat::RG32_UINT)));
    std::vector<uint8_t> rows(size_t(w) * size_t(h) * 8);
    // Attachment 0 holds the ids. A failure is only noted here, so that the restoring below runs
    // either way.
    const bool ok = rux::Render::copyOutputToMemory(rows.data(), rux::Rect{0, 0, uint32_t(w), uint32_t(h)}, 0);
    rux::Render::setShader(previousShader);
    rux::Render::setVertexLayout(previousLayout);
    rux::Render::setOutput(previousOutput);
    rux::Render::setViewRect(previousView);
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    if (!ok || !image->getData())
        return nullptr;
    // The device reads back bottom row first; the pick image keeps the top row first.
    const size_t rowBytes = size_t(w) * 8;
    for (int y = 0; y < h; ++y)
        std::memcpy(image->getData() + size_t(y) * rowBytes, rows.data() + size_t(h - 1 - y) * rowBytes, rowBytes);
    return image;
}

// The two outputs are written only when the result is true.
bool read(const Image* image, Layout layout, int x, int y, uint32_t& objectID, uint32_t& triangle)
{
    if (!image || x < 0 || y < 0 || uint32_t(x) >= image->getWidth() || uint32_t(y) >= image->getHeight() ||
        !image->getData())
        return false;
    const uint8_t* p = image->getData() + (size_t(y) * image->getWidth() + size_t(x)) * 8;
    if (layout == Layout::Halves16) {
        uint16_t halves[4];
        std::memcpy(halves, p, 8);
        // Low half first: id 0x00012345 is stored as 0x2345, 0x0001 and joined again here.
        objectID = uint32_t(halves[0]) | (uint32_t(halves[1]) << 16);
        triangle = uint32_t(halves[2]) | (uint32_t(halves[3]) << 16);
    } else {
        std::memcpy(&objectID, p, 4);
        std::memcpy(&triangle, p + 4, 4);
    }
    return true;
}

}  // namespace qorv::pick
