// The shader half of rux::Render: binding programs, setting their parameters, and the
// draws and dispatches that stage a program's resources first.
#include "rux/src/Render.h"

#include <algorithm>
#include <cstring>

#include "rux/src/Buffer.h"
#include "rux/src/Callback.h"
#include "rux/src/Output.h"
#include "rux/src/ParamSlots.h"
#include "rux/src/RenderImpl.h"
#include "rux/src/Sampler.h"
#include "rux/src/Shader.h"
#include "rux/src/Texture.h"
#include "rux/src/VertexLayout.h"
#include "rux/src/vulkan/VulkanBuffer.h"
#include "rux/src/vulkan/VulkanDraw.h"
#include "rux/src/vulkan/VulkanOutput.h"
#include "rux/src/vulkan/VulkanSampler.h"
#include "rux/src/vulkan/VulkanShader.h"
#include "rux/src/vulkan/VulkanState.h"
#include "rux/src/vulkan/VulkanTexture.h"
#include "rux/src/vulkan/VulkanVertexLayout.h"

namespace rux {

namespace {

VulkanShader* boundDelegate()
{
    RenderImpl* r = renderImpl();
    return r && r->shader ? static_cast<VulkanShader*>(r->shader->getDelegate()) : nullptr;
}

// Calls fn for every record an ID set names in the bound program.
template <class Fn>
void forEachRecord(uint64_t name, Fn fn)
{
    RenderImpl* r = renderImpl();
    if (!r || !r->shader)
        return;
    ShaderParamList& list = r->shader->getParameters();
    const uint64_t ids = list.getIDs(name);
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const uint16_t id = (uint16_t)(ids >> (16 * slot));
        if (id == 0xFFFF)
            break;
        if ((id & 0x8000) || id >= list.count)
            continue;
        fn(list.params[id]);
    }
}

template <class Fn>
void forRecord(uint16_t id, Fn fn)
{
    RenderImpl* r = renderImpl();
    if (!r || !r->shader || (id & 0x8000))
        return;
    ShaderParamList& list = r->shader->getParameters();
    if (id < list.count)
        fn(list.params[id]);
}

bool isConstant(const ShaderParam& p)
{
    return (p.type == PARAM_FLOAT || p.type == PARAM_INT || p.type == PARAM_BOOL) && p.storage != 0;
}

// Writes count elements of `components` 32-bit values, one element per 16 bytes (the
// constant-buffer packing), never past the parameter's size.
void writeStrided(const ShaderParam& p, const void* values, uint32_t components, uint32_t count)
{
    if (!isConstant(p) || !values || !count)
        return;
    const uint32_t elementBytes = components * 4;
    if (p.size < elementBytes)
        return;
    count = std::min(count, (p.size - elementBytes) / 16 + 1);
    auto* out = (uint8_t*)p.constantData();
    const auto* in = (const uint8_t*)values;
    for (uint32_t i = 0; i < count; ++i)
        memcpy(out + 16 * i, in + elementBytes * i, elementBytes);
}

// Copies count blocks of blockBytes as one run, clamped to the parameter's size.
void writeBlock(const ShaderParam& p, const void* values, uint32_t blockBytes, uint32_t count)
{
    if (!isConstant(p) || !values || !count)
        return;
    count = std::min(count, (uint32_t)p.size / blockBytes);
    if (count)
        memcpy(p.constantData(), values, (size_t)blockBytes * count);
}

void writeTransposed(const ShaderParam& p, const float* m, uint32_t count)
{
    if (!isConstant(p) || !m || !count)
        return;
    count = std::min(count, (uint32_t)p.size / 64u);
    if (!count)
        return;
    ShaderConstantParam view;
    uint64_t storage = p.storage;
    view.slot = &storage;
    view.setRowMajor44f(m, count);
}

void bindTexture(const ShaderParam& p, const Texture* texture)
{
    const ParamSlots slots = ParamSlots::fromStorage(p.type == PARAM_TEXTURE || p.type == PARAM_BUFFER ? p.storage : 0);
    if (texture && texture->valid(false))
        texture->getDelegate().onBind(slots);
    else
        VulkanTexture().onBindNone(slots);
}

void bindSampler(const ShaderParam& p, const Sampler* sampler)
{
    const ParamSlots slots = ParamSlots::fromStorage(p.type == PARAM_TEXTURE ? p.storage : 0);
    if (sampler && sampler->valid())
        sampler->getDelegate().onBind(slots);
    else
        VulkanSampler().onBindNone(slots);
}

void bindBuffer(const ShaderParam& p, const Buffer* buffer)
{
    const ParamSlots slots = ParamSlots::fromStorage(p.type == PARAM_TEXTURE || p.type == PARAM_BUFFER ? p.storage : 0);
    if (buffer && buffer->valid(false))
        buffer->getDelegate().onBind(slots);
    else
        VulkanBuffer().onBindNone(slots);
}

// A depth buffer made for shader loads is read as its depth alone (float, [0, 1]); any
// other buffer leaves the register unbound, so the draw reports it.
void bindDepth(const ShaderParam& p, const RenderBuffer* buffer)
{
    const ParamSlots slots = ParamSlots::fromStorage(p.type == PARAM_TEXTURE ? p.storage : 0);
    if (buffer && buffer->valid(false) && buffer->getDelegate().depthView()) {
        buffer->getDelegate().onBindDepth(slots);
        return;
    }
    if (buffer && buffer->valid(false))
        RUX_ERROR("only a depth render buffer made with shaderLoad can be read by a shader");
    VulkanTexture().onBindNone(slots);
}

bool prepareDraw(uint32_t count)
{
    RenderImpl* r = renderImpl();
    if (!r || !r->shader)
        return false;
    VulkanShader* shader = boundDelegate();
    if (!shader || r->draw->skip(count))
        return false;
    if (r->vertexLayout)
        r->vertexLayout->getDelegate().onPrepareForDraw();
    return shader->onPrepareForDraw(*r->shader);
}

} // namespace

void Render::setShader(Shader* shader)
{
    RenderImpl* r = renderImpl();
    if (!r || shader == r->shader)
        return;
    if (!shader || !shader->isCreated() || !shader->getDelegate()) {
        r->shader = nullptr;
        VulkanShader::onBindNone();
        return;
    }
    r->shader = shader;
    static_cast<VulkanShader*>(shader->getDelegate())->onBind();
}

void Render::setParamTex(uint64_t name, const Texture* t) { forEachRecord(name, [&](const ShaderParam& p) { bindTexture(p, t); }); }
void Render::setParamTex(uint16_t id, const Texture* t) { forRecord(id, [&](const ShaderParam& p) { bindTexture(p, t); }); }
void Render::setParamSamp(uint64_t name, const Sampler* s) { forEachRecord(name, [&](const ShaderParam& p) { bindSampler(p, s); }); }
void Render::setParamSamp(uint16_t id, const Sampler* s) { forRecord(id, [&](const ShaderParam& p) { bindSampler(p, s); }); }
void Render::setParamBuf(uint64_t name, const Buffer* b) { forEachRecord(name, [&](const ShaderParam& p) { bindBuffer(p, b); }); }
void Render::setParamBuf(uint16_t id, const Buffer* b) { forRecord(id, [&](const ShaderParam& p) { bindBuffer(p, b); }); }

namespace {

// A part of a buffer the device can bind: aligned, inside it, within the binding range.
bool bufferPartBindable(uint64_t bufferSize, uint64_t offset, uint64_t size)
{
    const Context& context = Render::getContext();
    const uint64_t alignment = std::max<uint64_t>(context.minStorageBufferOffsetAlignment, 1);
    if (size == 0 || offset % alignment != 0 || offset > bufferSize || size > bufferSize - offset ||
        size > context.maxStorageBufferRange) {
        RUX_ERRORF("a buffer part of %llu bytes from %llu cannot be bound (buffer %llu bytes, alignment %llu, "
                   "binding range %llu)",
                   (unsigned long long)size, (unsigned long long)offset, (unsigned long long)bufferSize,
                   (unsigned long long)alignment, (unsigned long long)context.maxStorageBufferRange);
        return false;
    }
    return true;
}

} // namespace

void Render::setParamBufRange(uint64_t name, const Buffer* b, uint64_t offset, uint64_t size)
{
    const bool bindable = b && b->valid(false) && bufferPartBindable(b->getDesc().size, offset, size);
    forEachRecord(name, [&](const ShaderParam& p) {
        const ParamSlots slots =
            ParamSlots::fromStorage(p.type == PARAM_TEXTURE || p.type == PARAM_BUFFER ? p.storage : 0);
        if (bindable)
            b->getDelegate().onBind(slots, offset, size);
        else
            VulkanBuffer().onBindNone(slots);
    });
}

bool Render::setLoadStoreBufferRange(uint32_t slot, uint64_t offset, uint64_t size)
{
    if (slot >= VulkanState::kLoadStore || vulkan_state.loadStore[slot].kind != VulkanBindingKind::Buffer ||
        !vulkan_state.loadStore[slot].object) {
        RUX_ERRORF("load/store slot %u of the bound output holds no buffer", slot);
        return false;
    }
    VulkanBindingEntry& entry = vulkan_state.loadStore[slot];
    if (!bufferPartBindable(static_cast<const VulkanBuffer*>(entry.object)->size(), offset, size))
        return false;
    entry.offset = offset;
    entry.range = size;
    vulkan_state.dirty |= kDirtyDescriptors;
    return true;
}
void Render::setParamDepthTex(uint64_t name, const RenderBuffer* b) { forEachRecord(name, [&](const ShaderParam& p) { bindDepth(p, b); }); }
// The stencil of a render buffer cannot be read by shaders here; the name is only looked up.
void Render::setParamStencilTex(uint64_t name, const RenderBuffer*) { forEachRecord(name, [](const ShaderParam&) {}); }

void Render::setParam1f(uint64_t name, float v) { forEachRecord(name, [&](const ShaderParam& p) { writeStrided(p, &v, 1, 1); }); }
void Render::setParam1f(uint16_t id, float v) { forRecord(id, [&](const ShaderParam& p) { writeStrided(p, &v, 1, 1); }); }
void Render::setParam1i(uint64_t name, int32_t v) { forEachRecord(name, [&](const ShaderParam& p) { writeStrided(p, &v, 1, 1); }); }
void Render::setParam1i(uint16_t id, int32_t v) { forRecord(id, [&](const ShaderParam& p) { writeStrided(p, &v, 1, 1); }); }

void Render::setParam1f(uint64_t name, const float* v, uint32_t n) { forEachRecord(name, [&](const ShaderParam& p) { writeStrided(p, v, 1, n); }); }
void Render::setParam2f(uint64_t name, const float* v, uint32_t n) { forEachRecord(name, [&](const ShaderParam& p) { writeStrided(p, v, 2, n); }); }
void Render::setParam3f(uint64_t name, const float* v, uint32_t n) { forEachRecord(name, [&](const ShaderParam& p) { writeStrided(p, v, 3, n); }); }
void Render::setParam4f(uint64_t name, const float* v, uint32_t n) { forEachRecord(name, [&](const ShaderParam& p) { writeBlock(p, v, 16, n); }); }
void Render::setParam1i(uint64_t name, const int32_t* v, uint32_t n) { forEachRecord(name, [&](const ShaderParam& p) { writeStrided(p, v, 1, n); }); }
void Render::setParam2i(uint64_t name, const int32_t* v, uint32_t n) { forEachRecord(name, [&](const ShaderParam& p) { writeStrided(p, v, 2, n); }); }
void Render::setParam3i(uint64_t name, const int32_t* v, uint32_t n) { forEachRecord(name, [&](const ShaderParam& p) { writeStrided(p, v, 3, n); }); }
void Render::setParam4i(uint64_t name, const int32_t* v, uint32_t n) { forEachRecord(name, [&](const ShaderParam& p) { writeBlock(p, v, 16, n); }); }
void Render::setParam1f(uint16_t id, const float* v, uint32_t n) { forRecord(id, [&](const ShaderParam& p) { writeStrided(p, v, 1, n); }); }
void Render::setParam2f(uint16_t id, const float* v, uint32_t n) { forRecord(id, [&](const ShaderParam& p) { writeStrided(p, v, 2, n); }); }
void Render::setParam3f(uint16_t id, const float* v, uint32_t n) { forRecord(id, [&](const ShaderParam& p) { writeStrided(p, v, 3, n); }); }
void Render::setParam4f(uint16_t id, const float* v, uint32_t n) { forRecord(id, [&](const ShaderParam& p) { writeBlock(p, v, 16, n); }); }
void Render::setParam1i(uint16_t id, const int32_t* v, uint32_t n) { forRecord(id, [&](const ShaderParam& p) { writeStrided(p, v, 1, n); }); }
void Render::setParam2i(uint16_t id, const int32_t* v, uint32_t n) { forRecord(id, [&](const ShaderParam& p) { writeStrided(p, v, 2, n); }); }
void Render::setParam3i(uint16_t id, const int32_t* v, uint32_t n) { forRecord(id, [&](const ShaderParam& p) { writeStrided(p, v, 3, n); }); }
void Render::setParam4i(uint16_t id, const int32_t* v, uint32_t n) { forRecord(id, [&](const ShaderParam& p) { writeBlock(p, v, 16, n); }); }
void Render::setParam44f(uint64_t name, const float* m, uint32_t n) { forEachRecord(name, [&](const ShaderParam& p) { writeBlock(p, m, 64, n); }); }
void Render::setParam44f(uint16_t id, const float* m, uint32_t n) { forRecord(id, [&](const ShaderParam& p) { writeBlock(p, m, 64, n); }); }
void Render::setParam44fTrans(uint64_t name, const float* m, uint32_t n) { forEachRecord(name, [&](const ShaderParam& p) { writeTransposed(p, m, n); }); }
void Render::setParam44fTrans(uint16_t id, const float* m, uint32_t n) { forRecord(id, [&](const ShaderParam& p) { writeTransposed(p, m, n); }); }

void Render::draw(uint32_t count, uint32_t first)
{
    if (prepareDraw(count))
        renderImpl()->draw->draw(count, first);
}

void Render::drawIndexed(uint32_t count, uint32_t firstIndex)
{
    if (prepareDraw(count))
        renderImpl()->draw->drawIndexed(count, firstIndex);
}

void Render::drawInstanced(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount)
{
    if (instanceCount && prepareDraw(vertexCount))
        renderImpl()->draw->drawInstanced(vertexCount, firstVertex, instanceCount);
}

void Render::drawIndexedInstanced(uint32_t indexCount, uint32_t firstIndex, uint32_t instanceCount)
{
    if (instanceCount && prepareDraw(indexCount))
        renderImpl()->draw->drawIndexedInstanced(indexCount, firstIndex, instanceCount);
}

void Render::drawInstancedIndirect(const Buffer* buffer, uint64_t offset)
{
    if (!buffer || !buffer->valid(true))
        return;
    vulkan_state.indirectBuffer = &buffer->getDelegate();
    if (prepareDraw(1))
        renderImpl()->draw->drawInstancedIndirect(buffer->getDelegate(), offset);
    vulkan_state.indirectBuffer = nullptr;
}

void Render::drawIndexedInstancedIndirect(const Buffer* buffer, uint64_t offset)
{
    if (!buffer || !buffer->valid(true))
        return;
    vulkan_state.indirectBuffer = &buffer->getDelegate();
    if (prepareDraw(1))
        renderImpl()->draw->drawIndexedInstancedIndirect(buffer->getDelegate(), offset);
    vulkan_state.indirectBuffer = nullptr;
}

void Render::dispatch(uint32_t x, uint32_t y, uint32_t z)
{
    RenderImpl* r = renderImpl();
    VulkanShader* shader = boundDelegate();
    if (!shader || !x || !y || !z)
        return;
    if (shader->onPrepareForDispatch(*r->shader))
        r->draw->dispatch(x, y, z);
}

void Render::dispatchIndirect(const Buffer* buffer, uint64_t offset)
{
    RenderImpl* r = renderImpl();
    VulkanShader* shader = boundDelegate();
    if (!shader || !buffer || !buffer->valid(true))
        return;
    vulkan_state.indirectBuffer = &buffer->getDelegate();
    if (shader->onPrepareForDispatch(*r->shader))
        r->draw->dispatchIndirect(buffer->getDelegate(), offset);
    vulkan_state.indirectBuffer = nullptr;
}

} // namespace rux
