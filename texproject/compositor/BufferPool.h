#pragma once
// GPU textures that compositing passes have finished with, kept by texture description
// and handed out again (last returned, first reused) instead of making new ones. A
// buffer is either textured (a texture with its render outputs) or a colour buffer (a
// constant colour standing for the whole content, no texture).
//
// Main (render) thread only; the counters are plain process-wide statics.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/BufferDesc.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Output.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qorv {

class ProjectVRAMDetails;

class BufferPool : public SmartReferenceObject {
public:
    // The memory report's category of pooled composite buffers.
    static constexpr uint32_t kVRAMCategoryCompositeBuffers = 3;

    class Buffer : public SmartReferenceObject {
    public:
        // A textured buffer of the description; poolable.
        explicit Buffer(const BufferDesc& description);
        // A colour buffer: no texture, size 0, not poolable.
        Buffer(float r, float g, float b, float a, const ChannelFormat& format);
        ~Buffer() override;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;

        // Wraps a texture made elsewhere (shared, not copied); not poolable unless the
        // caller, holding the texture's only reference, sets `poolable`. Null for null.
        // With `poolable` the buffer is poolable only when the caller's handle is the
        // texture's one other holder: pooling a texture somebody else still uses would
        // hand it to a later pass under their feet (an error in the log otherwise).
        static SmartReference<Buffer> makeBufferFromTextureAgainstMedicalAdvice(
            const SmartReference<TextureResource>& texture, bool poolable = false);
        // Drops the texture and its outputs; the buffer stands for `color` from now on.
        void makeColorBuffer(const vec4& color);
        // Gives a colour buffer a texture of that size cleared to its colour; nothing
        // when it has a texture already. The buffer stays out of the pool.
        void makeTextureBuffer(int width, int height);

        BufferDesc desc;
        rux::Output output;
        rux::Output computeOutput;
        SmartReference<TextureResource> texture;
        bool poolable = false;
        vec4 color;
        uint64_t vramBytes = 0;

        static int64_t sBufferCount;
        static uint64_t sAllocVRAM;

    private:
        Buffer() { ++sBufferCount; }
        void createTexture();
        void setVRAMBytes(uint64_t bytes);
    };

    // Idle buffers that share one key.
    class FormatPool : public SmartReferenceObject {
    public:
        std::vector<SmartReference<Buffer>> buffers;
    };

    // FNV-1 over the sRGB flag and pixel format (4 bytes each), width and height (2
    // each) and the mip level count (4): nothing else of the description.
    static uint64_t key(const rux::TextureDesc& desc);

    // The list of a key, made empty when missing.
    FormatPool* getPool(uint64_t key);
    // The last returned buffer of the description's texture, its channel format set to
    // the one asked for (contents undefined); a new buffer when none is idle.
    SmartReference<Buffer> requestBuffer(const BufferDesc& desc);
    // Keeps a poolable textured buffer for later requests (once, whatever the number of
    // returns); false for null, colour and unpoolable buffers.
    bool returnBuffer(const SmartReference<Buffer>& buffer);
    // Releases every pooled buffer.
    void clear();
    // Counts the textures of the pooled (idle) buffers.
    void collectVRAMDetails(ProjectVRAMDetails* details) const;

private:
    std::unordered_map<uint64_t, SmartReference<FormatPool>> mPools;
};

} // namespace qorv
