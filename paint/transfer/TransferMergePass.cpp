#include "paint/transfer/TransferMergePass.h"

#include "core/Log.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"

#include <cmath>

namespace qorv {

namespace {

// The last blend mode a layer channel takes (Direction Detail).
constexpr uint32_t kLastBlendMode = 16;

}  // namespace

TransferMergePass::TransferMergePass() = default;

TransferMergePass::~TransferMergePass() = default;

SmartReference<ShaderResource> TransferMergePass::program(bool masked)
{
    // Held by the pass, which goes before the device does.
    SmartReference<ShaderResource>& slot = masked ? mMasked : mPlain;
    if (!slot) {
        ShaderResourceDesc desc;
        desc.defines.emplace_back("INIT_MERGE");
        if (masked)
            desc.defines.emplace_back("LAYER_MASK");
        slot = ShaderResource::create("data/shader/paint/transfercopycomposite.vert",
                                      "data/shader/paint/transfercopycomposite.frag", desc);
    }
    return slot;
}

bool TransferMergePass::merge(rux::Texture& stack, const rux::Texture& under, const rux::Texture& target,
                              const rux::Texture* mask, uint32_t blendMode, float opacity)
{
    if (blendMode > kLastBlendMode || !std::isfinite(opacity) || !stack.valid(false) || !under.valid(false) ||
        !target.valid(false) || (mask && !mask->valid(false)) || !mStates.valid())
        return false;
    const SmartReference<ShaderResource> merge = program(mask != nullptr);
    rux::Output output;
    if (!merge || !merge->finalize() || !output.create(&stack, nullptr)) {
        if (!mReported)
            Log::error("Paint: the transfer stack merge (data/shader/paint/transfercopycomposite.frag) cannot draw "
                       "into a %u x %u stack",
                       stack.getDesc().width, stack.getDesc().height);
        mReported = true;
        return false;
    }
    const float identity[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    // A group's Pass-Thru never reaches a layer shader.
    const int32_t mode = blendMode == 14 ? 0 : int32_t(blendMode);
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Rect{0, 0, stack.getDesc().width, stack.getDesc().height});
    mStates.push();
    rux::Render::setShader(&merge->getShader());
    rux::Render::setParam4f(RUX_PARAM("uViewportScaleBias"), identity);
    rux::Render::setParamTex(RUX_PARAM("tLayerBacking"), &under);
    rux::Render::setParamTex(RUX_PARAM("tMergeTarget"), &target);
    if (mask)
        rux::Render::setParamTex(RUX_PARAM("tLayerMask"), mask);
    rux::Render::setParam1i(RUX_PARAM("uMergeBlendMode"), mode);
    rux::Render::setParam1f(RUX_PARAM("uLayerOpacity"), std::fmin(std::fmax(opacity, 0.0f), 1.0f));
    rux::Render::setParam1f(RUX_PARAM("uLayerMaskValue"), 1.0f);
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    rux::Render::setParam4f(RUX_PARAM("uLayerBackingColor"), none);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(3);
    rux::Render::setShader(nullptr);
    OverwriteStates::pop();
    rux::Render::setViewRect(view);
    rux::Render::setOutput(previous);
    return true;
}

}  // namespace qorv
