#pragma once

// Render buffers (render-target-only surfaces) and outputs (render target sets: up to
// eight colour attachments, one depth attachment and up to 30 load/store attachments).
// Binding an output (Render::setOutput) starts a new pass over its attachments. An
// output does not own what is attached: attachments must outlive it. Main thread only.

#include <cstdint>

#include "rux/src/Backend.h"
#include "rux/src/PixelFormat.h"

namespace rux {

class Texture;
class Buffer;
class VulkanRenderBuffer;
class VulkanOutput;
struct DisplayDesc;
struct PresentDesc;
struct Rect;

enum RenderOutputSlot : uint8_t {
    RENDER_OUTPUT_COLOR0 = 0,
    RENDER_OUTPUT_COLOR1,
    RENDER_OUTPUT_COLOR2,
    RENDER_OUTPUT_COLOR3,
    RENDER_OUTPUT_COLOR4,
    RENDER_OUTPUT_COLOR5,
    RENDER_OUTPUT_COLOR6,
    RENDER_OUTPUT_COLOR7,
    RENDER_OUTPUT_DEPTH = 8,
};

struct RenderBufferDesc {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t samples = 1;
    uint8_t format = PIXEL_FORMAT_BGRA8;
    bool sRGB = false;
    bool shaderLoad = false; // depth formats only

    bool valid(bool report) const;
};

class RenderBuffer {
public:
    RenderBuffer() = default;
    ~RenderBuffer() { destroy(); }
    RenderBuffer(RenderBuffer&& other) noexcept;
    RenderBuffer& operator=(RenderBuffer&& other) noexcept;
    RenderBuffer(const RenderBuffer&) = delete;
    RenderBuffer& operator=(const RenderBuffer&) = delete;

    bool create(const RenderBufferDesc& desc);
    bool createFromDisplay(const DisplayDesc& display);
    bool valid(bool report = true) const;
    bool copyFrom(const RenderBuffer& other);
    void destroy();
    void* getHandle() const;
    uint32_t getResourceState() const { return 0; }
    void setResourceState(uint32_t) {}

    const RenderBufferDesc& getDesc() const { return mDesc; }
    const VulkanRenderBuffer& getDelegate() const { return *mDelegate; }

private:
    RenderBufferDesc mDesc;
    Backend<VulkanRenderBuffer> mDelegate;
    bool mValid = false;
};

struct RenderOutputAttachment {
    Texture* texture = nullptr;
    RenderBuffer* renderBuffer = nullptr;
    uint16_t slice = 0; // array layer, cube face or 3D depth plane
    uint8_t mipLevel = 0;

    bool valid(bool report) const;
    bool empty() const { return !texture && !renderBuffer; }
    bool getDimensions(uint32_t& width, uint32_t& height) const;
    bool getSamples(uint32_t& samples) const;
    void clear() { *this = RenderOutputAttachment(); }
};

struct LoadStoreOutputAttachment {
    Texture* texture = nullptr;
    Buffer* buffer = nullptr;
    uint8_t mipLevel = 0;

    bool valid(bool report) const;
    bool empty() const { return !texture && !buffer; }
    bool getDimensions(uint32_t& width, uint32_t& height) const;
    void clear() { *this = LoadStoreOutputAttachment(); }
};

struct OutputDesc {
    static constexpr int kAttachments = 9;
    static constexpr int kLoadStoreAttachments = 30;

    RenderOutputAttachment attachments[kAttachments];
    LoadStoreOutputAttachment loadStoreAttachments[kLoadStoreAttachments];

    bool valid(bool report) const;
    bool getDimensions(uint32_t& width, uint32_t& height) const;
    bool getSamples(uint32_t& samples) const;
    void clear();
};

class Output {
public:
    Output() = default;
    ~Output() { destroy(); }
    Output(Output&& other) noexcept;
    Output& operator=(Output&& other) noexcept;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool create(const OutputDesc& desc);
    bool create(Texture* color, RenderBuffer* depth);
    bool create(RenderBuffer* color, RenderBuffer* depth);
    bool valid(bool report = true) const;
    void destroy();

    uint16_t getWidth() const { return mWidth; }
    uint16_t getHeight() const { return mHeight; }
    uint16_t getSamples() const { return mSamples; }
    int16_t getSRGBCount() const { return mSRGBCount; }
    const OutputDesc& getDesc() const { return mDesc; }
    const VulkanOutput& getDelegate() const { return *mDelegate; }

private:
    Backend<VulkanOutput> mDelegate;
    uint16_t mWidth = 0;
    uint16_t mHeight = 0;
    uint16_t mSamples = 0;
    int16_t mSRGBCount = 0;
    OutputDesc mDesc;
};

} // namespace rux
