/*
 * Keeps the renderer's current state in one static RenderImpl and passes changes on to the Vulkan
 * delegates. Render::init brings up the device, builds that object and puts a default state at the
 * bottom of the blend, raster and depth-stencil stacks; many setters use it unchecked, so init has
 * to come first. Binding an output sets the rectangle against which scissor, view and read-back
 * calls work. Bound objects are held by bare pointer, so one about to die has to go through
 * Render::detach, which replaces it with a default, the display or nothing.
 */
#include "rux/src/Render.h"
#include "rux/src/SwapChain.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "rux/src/BackendImpl.h"
#include "rux/src/Callback.h"
#include "rux/src/Output.h"
#include "rux/src/Query.h"
#include "rux/src/RenderImpl.h"
#include "rux/src/Texture.h"
#include "rux/src/VertexLayout.h"
#include "rux/src/vulkan/VulkanBuffer.h"
#include "rux/src/vulkan/VulkanContext.h"
#include "rux/src/vulkan/VulkanDraw.h"
#include "rux/src/vulkan/VulkanOutput.h"
#include "rux/src/vulkan/VulkanTexture.h"
#include "rux/src/vulkan/VulkanVertexLayout.h"

namespace rux {

template class Backend<VulkanDraw>;

namespace {

// Raw storage, so RenderImpl is not constructed or destroyed along with the program's statics:
// init builds it in place and destroy ends it explicitly. Outside that span impl() refers to
// memory that holds no object.
alignas(RenderImpl) unsigned char sMemory[sizeof(RenderImpl)];
bool sInitialized = false;
Context sContext;

RenderImpl& impl() { return *reinterpret_cast<RenderImpl*>(sMemory); }

// Applies the state on top of a stack, carrying the blend colour or stencil reference.
void applyBlend()
{
    RenderImpl& r = impl();
    // The depth counts entries, so the top sits at depth - 1. init fills entry 0 and popStack
    // refuses to go below one entry, so there is a top to apply.
    BlendState* top = r.blendStack[r.blendDepth - 1];
    top->apply();
    top->applyBlendColor(r.blendColor);
}

void applyRaster()
{
    RenderImpl& r = impl();
    r.rasterStack[r.rasterDepth - 1]->apply();
}

void applyDepthStencil()
{
    RenderImpl& r = impl();
    DepthStencilState* top = r.depthStencilStack[r.depthStencilDepth - 1];
    top->apply();
    top->applyStencilRef(r.stencilReference);
}

// Replaces the top entry and leaves the depth alone. A null state selects the default, which keeps
// the entries non-null for the apply helpers.
template <class State>
void setOnStack(State** stack, int32_t depth, State* state, State* fallback)
{
    stack[depth - 1] = state ? state : fallback;
}

// On overflow the stack stays as it was, and the false result tells the caller not to apply
// anything. The function name is passed in so that the report names the public call.
template <class State>
bool pushOnStack(State** stack, int32_t& depth, State* state, State* fallback, const char* function)
{
    if (depth >= Render::kStateStackDepth) {
        RUX_ERRORF_IN(function, "state stack overflow: at most %i entries", Render::kStateStackDepth);
        return false;
    }
    stack[depth++] = state ? state : fallback;
    return true;
}

// Only the count drops; the old pointer stays in the array until a push overwrites it. State
// appears in no parameter, so callers have to name it. At depth 2 a pop succeeds and leaves entry
// 0, which holds the default unless a set call has replaced it.
template <class State>
bool popStack(int32_t& depth, const char* function)
{
    if (depth <= 1) {
        RUX_ERROR_IN(function, "state stack underflow: the default state cannot be popped");
        return false;
    }
    --depth;
    return true;
}

// Replaces every entry that holds the object by the default; true when the top changed.
template <class State>
bool replaceOnStack(State** stack, int32_t depth, const void* object, State* fallback, bool& found)
{
    // The same state may have been pushed more than once, so the scan does not stop at a match.
    // With entries {D, S, T} and S removed, the stack becomes {D, D, T}: found is set, but the
    // result is false because T is still on top and needs no new apply.
    bool top = false;
    for (int32_t i = 0; i < depth; ++i) {
        if (stack[i] == object) {
            stack[i] = fallback;
            found = true;
            top = top || i == depth - 1;
        }
    }
    return top;
}

void bindOutput(Output* output, uint64_t flags)
{
    RenderImpl& r = impl();
    r.output = output;
    r.outputFlags = flags;
    if (output) {
        r.outputRect = {0, 0, output->getWidth(), output->getHeight()};
        output->getDelegate().onBind();
    } else {
        // Without an output the rectangle is 1x1 and not empty, since a Vulkan viewport must have
        // a width above zero.
        r.outputRect = {0, 0, 1, 1};
        VulkanOutput::onBindNone();
    }
    // The view is reset to the full output on each bind, so a custom view rectangle has to be set
    // after the output. The scissor rectangle keeps its value and is only sent again together with
    // the new bounds.
    r.viewRect = r.outputRect;
    r.draw->setViewRect(r.viewRect, r.outputRect);
    r.draw->setScissorRect(r.scissorRect, r.outputRect);
}

} // namespace

// Gives null before init and after destroy, so callers can test for a live renderer.
RenderImpl* renderImpl() { return sInitialized ? &impl() : nullptr; }

// Ends a running query that is being detached. An entry below the top becomes null and is not
// closed up, so the others keep their places: {A, B, C} without B is {A, null, C}, and three
// endQuery calls still match the three starts.
bool QueryStack::pullOut(const Query* query)
{
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i] == query) {
            entries[i]->end();
            entries[i] = nullptr;
            if (i == count - 1)
                --count;
            return true;
        }
    }
    return false;
}

// ---- Start-up ----

bool DeviceDesc::valid(bool report) const
{
    if (!device) {
        if (report)
            RUX_ERROR("no vulkan device specified");
        return false;
    }
    return true;
}

bool DisplayDesc::valid(bool report) const
{
    if (!colorImage) {
        if (report)
            RUX_ERROR("no vulkan color image specified");
        return false;
    }
    return true;
}

bool PresentDesc::valid(bool report) const
{
    if (!swapchain) {
        if (report)
            RUX_ERROR("no vulkan swapchain (VkSwapchainKHR) specified");
        return false;
    }
    return true;
}

MemoryReport Context::getMemoryReport()
{
    // The backend fills the context's report first; the counters tracked in the context are then
    // laid over a copy, and the merged result is stored back and returned.
    vulkanMemoryReport(memory);
    MemoryReport report = memory;
    report.textureCount = textureCount;
    report.renderTargetCount = renderTargetCount;
    report.bufferCount = bufferCount;
    report.textureBytes = textureBytes;
    report.renderTargetBytes = renderTargetBytes;
    report.bufferBytes = bufferBytes;
    memory = report;
    return report;
}

bool Render::init(const DeviceDesc& desc)
{
    // A repeated call succeeds without reading the descriptor, so new settings take effect only
    // after destroy.
    if (sInitialized)
        return true;
    if (!desc.valid(true)) {
        RUX_ERROR("invalid render descriptor, check platform parameters");
        return false;
    }
    // Copies the path into the context's fixed array, cutting one that is too long, so the
    // caller's string need not outlive the call.
    snprintf(sContext.shaderIncludeRoot, sizeof(sContext.shaderIncludeRoot), "%s",
             desc.appDirectory ? desc.appDirectory : "");
    sContext.debug = desc.debug;
    sContext.shaderDebugInfo = desc.shaderDebugInfo;
    // The debug settings have to be in the context before this call, which receives it. On failure
    // sInitialized stays false and the guarded functions keep returning their null or zero
    // results.
    if (!vulkanInit(desc, sContext))
        return false;
    sInitialized = true;
    RenderImpl* r = new (sMemory) RenderImpl();
    r->defaultBlendState.create(BlendStateDesc());
    r->defaultRasterState.create(RasterStateDesc());
    r->defaultDepthStencilState.create(DepthStencilStateDesc());
    r->blendStack[0] = &r->defaultBlendState;
    r->rasterStack[0] = &r->defaultRasterState;
    r->depthStencilStack[0] = &r->defaultDepthStencilState;
    // Each apply reads the top of its stack, so all three bottom entries must be set by now. With
    // the rectangles and primitive type below, the draw delegate starts from a known state.
    applyBlend();
    applyRaster();
    applyDepthStencil();
    r->draw->setScissorRect(r->scissorRect, r->outputRect);
    r->draw->setViewRect(r->viewRect, r->outputRect);
    r->draw->setPrimitiveType(0, 0);
    return true;
}

bool Render::destroy(bool releaseDevice)
{
    if (!sInitialized)
        return true;
    // The renderer's own objects go before the device is shut down. With releaseDevice false the
    // device and the context are left as they are.
    impl().~RenderImpl();
    sInitialized = false;
    if (releaseDevice) {
        vulkanShutdown();
        // The context returns to its defaults except for this pointer, so getContext still gives
        // the summary after shutdown.
        const char* summary = sContext.summary;
        sContext = Context();
        sContext.summary = summary;
    }
    return true;
}

bool Render::getInitialized() { return sInitialized; }
const Context& Render::getContext() { return sContext; }
Context& Render::context() { return sContext; }

// ---- Presentation ----

void Render::setDisplay(Output* display)
{
    if (!sInitialized)
        return;
    RenderImpl& r = impl();
    // Compared before the display is replaced. Two null pointers count as equal, so with nothing
    // bound and no display set, the first display is bound at once; another output that is bound
    // stays bound.
    const bool displayBound = r.output == r.display;
    r.display = display;
    if (displayBound) {
        bindOutput(display, ~0ull);
        if (!display) {
            r.outputRect = r.viewRect = r.scissorRect = {0, 0, 1, 1};
            r.draw->setViewRect(r.viewRect, r.outputRect);
            r.draw->setScissorRect(r.scissorRect, r.outputRect);
        } else {
            // bindOutput leaves the scissor rectangle alone, so a new display has it opened to the
            // full size here.
            r.scissorRect = r.outputRect;
            r.draw->setScissorRect(r.scissorRect, r.outputRect);
        }
    }
}

Output* Render::getDisplay() { return sInitialized ? impl().display : nullptr; }

void Render::present(const PresentDesc& desc)
{
    if (!sInitialized || !impl().display)
        return;
    // A window's image goes back to its swapchain, which submits the frame's work first;
    // an offscreen display only needs the work submitted.
    if (desc.swapchain) {
        // The descriptor's pointer is cast without a check, so it has to hold a SwapChain object.
        static_cast<SwapChain*>(desc.swapchain)->present(desc);
        return;
    }
    impl().draw->flush();
}

// ---- State stacks ----

void Render::setBlendState(BlendState* state)
{
    RenderImpl& r = impl();
    setOnStack(r.blendStack, r.blendDepth, state, &r.defaultBlendState);
    applyBlend();
}

void Render::pushBlendState(BlendState* state)
{
    RenderImpl& r = impl();
    if (pushOnStack(r.blendStack, r.blendDepth, state, &r.defaultBlendState, "pushBlendState"))
        applyBlend();
}

void Render::popBlendState()
{
    RenderImpl& r = impl();
    if (popStack<BlendState>(r.blendDepth, "popBlendState"))
        applyBlend();
}

BlendState* Render::getBlendState() { return impl().blendStack[impl().blendDepth - 1]; }

void Render::setBlendColor(float red, float green, float blue, float alpha)
{
    RenderImpl& r = impl();
    r.blendColor[0] = red;
    r.blendColor[1] = green;
    r.blendColor[2] = blue;
    r.blendColor[3] = alpha;
    // The colour is stored as well as applied, because applyBlend passes it to whichever state is
    // on top after a later push, pop or set.
    getBlendState()->applyBlendColor(r.blendColor);
}

void Render::getBlendColor(float out[4]) { memcpy(out, impl().blendColor, sizeof(float) * 4); }

void Render::setRasterState(RasterState* state)
{
    RenderImpl& r = impl();
    setOnStack(r.rasterStack, r.rasterDepth, state, &r.defaultRasterState);
    applyRaster();
}

void Render::pushRasterState(RasterState* state)
{
    RenderImpl& r = impl();
    if (pushOnStack(r.rasterStack, r.rasterDepth, state, &r.defaultRasterState, "pushRasterState"))
        applyRaster();
}

void Render::popRasterState()
{
    RenderImpl& r = impl();
    if (popStack<RasterState>(r.rasterDepth, "popRasterState"))
        applyRaster();
}

RasterState* Render::getRasterState() { return impl().rasterStack[impl().rasterDepth - 1]; }

void Render::setDepthStencilState(DepthStencilState* state)
{
    RenderImpl& r = impl();
    setOnStack(r.depthStencilStack, r.depthStencilDepth, state, &r.defaultDepthStencilState);
    applyDepthStencil();
}

void Render::pushDepthStencilState(DepthStencilState* state)
{
    RenderImpl& r = impl();
    if (pushOnStack(r.depthStencilStack, r.depthStencilDepth, state, &r.defaultDepthStencilState,
                    "pushDepthStencilState"))
        applyDepthStencil();
}

void Render::popDepthStencilState()
{
    RenderImpl& r = impl();
    if (popStack<DepthStencilState>(r.depthStencilDepth, "popDepthStencilState"))
        applyDepthStencil();
}

DepthStencilState* Render::getDepthStencilState()
{
    return impl().depthStencilStack[impl().depthStencilDepth - 1];
}

void Render::setStencilReference(uint8_t value)
{
    impl().stencilReference = value;
    getDepthStencilState()->applyStencilRef(value);
}

// ---- Rectangles ----

void Render::setScissorRect(const Rect& rect)
{
    RenderImpl& r = impl();
    r.scissorRect = rect;
    r.draw->setScissorRect(rect, r.outputRect);
}

void Render::setViewRect(const Rect& rect)
{
    RenderImpl& r = impl();
    r.viewRect = rect;
    r.draw->setViewRect(rect, r.outputRect);
}

Rect Render::getScissorRect() { return impl().scissorRect; }
Rect Render::getViewRect() { return impl().viewRect; }
Rect Render::getOutputRect() { return impl().outputRect; }

// ---- Bindings ----

void Render::setVertexLayout(VertexLayout* layout)
{
    RenderImpl& r = impl();
    // Binding the current layout again does nothing. detach clears the pointer when a layout goes
    // away, so a new one at the same address is still bound.
    if (layout == r.vertexLayout)
        return;
    r.vertexLayout = layout;
    if (layout) {
        layout->getDelegate().onBind(layout->getDesc());
        r.draw->setIndexBuffer(layout->getDelegate().indexBuffer(), layout->getDesc().indexFormat);
    } else {
        VulkanVertexLayout::onBindNone();
        r.draw->setIndexBuffer(nullptr, INDEX_FORMAT_16);
    }
}

VertexLayout* Render::getVertexLayout() { return impl().vertexLayout; }

void Render::setRootAccelerationStructure(uint32_t slot, AccelerationStructure* structure)
{
    // Slots 0 to 5 exist. A higher one is ignored here and reads back as null. The pointer is only
    // recorded, with no call to the draw delegate.
    if (slot < 6)
        impl().rootAccelerationStructures[slot] = structure;
}

AccelerationStructure* Render::getRootAccelerationStructure(uint32_t slot)
{
    return slot < 6 ? impl().rootAccelerationStructures[slot] : nullptr;
}

Shader* Render::getShader() { return sInitialized ? impl().shader : nullptr; }

void Render::setOutput(Output* output, uint64_t flags)
{
    RenderImpl& r = impl();
    // Null stands for the display; if there is none either, bindOutput unbinds.
    if (!output)
        output = r.display;
    // Returns before the rectangles are touched, so a custom view rectangle survives binding the
    // same output with the same flags.
    if (output == r.output && flags == r.outputFlags)
        return;
    bindOutput(output, flags);
}

Output* Render::getOutput() { return sInitialized ? impl().output : nullptr; }
Output* Render::getDebugOutput() { return sInitialized ? impl().debugOutput : nullptr; }

void Render::setDebugOutput(Output* output)
{
    if (!sInitialized)
        return;
    RenderImpl& r = impl();
    r.debugOutput = output;
    if (output)
        output->getDelegate().onBindDebug();
    else
        VulkanOutput::onBindDebugNone();
}

// ---- Queries ----

void Render::startQuery(Query* query)
{
    RenderImpl& r = impl();
    if (r.queries.count >= QueryStack::kCapacity) {
        RUX_ERRORF("query stack overflow: at most %i queries may be running", QueryStack::kCapacity);
        return;
    }
    // A null query also takes an entry, so the matching endQuery removes that entry and not the
    // one of an enclosing query.
    r.queries.entries[r.queries.count++] = query;
    if (query)
        query->begin();
}

void Render::endQuery()
{
    RenderImpl& r = impl();
    if (r.queries.count <= 0)
        return;
    // The entry is removed before the query ends. A null entry, from a null start or a detached
    // query, is just dropped.
    Query* query = r.queries.entries[--r.queries.count];
    r.queries.entries[r.queries.count] = nullptr;
    if (query)
        query->end();
}

Query* Render::getQuery()
{
    RenderImpl& r = impl();
    return r.queries.count > 0 ? r.queries.entries[r.queries.count - 1] : nullptr;
}

// ---- Detach ----

bool Render::detach(const void* object)
{
    // Called when an object is destroyed or moved from, including before init and after destroy,
    // when there is nothing to release.
    if (!object || !sInitialized)
        return false;
    RenderImpl& r = impl();
    if (object == r.vertexLayout) {
        // The draw delegate keeps the index buffer until the next layout is set.
        r.vertexLayout = nullptr;
        VulkanVertexLayout::onBindNone();
        return true;
    }
    bool found = false;
    // One structure may sit in several slots, so the loop clears each match before returning.
    for (AccelerationStructure*& slot : r.rootAccelerationStructures) {
        if (slot == object) {
            slot = nullptr;
            found = true;
        }
    }
    if (found)
        return true;
    if (object == r.shader) {
        setShader(nullptr);
        return true;
    }
    // The display has to be cleared before the bound output is handled. If the object is both,
    // bindOutput below then gets null and not the dying display.
    if (object == r.display)
        r.display = nullptr;
    if (object == r.debugOutput) {
        // The same output may also be the bound one: keep looking.
        setDebugOutput(nullptr);
        found = true;
    }
    if (object == r.output) {
        // Falls back to the display with every flag bit set, as setDisplay does.
        bindOutput(r.display, ~0ull);
        return true;
    }
    // found is shared by the three calls and only ever set, so a match in one stack is remembered
    // while the others are searched. The apply runs only where the top changed.
    if (replaceOnStack(r.blendStack, r.blendDepth, object, &r.defaultBlendState, found))
        applyBlend();
    if (replaceOnStack(r.rasterStack, r.rasterDepth, object, &r.defaultRasterState, found))
        applyRaster();
    if (replaceOnStack(r.depthStencilStack, r.depthStencilDepth, object, &r.defaultDepthStencilState, found))
        applyDepthStencil();
    if (found)
        return true;
    // The cast serves to compare addresses: end is called on the stack's own entry, so an object
    // of another type is not used as a query.
    return r.queries.pullOut((const Query*)object);
}

// ---- Clears and read-back ----

void Render::clear(uint64_t mask, float red, float green, float blue, float alpha, float depth, uint8_t stencil)
{
    RenderImpl& r = impl();
    if (r.output)
        r.output->getDelegate().onClear(mask, red, green, blue, alpha, depth, stencil);
}

static bool insideOutput(const Rect& rect, const Rect& out)
{
    // The sums are widened to 64 bits because x = 0xFFFFFFFF with width 2 would wrap to 1 in 32
    // bits and pass. A rectangle that ends exactly on the edge is inside.
    return rect.x >= out.x && (uint64_t)rect.x + rect.width <= (uint64_t)out.x + out.width && rect.y >= out.y &&
           (uint64_t)rect.y + rect.height <= (uint64_t)out.y + out.height;
}

bool Render::copyOutputToMemory(void* destination, const Rect& rect, uint32_t slot)
{
    RenderImpl& r = impl();
    if (!r.output) {
        RUX_ERROR("no output currently active");
        return false;
    }
    if (!insideOutput(rect, r.outputRect)) {
        RUX_ERROR("specified rectangle exceeds output bounds");
        return false;
    }
    // The range test must stay first, since it keeps slot from indexing past the attachments.
    if (slot > RENDER_OUTPUT_DEPTH || r.output->getDesc().attachments[slot].empty()) {
        RUX_ERROR("specified slot is empty in the current output");
        return false;
    }
    if (slot == RENDER_OUTPUT_DEPTH && rect != r.outputRect) {
        RUX_ERROR("depth/stencil buffers cannot be partially copied -specify a rectangle that matches the surface size");
        return false;
    }
    // The output height goes along because rect counts rows from the bottom: in an output 4 high,
    // y = 0 means image row 3.
    return r.output->getDelegate().onReadBack(destination, rect, slot, r.outputRect.height);
}

bool Render::copyOutputToTexture(Texture* texture, const Rect& rect, uint32_t x, uint32_t y, uint32_t slot)
{
    if (!texture)
        return false;
    RenderImpl& r = impl();
    if (!r.output) {
        RUX_ERROR("no output currently active");
        return false;
    }
    const TextureDesc& d = texture->getDesc();
    if (d.type != TEXTURE_2D) {
        RUX_ERROR("invalid texture type - destination texture must be 2D");
        return false;
    }
    if (!d.renderTarget) {
        RUX_ERROR("invalid texture - destination textures must be created as renderTargets");
        return false;
    }
    if (!insideOutput(rect, r.outputRect)) {
        RUX_ERROR("specified rectangle exceeds output bounds");
        return false;
    }
    // Checks the destination separately from the source. Copying 4 columns to x = 6 of a texture 8
    // wide gives 10 and is refused.
    if ((uint64_t)x + rect.width > d.width || (uint64_t)y + rect.height > d.height) {
        RUX_ERROR("specified destination rectangle exceeds texture bounds");
        return false;
    }
    // Depth is copied whole or not at all: the rectangle has to start at the origin and match both
    // the texture and the output in size.
    if (slot == RENDER_OUTPUT_DEPTH &&
        !(rect.x == 0 && rect.y == 0 && rect.width == d.width && rect.height == d.height && rect == r.outputRect)) {
        RUX_ERROR("depth/stencil buffers cannot be partially copied -specify a rectangle that matches the surface size");
        return false;
    }
    if (slot > RENDER_OUTPUT_DEPTH || r.output->getDesc().attachments[slot].empty()) {
        RUX_ERROR("specified slot is empty in the current output");
        return false;
    }
    const RenderOutputAttachment& a = r.output->getDesc().attachments[slot];
    // The check for an empty slot above is what allows the render buffer to be used when there is
    // no texture.
    const uint8_t format = a.texture ? a.texture->getDesc().format : a.renderBuffer->getDesc().format;
    if (format != d.format) {
        RUX_ERROR("texture format and output format do not match");
        return false;
    }
    return r.output->getDelegate().onCopyToTexture(texture->getDelegate(), d.height, rect, x, y, slot,
                                                   r.outputRect.height);
}

// ---- Submission ----

void Render::setPrimitiveType(uint8_t type, uint32_t count) { impl().draw->setPrimitiveType(type, count); }
// The argument is ignored; every call issues the same barrier.
void Render::barrier(uint64_t) { impl().draw->barrier(); }
// Returns a value that can go straight to wait, which skips 0, the result when the renderer is not
// running.
uint64_t Render::flush() { return sInitialized ? impl().draw->flush() : 0; }
void Render::finish(uint64_t value)
{
    if (sInitialized)
        impl().draw->finish(value);
}
void Render::wait(uint64_t submission)
{
    if (sInitialized && submission)
        impl().draw->wait(submission);
}

} // namespace rux
