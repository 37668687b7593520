/*
 * Three passes hand their results on through the stencil and the view depth texture: the groom
 * boxes are counted in the stencil, a compute trace fills view depth, and a full-screen draw turns
 * that into depth where the count is not zero. The constructor makes the fixed states, programs
 * and box indices. buildTraceShaders has to run before prepass, or the trace step finds no program
 * and is skipped. View and projection come from the caller's matrix stacks.
 */
#include "render/HairRender.h"

#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceBackend.h"
#include "render/Unproject.h"
#include "rux/src/Buffer.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/VertexLayout.h"

#include <cstring>

namespace qorv {

using namespace rux::literals;

namespace {

// Null, for a missing resource or one that fails to finalize, makes the caller skip its draw or
// dispatch; the groups and states around it are still pushed and popped in pairs.
rux::Shader* hairShaderReady(ShaderResource* shader)
{
    return shader && shader->finalize() ? &shader->getShader() : nullptr;
}

// Stencil on, the same on both faces: keep on stencil or depth failure, `pass` otherwise.
void stencilOnBothFaces(rux::DepthStencilStateDesc& d, uint8_t pass, uint8_t compare)
{
    d.stencilEnable = 1;
    for (int face = 0; face < 2; ++face) {
        d.stencilFail[face] = rux::STENCIL_KEEP;
        d.depthFail[face] = rux::STENCIL_KEEP;
        d.stencilPass[face] = pass;
        d.stencilFunc[face] = compare;
    }
}

bool sameFeatures(const RayTracingFeatures& a, const RayTracingFeatures& b)
{
    return std::memcmp(&a, &b, sizeof(RayTracingFeatures)) == 0;
}

}  // namespace

// Two triangles per face: the sides with the z, y and x bit clear, then those with it set. Index 5
// is binary 101, the corner with the x and z bits set.
const uint16_t HairRender::kBoxIndices[kBoxIndexCount] = {0, 2, 1, 2, 3, 1, 5, 4, 1, 1, 4, 0, 0, 4, 6, 0, 6, 2,
                                                          6, 5, 7, 6, 4, 5, 2, 6, 3, 6, 7, 3, 7, 1, 3, 7, 5, 1};

HairRender::HairRender(const TraceBackend* traceBackend) : mTraceBackend(traceBackend)
{
    rux::RasterStateDesc raster;
    raster.fillMode = 1;
    raster.cullMode = 0;
    raster.polyWinding = 1;
    mRasterState = std::make_unique<rux::RasterState>();
    mRasterState->create(raster);

    // Each box face in front of the scene depth counts once: inside a box, the stencil
    // ends up non-zero.
    rux::DepthStencilStateDesc bounds;
    bounds.depthTest = 1;
    bounds.depthWrite = 0;
    bounds.depthTestFunc = rux::COMPARE_LESS;
    // Clamping matters where many boxes overlap: with 8 stencil bits, 256 wrapping increments
    // would end at 0 and the pixel would read as unmarked. Faces that fail the depth test leave
    // the count alone.
    stencilOnBothFaces(bounds, rux::STENCIL_INCR_CLAMP, rux::COMPARE_ALWAYS);
    mBoundsState = std::make_unique<rux::DepthStencilState>();
    mBoundsState->create(bounds);

    rux::DepthStencilStateDesc depthWrite;
    // The depth test stays on although it passes everything, because depth is not written with the
    // test disabled. The traced value can then replace a nearer or a farther one.
    depthWrite.depthTest = 1;
    depthWrite.depthWrite = 1;
    depthWrite.depthTestFunc = rux::COMPARE_ALWAYS;
    stencilOnBothFaces(depthWrite, rux::STENCIL_KEEP, rux::COMPARE_NOT_EQUAL);
    mDepthWriteState = std::make_unique<rux::DepthStencilState>();
    mDepthWriteState->create(depthWrite);

    // Only the vertex stage is named and the other entries are null: this pass has no colour
    // target and leaves its result in the stencil.
    const char* boundsStages[rux::kShaderStageCount] = {"data/shader/scene/hair/prepassBounds.vert"};
    mBounds = ShaderResource::create(boundsStages, ShaderResourceDesc());
    mDepth = ShaderResource::create("data/shader/scene/fullscreenAuto.vert", "data/shader/scene/hair/prepassDepth.frag",
                                    ShaderResourceDesc());
    ShaderResourceDesc differential;
    differential.defines.emplace_back("PrepassDepthDifferential");
    mDepthDifferential = ShaderResource::create("data/shader/scene/fullscreenAuto.vert",
                                                "data/shader/scene/hair/prepassDepth.frag", differential);

    rux::BufferDesc indices;
    indices.data = kBoxIndices;
    indices.size = sizeof(kBoxIndices);
    indices.type = rux::BUFFER_INDEX;
    mBoxIndices = std::make_unique<rux::Buffer>();
    mBoxLayout = std::make_unique<rux::VertexLayout>();
    rux::VertexLayoutDesc layout;
    // Has to match the uint16_t elements of kBoxIndices. No vertex attributes follow, so a corner
    // is placed from its index and the bounds buffer.
    layout.indexFormat = rux::INDEX_FORMAT_16;
    if (mBoxIndices->create(indices))
        mBoxLayout->create(layout, mBoxIndices.get(), nullptr, 0);
}

HairRender::~HairRender()
{
    // The layout refers to the index buffer: it goes first.
    mBoxLayout.reset();
    mBoxIndices.reset();
    mDepthWriteState.reset();
    mBoundsState.reset();
    mRasterState.reset();
}

bool HairRender::hardware() const
{
    return mTraceBackend && mTraceBackend->isHardware();
}

// The limit is inclusive: 999999 triangles are rasterised, 1000000 are traced. prepass does not
// look at the count itself, so the caller has to ask here first.
bool HairRender::needsPrepass(uint32_t hairTriangleCount) const
{
    return hairTriangleCount >= kMinTracedTriangles && hardware();
}

void HairRender::buildTraceShaders(const RayTracingFeatures& features, bool gBuffer)
{
    if (!hardware())
        return;
    // mBuilt is checked too, since the first request may equal the default key held before any
    // build.
    if (mBuilt && mGBuffer == gBuffer && sameFeatures(mFeatures, features))
        return;
    // The key is stored before the programs are created, so a build that gives no usable program
    // is not repeated until the key changes. prepass binds with this same copy of the features.
    mFeatures = features;
    mGBuffer = gBuffer;
    mBuilt = true;
    ++mTraceBuildCount;
    ShaderResourceDesc desc;
    mTraceBackend->prepareShader(desc, features);
    if (gBuffer)
        desc.defines.emplace_back("PrepassGBuffer");
    mTrace = ShaderResource::create("data/shader/scene/hair/prepassTrace.comp", desc);
    // Added only after mTrace has been created from the same desc, so the plain trace stays
    // without it.
    desc.defines.emplace_back("PrepassMotionVector");
    mTraceMotion = ShaderResource::create("data/shader/scene/hair/prepassTrace.comp", desc);
}

// Nothing is cleared here: marks already in the stencil count as hair area, so the caller provides
// a zero stencil and the depth to test the boxes against.
void HairRender::prepass(const RenderState& state, const RenderableSet& hairSet, const PrepassParams& params)
{
    if (hairSet.empty() || !hardware() || !state.view || !params.depthStencil || !params.viewDepth)
        return;
    const View& view = *state.view;
    const bool perspective = view.projection == 0;
    const bool hybrid = state.options && state.options->renderer == 1;
    const bool motion = params.motionVectors != nullptr;

    rux::OutputDesc boundsDesc;
    boundsDesc.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer = params.depthStencil;
    rux::OutputDesc depthDesc = boundsDesc;
    if (hybrid && motion)
        depthDesc.loadStoreAttachments[0].texture = params.motionVectors;
    rux::OutputDesc traceDesc;
    traceDesc.loadStoreAttachments[0].texture = params.viewDepth;
    traceDesc.loadStoreAttachments[1].texture = params.gBuffer[0];
    traceDesc.loadStoreAttachments[2].texture = params.gBuffer[1];
    // Motion follows the slots in use: 3 after view depth and two G-buffer textures, 1 when there
    // is no G-buffer. The programs come from buildTraceShaders, so its gBuffer flag has to agree
    // with params.gBuffer.
    if (motion)
        traceDesc.loadStoreAttachments[params.gBuffer[0] ? 3 : 1].texture = params.motionVectors;
    rux::Output boundsOutput, depthOutput, traceOutput;
    // All outputs are made before the first push, so this return leaves no group or state on a
    // stack.
    if (!boundsOutput.create(boundsDesc) || !depthOutput.create(depthDesc) || !traceOutput.create(traceDesc))
        return;

    rux::Render::pushProfileGroup("Prepass Hair");
    rux::Render::pushRasterState(mRasterState.get());

    rux::Render::pushProfileGroup("Bounds");
    rux::Render::setOutput(&boundsOutput);
    rux::Render::pushDepthStencilState(mBoundsState.get());
    if (rux::Shader* shader = hairShaderReady(mBounds.get())) {
        rux::Render::setShader(shader);
        rux::Render::setVertexLayout(mBoxLayout.get());
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Mat::setMode(rux::Mat::MODEL);
        for (const RenderableInfo& info : hairSet.renderables) {
            const MeshRenderable* mesh = info.renderable ? info.renderable->meshRenderable : nullptr;
            // Without its bounds a groom marks nothing and keeps its rasterised depth.
            if (!mesh || !mesh->hairBoundsBuffer)
                continue;
            rux::Mat::push(mesh->transform.m);
            rux::Render::setParamBuf("bLocalBounds"_sp, mesh->hairBoundsBuffer);
            rux::Render::setParam44f("uModelViewProjection"_sp, rux::Mat::getModelViewProj());
            rux::Render::drawIndexed(kBoxIndexCount, 0);
            rux::Mat::pop();
        }
    }
    rux::Render::popDepthStencilState();
    rux::Render::popProfileGroup();

    rux::Render::pushProfileGroup("Trace");
    rux::Render::setOutput(&traceOutput);
    if (rux::Shader* shader = hairShaderReady(motion ? mTraceMotion.get() : mTrace.get())) {
        rux::Render::setShader(shader);
        const int32_t screen[2] = {int32_t(view.width), int32_t(view.height)};
        const float invScreen[2] = {view.width ? 1.0f / float(view.width) : 0.0f,
                                    view.height ? 1.0f / float(view.height) : 0.0f};
        rux::Render::setParam1i("uPerspective"_sp, perspective ? 1 : 0);
        rux::Render::setParam1i("uDitherSeed"_sp, int32_t(state.frameRandom));
        rux::Render::setParam2i("uScreenSize"_sp, screen);
        rux::Render::setParam2f("uInvScreenSize"_sp, invScreen);
        rux::Render::setParam44f("uView"_sp, rux::Mat::getView());
        rux::Render::setParam44f("uInvView"_sp, rux::Mat::getInvView());
        rux::Render::setParam44f("uInvProjection"_sp, rux::Mat::getInvProj());
        if (motion) {
            rux::Render::setParam4f("uMotionJitter"_sp, params.motionJitter);
            rux::Render::setParam44f("uCurrentViewProjection"_sp, params.currentViewProjection.m);
            rux::Render::setParam44f("uPreviousViewProjection"_sp, params.previousViewProjection.m);
        }
        // Binds nothing on this device layer: the trace covers the whole view and the
        // stencil test of the depth write keeps the result inside the boxes.
        rux::Render::setParamStencilTex("tStencil"_sp, params.depthStencil);
        mTraceBackend->bindRayTracing(mFeatures, 5);
        // Rounded up to whole 8 x 8 groups: a 100 x 60 view takes 13 x 8 groups, which cover 104 x
        // 64 pixels. Rounding down would miss the last 4 columns and rows.
        rux::Render::dispatch((view.width + 7) / 8, (view.height + 7) / 8, 1);
    }
    rux::Render::popProfileGroup();

    rux::Render::pushProfileGroup("Depth Write");
    // Switching the output also takes viewDepth off the trace's load/store slots before it is read
    // as a texture below.
    rux::Render::setOutput(&depthOutput);
    rux::Render::pushDepthStencilState(mDepthWriteState.get());
    // The state passes where the stencil differs from this reference, so 0 selects the pixels on
    // which a box face was counted.
    rux::Render::setStencilReference(0);
    if (rux::Shader* shader = hairShaderReady(hybrid ? mDepthDifferential.get() : mDepth.get())) {
        rux::Render::setShader(shader);
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        matrix projection;
        std::memcpy(projection.m, rux::Mat::getProjection(), sizeof(projection.m));
        const vec4 unproject = Unproject::getUnprojectVector(perspective, projection);
        rux::Render::setParam44f("uProjection"_sp, projection.m);
        rux::Render::setParam4f("uUnproject"_sp, &unproject.x);
        rux::Render::setParam1i("uPerspective"_sp, perspective ? 1 : 0);
        rux::Render::setParamTex("tViewDepth"_sp, params.viewDepth);
        rux::Render::draw(3);
    }
    rux::Render::popDepthStencilState();
    rux::Render::popProfileGroup();

    rux::Render::popRasterState();
    rux::Render::popProfileGroup();
    // The three outputs are locals that end with this function, so none may stay bound.
    rux::Render::setOutput(nullptr);
}

}  // namespace qorv
