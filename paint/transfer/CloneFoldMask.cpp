/*
 * Turns border edges into a one-channel fade mask with two compute programs built from one shader
 * source: the first marks edges into an intermediate edge mask, the second erodes that into the
 * result. Both entry points end in run, which does the device work. build creates a new mask per
 * call and marks through an edge mask the object keeps, while draw fills textures its caller owns.
 * Compiled programs are cached on the object and serve both paths, as does the flag that limits
 * failure logging to one message.
 */
#include "paint/transfer/CloneFoldMask.h"

#include "core/Log.h"
#include "image/BufferDesc.h"
#include "paint/transfer/CloneStickerStroke.h"
#include "rux/src/Buffer.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <string>

namespace qorv {

namespace {

constexpr const char* kProgram = "data/shader/paint/layer/clonetool.comp";

// Restores the bound output however a build ends.
struct KeptOutput {
    // Captured at construction, so an instance must be declared before the first setOutput it is
    // meant to undo.
    rux::Output* previous = rux::Render::getOutput();
    ~KeptOutput() { rux::Render::setOutput(previous); }
};

}  // namespace

CloneFoldMask::CloneFoldMask() = default;

CloneFoldMask::~CloneFoldMask()
{
    // The two outputs are created on mEdgeMask, so they are released before the texture;
    // prepareEdgeMask keeps the same order.
    mEdgeStore.destroy();
    mEdgeClear.destroy();
    mEdgeMask.destroy();
}

uint32_t CloneFoldMask::edgeCapacity(size_t count)
{
    // Doubles from 16 until the count fits: 40 goes 16, 32, 64, and exactly 64 stays 64. The 1u <<
    // 30 bound stops the doubling before it could wrap to 0 and loop forever.
    uint32_t capacity = 16;
    while (capacity < count && capacity < (1u << 30))
        capacity *= 2;
    return capacity;
}

void CloneFoldMask::reportOnce(const char* what)
{
    // The flag covers every reason at once: after one failure is logged, a different one on the
    // same object stays silent.
    if (!mReported)
        Log::error("Paint: the fold fade-out (%s) cannot be made on the device: %s", kProgram, what);
    mReported = true;
}

bool CloneFoldMask::prepareEdgeMask(uint32_t side)
{
    // Comparing the width is enough because createEdgeMask makes only squares.
    if (mEdgeMask.valid(false) && mEdgeMask.getDesc().width == side)
        return true;
    mEdgeStore.destroy();
    mEdgeClear.destroy();
    mEdgeMask.destroy();
    rux::OutputDesc store;
    store.loadStoreAttachments[0].texture = &mEdgeMask;
    // Evaluated left to right, since both outputs need the texture to exist. One takes it as a
    // colour target for clearing, the other as a load/store attachment for the marking program.
    return createEdgeMask(mEdgeMask, side) && mEdgeClear.create(&mEdgeMask, nullptr) && mEdgeStore.create(store);
}

rux::TextureDesc CloneFoldMask::maskDesc(uint32_t side)
{
    rux::TextureDesc desc = ChannelFormat(1, 8, false).getTextureDesc(side, side, false, false);
    desc.mipLevels = 1;
    desc.loadStore = true;
    // Read between texels, clamped at the square's edges.
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = 0;
    return desc;
}

bool CloneFoldMask::createMask(rux::Texture& mask, uint32_t side)
{
    rux::TextureDesc desc = maskDesc(side);
    // draw clears the mask as a colour target when there are no edges. build's masks go without
    // this flag, because build returns null in that case.
    desc.renderTarget = true;
    return side > 0 && mask.create(desc);
}

bool CloneFoldMask::createEdgeMask(rux::Texture& edgeMask, uint32_t side)
{
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(side);
    desc.format = rux::PIXEL_FORMAT_RG_FLOAT32;
    desc.loadStore = true;
    desc.renderTarget = true;
    return side > 0 && edgeMask.create(desc);
}

ShaderResource* CloneFoldMask::program(uint32_t capacity)
{
    // A reference into the map, so the assignment below fills the cache. If create returns null
    // the slot stays empty and the next call tries again.
    SmartReference<ShaderResource>& slot = mBuild[capacity];
    if (!slot) {
        ShaderResourceDesc desc;
        // A named string keeps the c_str() pointer valid until create has returned.
        const std::string count = std::to_string(capacity);
        desc.defines.emplace_back("BUILD_MASK");
        desc.defines.emplace_back("EDGES_COUNT", count.c_str());
        slot = ShaderResource::create(kProgram, desc);
    }
    return slot && slot->finalize() ? slot.get() : nullptr;
}

ShaderResource* CloneFoldMask::erosionProgram()
{
    if (!mErosion) {
        ShaderResourceDesc desc;
        desc.defines.emplace_back("EROSION_MASK");
        mErosion = ShaderResource::create(kProgram, desc);
    }
    return mErosion && mErosion->finalize() ? mErosion.get() : nullptr;
}

SmartReference<TextureResource> CloneFoldMask::build(const std::vector<vec4>& edges, uint32_t side)
{
    if (edges.empty() || side == 0)
        return SmartReference<TextureResource>();
    // A request above 4096 yields a smaller mask than asked for, so the real side is the one in
    // the returned texture's description.
    side = std::min(side, 4096u);
    const uint32_t capacity = edgeCapacity(edges.size());
    ShaderResource* marking = program(capacity);
    ShaderResource* erosion = erosionProgram();
    if (!marking || !erosion) {
        reportOnce("a program does not compile");
        return SmartReference<TextureResource>();
    }
    SmartReference<TextureResource> mask = TextureResource::create(maskDesc(side), SmartReference<Image>(), 0, 1001);
    rux::OutputDesc foldDesc;
    rux::Output fold;
    if (mask)
        foldDesc.loadStoreAttachments[0].texture = &mask->getTexture();
    // The order matters: fold.create is reached only when the mask exists and foldDesc points at
    // its texture.
    if (!mask || !prepareEdgeMask(side) || !fold.create(foldDesc)) {
        reportOnce("the device refuses its textures");
        return SmartReference<TextureResource>();
    }
    if (!run(edges, *marking, *erosion, mEdgeMask, mEdgeClear, mEdgeStore, fold, side))
        return SmartReference<TextureResource>();
    return mask;
}

bool CloneFoldMask::run(const std::vector<vec4>& edges, ShaderResource& marking, ShaderResource& erosion,
                        rux::Texture& edgeMask, rux::Output& clear, rux::Output& store, rux::Output& fold, uint32_t side)
{
    using namespace rux::literals;
    rux::BufferDesc edgeDesc;
    edgeDesc.type = rux::BUFFER_SHADER_RAW;
    edgeDesc.size = edges.size() * sizeof(vec4);
    edgeDesc.data = edges.data();
    rux::Buffer edgeBuffer;
    // Done before anything is bound or cleared, so a refusal leaves the target mask and the bound
    // output untouched.
    if (!edgeBuffer.create(edgeDesc)) {
        reportOnce("the device refuses its edge buffer");
        return false;
    }
    const KeptOutput kept;
    rux::Render::pushProfileGroup("Clone handleFolds");
    rux::Render::setOutput(&clear);
    // 0 means no edge in the edge mask, which is reused between calls; without the clear, marks
    // from the previous edges would remain.
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setOutput(&store);
    rux::Render::setShader(&marking.getShader());
    rux::Render::setParamBuf("bEdges"_sp, &edgeBuffer);
    // The real number of edges, which can be below the capacity compiled in as EDGES_COUNT: 40
    // edges run in a program built for 64.
    rux::Render::setParam1i("uEdgeCount"_sp, int32_t(edges.size()));
    rux::Render::setParam1i("uMaskWidth"_sp, int32_t(side));
    // Each pass dispatches one group per edge. The barrier after the first makes its writes
    // visible to the second, and the last one makes the marks visible to the erosion program.
    for (int32_t pass = 0; pass < 2; ++pass) {
        rux::Render::setParam1i("uMarkPass"_sp, pass);
        rux::Render::dispatch(uint32_t(edges.size()), 1, 1);
        rux::Render::barrier();
    }
    rux::Render::setOutput(&fold);
    rux::Render::setShader(&erosion.getShader());
    rux::Render::setParamTex("tEdgeMask"_sp, &edgeMask);
    rux::Render::setParamBuf("bEdges"_sp, &edgeBuffer);
    rux::Render::setParam1i("uMaskWidth"_sp, int32_t(side));
    rux::Render::setParam1f("uFadeWidth"_sp, CloneStickerStroke::kFoldFadeWidth);
    // Rounded up so a partial block at the border is covered: side 37 gives 68 / 32 = 2 groups,
    // where plain division would give 1 and miss the last 5 texels.
    const uint32_t groups = (side + 31) / 32;
    rux::Render::dispatch(groups, groups, 1);
    rux::Render::setShader(nullptr);
    // The dab passes sample the mask next.
    rux::Render::barrier();
    rux::Render::popProfileGroup();
    return true;
}

bool CloneFoldMask::draw(const std::vector<vec4>& edges, rux::Texture& edgeMask, rux::Texture& mask)
{
    if (!mask.valid(false) || !edgeMask.valid(false))
        return false;
    const uint32_t side = mask.getDesc().width;
    // run takes a single side for both textures, so they must be squares of equal size.
    if (side == 0 || mask.getDesc().height != side || edgeMask.getDesc().width != side ||
        edgeMask.getDesc().height != side) {
        reportOnce("its masks are not squares of one side");
        return false;
    }
    // Handled before any program is requested, so a mask that fades nowhere needs no compiled
    // shader and leaves edgeMask unused.
    if (edges.empty()) {
        const KeptOutput kept;
        rux::Output whole;
        if (!whole.create(&mask, nullptr)) {
            reportOnce("the device refuses its mask as a target");
            return false;
        }
        rux::Render::setOutput(&whole);
        rux::Render::clear(rux::CLEAR_COLOR0, 1.0f, 0.0f, 0.0f, 0.0f);
        return true;
    }
    ShaderResource* marking = program(edgeCapacity(edges.size()));
    ShaderResource* erosion = erosionProgram();
    if (!marking || !erosion) {
        reportOnce("a program does not compile");
        return false;
    }
    rux::OutputDesc storeDesc, foldDesc;
    storeDesc.loadStoreAttachments[0].texture = &edgeMask;
    foldDesc.loadStoreAttachments[0].texture = &mask;
    // Local because the textures belong to the caller and may differ per call. run puts the
    // earlier output back before returning, so none of these is still bound when destroyed.
    rux::Output clear, store, fold;
    if (!clear.create(&edgeMask, nullptr) || !store.create(storeDesc) || !fold.create(foldDesc)) {
        reportOnce("the device refuses its masks as targets");
        return false;
    }
    return run(edges, *marking, *erosion, edgeMask, clear, store, fold, side);
}

}  // namespace qorv
