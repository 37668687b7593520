/*
 * Draws the bake guides of the selected bake destinations over a viewport: the offset cage as a
 * coloured fill with a wireframe, the marker of the mask brush, and lines for the bake rays.
 * drawInterface leads: it reads the selection, readies each destination's meshes, then calls
 * drawSkew per sub-mesh and drawCage per destination, which hands its sub-meshes to drawSubMesh.
 * Shaders, device states and plain textures are made on first use by prepare, the ray targets by
 * prepareSkew, and both remember a failure. Parameters carry over from one draw to the next, so
 * drawSubMesh relies on the shader, the colours and the pushed matrix level that drawCage has set
 * up.
 */
#include "bake/VPGuideBaker.h"
#include "bake/BakerDeviceStates.h"

#include "bake/BakerPaintMeshes.h"
#include "bake/BakerPaintWindow.h"
#include "bake/BakerSceneObjects.h"
#include "core/AxisBounds.h"
#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "geometry/MeshEditor.h"
#include "render/PassStates.h"
#include "render/SceneRenderTypes.h"
#include "render/VPDrawParams.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/TextureDesc.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cstring>

namespace qorv {

using namespace rux::literals;

// Shared by all instances and read by drawSubMesh. The start value lies far outside any ordinary
// scene, so no mesh is near the brush until a real position is written.
vec3 VPGuideBaker::BrushPos(-1e20f, -1e20f, -1e20f);
// A value of zero or less is not used as it stands: drawSubMesh puts 1 in its place.
float VPGuideBaker::BrushRadius = 1.0f;

namespace {

// Makes a 1x1 texture to bind where a mask is absent. The three colour bytes are equal, so the
// BGRA order makes no difference, and alpha is opaque.
bool bakerGuideOneTexel(rux::Texture& texture, uint8_t value) {
    rux::TextureDesc desc;
    desc.width = desc.height = 1;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.mipLevels = 1;
    desc.global = false;
    const uint8_t texel[4] = {value, value, value, 255};
    return texture.create(desc, texel);
}

// Depth-first over the subtree: every sub-mesh, leaving out what lies inside a custom
// cage unless the walk starts there.
template <typename Visit>
void bakerGuideForSubMeshes(const SceneObject& start, const Visit& visit) {
    // The cage test looks at children only, never at the start object. A walk from a destination
    // therefore turns away at a cage child with all that lies below it, while a walk begun at the
    // cage reaches its sub-meshes.
    for (const SmartReference<SceneObject>& child : start.children) {
        if (!child || child->getType() == BakerDestinationCageSceneObject::kType)
            continue;
        if (child->getType() == SubMeshSceneObject::kType)
            visit(static_cast<const SubMeshSceneObject&>(*child));
        // The walk goes on below a sub-mesh too, so nested ones are visited after their parent.
        bakerGuideForSubMeshes(*child, visit);
    }
}

// Unlike the sub-mesh walk this one does not stop at a custom cage, so the cage's meshes below the
// start are prepared along with the destination's own.
void bakerGuideForMeshObjects(SceneObject& start, void (*visit)(MeshSceneObject&, bool), bool smooth) {
    for (const SmartReference<SceneObject>& child : start.children) {
        if (!child)
            continue;
        if (child->getType() == MeshSceneObject::kType)
            visit(static_cast<MeshSceneObject&>(*child), smooth);
        bakerGuideForMeshObjects(*child, visit, smooth);
    }
}

void bakerGuidePrepareMesh(MeshSceneObject& object, bool smooth) {
    const SmartReference<Mesh>& mesh = object.getMesh();
    if (!mesh)
        return;
    // The attribute itself records which state the mesh is in. Smooth with no directions computes
    // them, not smooth with directions deletes them, and the other two cases leave the mesh alone,
    // so repeated calls with one setting do not compute them again.
    const bool present = mesh->attrib(Mesh::AttribBakeDirection) != nullptr;
    if (smooth && !present && !MeshEditor::generateBakeVectors(mesh))
        Log::warning("The cage directions of \"%s\" cannot be computed", object.name.c_str());
    if (!smooth && present)
        mesh->deleteAttrib(Mesh::AttribBakeDirection);
    // Has to follow the change above, because the buffer is prepared from the mesh's attributes as
    // they stand at this call. It also runs when the directions could not be computed.
    if (MeshBuffer* buffer = object.getRenderable().meshBuffer.get())
        buffer->bakePrepare(*mesh);
}

}  // namespace

VPGuideBaker::VPGuideBaker() = default;
VPGuideBaker::~VPGuideBaker() = default;

// Makes the shared drawing resources once. The flag is set before the work, so a failure is
// remembered as well: later calls return false at once and the error is logged a single time.
bool VPGuideBaker::prepare() {
    if (mPrepared)
        return mReady;
    mPrepared = true;
    mMeshShader = ShaderResource::create("data/shader/ui/bakeMeshVis.vert", "data/shader/ui/bakeMeshVis.frag",
                                         ShaderResourceDesc());
    mUnwrapShader = ShaderResource::create("data/shader/ui/bakeCageVis.vert", "data/shader/ui/bakeCageVis.frag",
                                           ShaderResourceDesc());
    mSkewShader = ShaderResource::create("data/shader/ui/bakeSkewVis.vert", "data/shader/ui/bakeSkewVis.frag",
                                         ShaderResourceDesc());
    // In the state creations that follow, the call stands to the left of "&& ready", so each is
    // still attempted after an earlier one has failed; with the operands swapped, the first
    // failure would skip the rest.
    bool ready = bakerCreateTwoSidedRaster(mFlatRaster, 1);
    // Pulled in front of the meshes the cage covers, where offset 0 puts it.
    ready = bakerCreateTwoSidedRaster(mOffsetRaster, 1, -2.0f, -2.0f) && ready;
    ready = bakerCreateTwoSidedRaster(mWireRaster, 0, -2.0f, -2.0f) && ready;
    // The fill and the brush are tested against the depth already in the buffer but leave it
    // unchanged, so they hide nothing that is drawn after them.
    rux::DepthStencilStateDesc depth;
    depth.depthTest = 1;
    depth.depthWrite = 0;
    depth.depthTestFunc = rux::COMPARE_LESS_EQUAL;
    ready = mDepth.create(depth) && ready;
    ready = createOverBlend(mBlend, rux::BLEND_ONE) && ready;
    // Stand for absent masks: drawSkew binds white, drawCage binds gray where an entry has no
    // offset mask and black whenever there is a custom cage.
    ready = bakerGuideOneTexel(mWhite, 255) && bakerGuideOneTexel(mGray, 128) && bakerGuideOneTexel(mBlack, 0) && ready;
    mReady = ready && mMeshShader && mUnwrapShader && mSkewShader;
    if (!mReady)
        Log::error("The bake cage display cannot be drawn: its shader or device states could not be made");
    return mReady;
}

// All or nothing: a single null entry or object of another type empties the result. Two
// destinations selected give both, while two destinations and a mesh give none. The pointers are
// not owning and hold only as long as the scene keeps the objects.
std::vector<BakerDestinationSceneObject*> VPGuideBaker::shownDestinations(const Scene& scene) {
    std::vector<BakerDestinationSceneObject*> shown;
    for (const SmartReference<SceneObject>& object : scene.selection) {
        if (!object || object->getType() != BakerDestinationSceneObject::kType)
            return {};
        shown.push_back(static_cast<BakerDestinationSceneObject*>(object.get()));
    }
    return shown;
}

// The climb does not stop at the first match, so with nested projects the outermost one is
// returned. It begins at the parent, so the object itself is not considered, and the result is
// null when no ancestor is a project.
BakerSceneObject* VPGuideBaker::findProject(const SceneObject& object) {
    BakerSceneObject* project = nullptr;
    for (SceneObject* up = object.parent; up; up = up->parent)
        if (up->getType() == BakerSceneObject::kType)
            project = static_cast<BakerSceneObject*>(up);
    return project;
}

// Follows the same selection rule as drawInterface. One destination showing its rays or its cage
// is enough; editing a mask does not count by itself.
bool VPGuideBaker::interfaceNeedsAccurateDepth(const VPDrawParams& params) const {
    if (!params.scene)
        return false;
    for (const BakerDestinationSceneObject* destination : shownDestinations(*params.scene))
        if (destination->showSkew || destination->showOffset)
            return true;
    return false;
}

// A destination outside any project is treated as having a smooth cage.
void VPGuideBaker::prepareMeshes(BakerDestinationSceneObject& destination) {
    const BakerSceneObject* project = findProject(destination);
    bakerGuideForMeshObjects(destination, &bakerGuidePrepareMesh, project ? project->smoothCage : true);
}

void VPGuideBaker::drawInterface(const VPDrawParams& params) {
    if (!params.scene)
        return;
    Scene* scene = const_cast<Scene*>(params.scene);
    // Must stay ahead of the return below: an empty selection also gives an empty list, so further
    // down the window would never be hidden.
    if (scene->selection.empty() && Editor::Main)
        Editor::Main->hideWindow("bakepainter");
    const std::vector<BakerDestinationSceneObject*> shown = shownDestinations(*scene);
    // The list is tested first, so shaders and states are not created until there is a destination
    // to draw.
    if (shown.empty() || !prepare())
        return;
    for (BakerDestinationSceneObject* destination : shown) {
        BakerSceneObject* project = findProject(*destination);
        if (!project || project->geometryMode == 1)
            continue;
        // Comes before the draws because drawSkew and drawSubMesh pass over any buffer whose bake
        // layout is not valid.
        prepareMeshes(*destination);
        if (destination->isEditingMask()) {
            // The brush on the mesh while its mask is painted.
            CageRenderParams brush;
            brush.project = project;
            brush.destination = destination;
            brush.scene = scene;
            // The surface gets zero opacity, since this pass is here for the marker and not for
            // the cage.
            brush.alpha = 0.0f;
            brush.brushMarker = destination->brushTracker;
            rux::Render::pushBlendState(&mBlend);
            rux::Render::pushRasterState(&mOffsetRaster);
            rux::Render::pushDepthStencilState(&mDepth);
            drawCage(brush);
            // States come off in the reverse order of their pushes, which leaves the viewport's
            // own on top again.
            rux::Render::popDepthStencilState();
            rux::Render::popRasterState();
            rux::Render::popBlendState();
        }
        // The rays are independent of the cage: with both switched on they are drawn first, and
        // with the cage off the loop moves on right after them.
        if (destination->showSkew)
            bakerGuideForSubMeshes(*destination, [&](const SubMeshSceneObject& sub) {
                drawSkew(*project, *destination, sub);
            });
        if (!destination->showOffset)
            continue;
        const float a = destination->cageOpacity;
        CageRenderParams cage;
        cage.project = project;
        cage.destination = destination;
        cage.scene = scene;
        cage.offsetRange[0] = destination->bakeOffsetMin;
        // One negative end is enough to replace the pair: stored values of -1 and 0.5 send both to
        // getBakeOffsetRange. The copies in the parameters are handed over, not the destination's
        // own settings.
        cage.offsetRange[1] = destination->bakeOffsetMax;
        // An automatic range is shown as the bake will use it.
        if (cage.offsetRange[0] < 0.0f || cage.offsetRange[1] < 0.0f)
            destination->getBakeOffsetRange(cage.offsetRange[0], cage.offsetRange[1]);
        // The parameters hold pointers to these arrays, not copies, so the arrays must outlive the
        // drawCage calls; being static they do.
        static const float kFillLow[3] = {0.9f, 0.1f, 0.1f}, kFillHigh[3] = {0.47f, 0.97f, 0.35f};
        static const float kWireLow[3] = {0.2f, 0.03f, 0.03f}, kWireHigh[3] = {0.11f, 0.09f, 0.05f};
        rux::Render::pushBlendState(&mBlend);
        rux::Render::pushRasterState(&mOffsetRaster);
        rux::Render::pushDepthStencilState(&mDepth);
        cage.color0 = kFillLow;
        cage.color1 = kFillHigh;
        cage.alpha = filledCageAlpha(a);
        drawCage(cage);
        // Depth and raster states end with the fill, but the blend state stays pushed for the
        // wireframe. Both passes use the same parameters with the same offset range, so the lines
        // lie on the filled surface.
        rux::Render::popDepthStencilState();
        rux::Render::popRasterState();
        // The wireframe keeps the viewport's own depth test.
        rux::Render::pushRasterState(&mWireRaster);
        cage.color0 = kWireLow;
        cage.color1 = kWireHigh;
        cage.alpha = a;
        drawCage(cage);
        rux::Render::popRasterState();
        rux::Render::popBlendState();
    }
}

// Works like prepare, with flags of its own, so the ray targets take up memory only once rays are
// really drawn.
bool VPGuideBaker::prepareSkew() {
    if (mSkewPrepared)
        return mSkewReady;
    mSkewPrepared = true;
    rux::TextureDesc desc;
    desc.width = desc.height = kSkewTargetSize;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.global = false;
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    bool ready = mSkewPositions.create(desc);
    // The description is reused with only the format changed: positions keep full 32-bit floats,
    // offsets make do with 16-bit ones.
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT16;
    ready = mSkewOffsets.create(desc) && ready;
    rux::OutputDesc output;
    // The attachment order must agree with the outputs of the unwrap fragment shader: positions
    // first, offsets second. The output refers to the member textures, so they have to live as
    // long as it does.
    output.attachments[0].texture = &mSkewPositions;
    output.attachments[1].texture = &mSkewOffsets;
    // Here the order is the other way round on purpose of need: the output is attempted only when
    // both textures exist.
    mSkewReady = ready && mSkewOutput.create(output);
    if (!mSkewReady)
        Log::error("The bake ray display cannot be drawn: its targets could not be made");
    return mSkewReady;
}

// Works in two steps for each mask entry. The sub-mesh is first drawn flat in its texture
// coordinates into two float targets, which then hold a position and an offset per texel. The
// second step reads them back and draws one line per texel into the viewport.
void VPGuideBaker::drawSkew(BakerSceneObject& project,
                            BakerDestinationSceneObject& destination, const SubMeshSceneObject& sub) {
    const MeshSceneObject* parent = sub.getParentMesh();
    const MeshBuffer* buffer = parent ? parent->getRenderable().meshBuffer.get() : nullptr;
    // prepareSkew stands last, so the targets are not created for a sub-mesh that cannot be drawn
    // anyway.
    if (!parent || !parent->getMesh() || !buffer || !buffer->mBakeLayout.valid(false) || !prepareSkew())
        return;
    if (project.tileMode > 2)
        return;
    const bool customCage = destination.getCustomCage() != nullptr;
    AxisBounds bounds;
    destination.getBoundsDeep(bounds, false, true);
    const float side = bounds.isValid() ? std::max({bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y,
                                                    bounds.max.z - bounds.min.z})
                                        : 0.0f;
    // Lines are scaled to one hundredth of the longest side of the bounds: sides of 2, 5 and 3
    // give 0.05. Invalid or flat-to-a-point bounds give 1, so the length never becomes zero.
    const float offsetLength = side > 0.0f ? 0.01f * side : 1.0f;
    const float* model = parent->getRenderable().transform.m;
    // With UDIM tiles there is one pass per mask entry, so a destination without entries shows no
    // rays in that mode; otherwise there is exactly one pass.
    const size_t passes = project.tileMode == 2 ? destination.masks.size() : 1;
    for (size_t i = 0; i < passes; ++i) {
        // The entry whose masks apply: per UDIM entry, else the sub-mesh's material's
        // (entry 0 when none matches).
        size_t entry = i;
        if (project.tileMode != 2) {
            const int found = destination.maskIndexFor(sub.getMaterial());
            entry = found >= 0 ? (size_t)found : 0;
        }
        SmartReference<TextureResource> offsetMask = destination.getBakeOffsetMask(entry);
        SmartReference<TextureResource> directionMask = destination.getBakeDirectionMask(entry);

        rux::Render::pushRasterState(&mFlatRaster);
        // Output, view and scissor rectangles are saved by hand, because the first step replaces
        // all three and the second must draw into the viewport again.
        rux::Output* previous = rux::Render::getOutput();
        const rux::Rect viewRect = rux::Render::getViewRect(), scissorRect = rux::Render::getScissorRect();
        rux::Render::setOutput(&mSkewOutput);
        // Read after the output is switched, so the rectangle covers the whole ray target and not
        // the viewport.
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::setScissorRect(rux::Render::getOutputRect());
        // Texels the sub-mesh does not cover keep zeros in both targets. The second step draws a
        // line for them as well, so the shader meets these zeros.
        rux::Render::clear(rux::CLEAR_COLOR_ALL, 0, 0, 0, 0);
        mUnwrapShader->finalize();
        rux::Render::setShader(&mUnwrapShader->getShader());
        // Scale 2 and bias -1 take coordinates from 0..1 to the -1..1 of clip space: 0.25 becomes
        // -0.5 and 1 becomes 1.
        const float scaleBias[4] = {2.0f, 2.0f, -1.0f, -1.0f};
        rux::Render::setParam4f("uScaleBias"_sp, scaleBias);
        const UDIMTile* tile = project.tileMode == 2 && entry < destination.masks.size() ? &destination.masks[entry].tile
                                                                                         : nullptr;
        const float origin[2] = {tile ? (float)tile->u : 0.0f, tile ? (float)tile->v : 0.0f};
        rux::Render::setParam2f("uUDIMTile"_sp, origin);
        // With a custom cage the range stays at zero and the automatic range is not asked for.
        // Otherwise a negative end replaces both, as for the cage, so rays and cage show the same
        // range.
        float shown[2] = {customCage ? 0.0f : destination.bakeOffsetMin, customCage ? 0.0f : destination.bakeOffsetMax};
        if (!customCage && (shown[0] < 0.0f || shown[1] < 0.0f))
            destination.getBakeOffsetRange(shown[0], shown[1]);
        rux::Render::setParam2f("uTraceOffsetRange"_sp, shown);
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::push();
        rux::Mat::load(model);
        rux::Render::setParam44f("uModelMatrix"_sp, model);
        // Taken from the matrix stack, so it must be read between the load and the pop.
        rux::Render::setParam44f("uModelMatrixInvTrans"_sp, rux::Mat::getInvModelTrans());
        rux::Mat::pop();
        rux::Render::setParamTex("tTraceOffsetMask"_sp, offsetMask ? &offsetMask->getTexture() : &mWhite);
        rux::Render::setParamTex("tTraceDirectionMask"_sp, directionMask ? &directionMask->getTexture() : &mWhite);
        rux::Render::setParam1i("uUsingCustomCage"_sp, 0);
        rux::Render::setParam1f("uCustomOffsetBias"_sp, 1.0f);
        rux::Render::setParamTex("tCustomOffset"_sp, &mWhite);
        buffer->bind();
        rux::Render::setVertexLayout(const_cast<rux::VertexLayout*>(&buffer->mBakeLayout));
        rux::Render::drawIndexed(sub.getRenderable().range.indexCount, sub.getRenderable().range.firstIndex);
        rux::Render::popRasterState();
        // The viewport is restored before the second step, which both draws into it and reads the
        // two targets as textures.
        rux::Render::setOutput(previous);
        rux::Render::setViewRect(viewRect);
        rux::Render::setScissorRect(scissorRect);

        rux::Render::pushBlendState(&mBlend);
        mSkewShader->finalize();
        rux::Render::setShader(&mSkewShader->getShader());
        rux::Render::setParam44f("uViewProjection"_sp, rux::Mat::getViewProj());
        rux::Render::setParam1f("uOffsetLength"_sp, offsetLength);
        rux::Render::setParamTex("tOffsets"_sp, &mSkewOffsets);
        rux::Render::setParamTex("tPositions"_sp, &mSkewPositions);
        // No vertex data is bound: the shader has to find its texel from the vertex number alone.
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_LINES);
        // Two vertices per texel, whatever the size of the mesh: a target of 4 by 4 would give 16
        // lines from 32 vertices.
        rux::Render::draw(2 * kSkewTargetSize * kSkewTargetSize);
        // The primitive type has no push and pop here, so it is set back by hand; a later mesh
        // draw would otherwise come out as lines.
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::popBlendState();
        ++skewPassCount;
    }
}

// The caller pushes the blend, raster and depth states; this sets the shader and the parameters
// common to all sub-meshes. That split lets drawInterface use it for brush, fill and wireframe
// alike.
void VPGuideBaker::drawCage(const CageRenderParams& params) {
    if (!params.destination || !prepare())
        return;
    static const float kWhite[3] = {1.0f, 1.0f, 1.0f};
    const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const SceneObject* customCage = params.destination->getCustomCage();
    mMeshShader->finalize();
    rux::Render::setShader(&mMeshShader->getShader());
    // A missing colour falls back to white. The fourth component is fixed at 1, since opacity
    // travels separately in uAlpha.
    const float* colors[2] = {params.color0 ? params.color0 : kWhite, params.color1 ? params.color1 : kWhite};
    float color0[4] = {colors[0][0], colors[0][1], colors[0][2], 1.0f};
    float color1[4] = {colors[1][0], colors[1][1], colors[1][2], 1.0f};
    rux::Render::setParam4f("uColor0"_sp, color0);
    rux::Render::setParam4f("uColor1"_sp, color1);
    rux::Render::setParam4f("uBrushMarker"_sp, params.brushMarker ? params.brushMarker : zeros);
    // The brush shows as the painter's viewport brush paints: a UV dab or the sphere.
    int32_t paintMode = -1;
    // The mode stays -1, which shows no brush, unless a marker was passed and the painter window
    // exists.
    if (params.brushMarker && Editor::Main)
        if (const auto* window = Editor::Main->getWindow<BakerPaintWindow>(BakerPaintWindow::kWindowId))
            paintMode = window->getViewportPaintMode();
    rux::Render::setParam1i("uPaintMode"_sp, paintMode);
    rux::Mat::setMode(rux::Mat::MODEL);
    // One level serves the whole walk: drawSubMesh overwrites it with each mesh's transform, and
    // the pop at the end brings back the caller's matrix.
    rux::Mat::push();
    BakerDestinationSceneObject& destination = *params.destination;
    const uint32_t tileMode = params.project ? params.project->tileMode : 0;
    // A custom cage's meshes are never pushed out: a black mask.
    auto drawMasked = [&](const SubMeshSceneObject& sub, bool cageMesh) {
        // Outside UDIM mode a sub-mesh is drawn once, with the mask of its material. In UDIM mode
        // it is drawn once per mask entry, so 3 sub-meshes and 4 entries make 12 draws, and no
        // entries make none.
        if (tileMode != 2) {
            const int index = destination.maskIndexFor(sub.getMaterial());
            SmartReference<TextureResource> mask = index >= 0 ? destination.getBakeOffsetMask((size_t)index) : nullptr;
            // The custom cage decides first, then the mask, then gray. A material without an entry
            // gets gray here, whereas drawSkew falls back to entry 0. The local reference holds
            // the mask while its texture is passed as a plain pointer.
            drawSubMesh(sub, cageMesh, customCage ? &mBlack : mask ? &mask->getTexture() : &mGray, nullptr);
            return;
        }
        for (size_t i = 0; i < destination.masks.size(); ++i) {
            SmartReference<TextureResource> mask = destination.getBakeOffsetMask(i);
            drawSubMesh(sub, cageMesh, customCage ? &mBlack : mask ? &mask->getTexture() : &mGray,
                        &destination.masks[i].tile);
        }
    };
    if (!customCage) {
        rux::Render::setParam2f("uBakeOffset"_sp, params.offsetRange);
        rux::Render::setParam1f("uAlpha"_sp, params.alpha);
        bakerGuideForSubMeshes(destination, [&](const SubMeshSceneObject& sub) { drawMasked(sub, false); });
    } else {
        // The destination's own meshes only fill the depth the cage is tested against.
        rux::Render::setParam2f("uBakeOffset"_sp, zeros);
        rux::Render::setParam1f("uAlpha"_sp, 0.0f);
        bakerGuideForSubMeshes(destination, [&](const SubMeshSceneObject& sub) { drawMasked(sub, false); });
        // Opacity was zero for the destination's meshes and must be set again before the cage's
        // own are drawn.
        rux::Render::setParam1f("uAlpha"_sp, params.alpha);
        // The brush is on the destination's own meshes: a cage mesh in front shows none.
        rux::Render::setParam1i("uPaintMode"_sp, -1);
        // Starts at the cage itself, because the walk from the destination leaves it out. The
        // offset range is still zero from above, so the cage appears exactly as modelled.
        bakerGuideForSubMeshes(*customCage, [&](const SubMeshSceneObject& sub) { drawMasked(sub, true); });
    }
    rux::Mat::pop();
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
}

// Expects drawCage to have set the shader and pushed a matrix level. A sub-mesh without a parent
// mesh, buffer, valid bake layout or renderable is passed over silently. A null tile means the
// draw is not tied to a UDIM tile.
void VPGuideBaker::drawSubMesh(const SubMeshSceneObject& sub, bool cageMesh, const rux::Texture* mask,
                               const UDIMTile* tile) {
    const MeshSceneObject* parent = sub.getParentMesh();
    const SubMeshRenderable& renderable = sub.getRenderable();
    const MeshBuffer* buffer = parent ? parent->getRenderable().meshBuffer.get() : nullptr;
    if (!parent || !parent->getMesh() || !buffer || !buffer->mBakeLayout.valid(false) || !renderable.meshRenderable)
        return;
    const float* model = parent->getRenderable().transform.m;
    rux::Mat::load(model);
    rux::Render::setParam44f("uModelMatrix"_sp, model);
    rux::Render::setParam44f("uModelMatrixInvTrans"_sp, rux::Mat::getInvModelTrans());
    rux::Render::setParam44f("uViewProjectionMatrix"_sp, rux::Mat::getViewProj());
    float brush[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Cage meshes keep the identity matrix; only the destination's own meshes get the brush placed
    // relative to their transform.
    if (!cageMesh)
        bakerBrushMatrix(model, VPGuideBaker::BrushPos,
                         VPGuideBaker::BrushRadius > 0.0f ? VPGuideBaker::BrushRadius : 1.0f, brush);
    rux::Render::setParam44f("uModelBrushMatrix"_sp, brush);
    rux::Render::setParamTex("tOffsetMask"_sp, mask);
    rux::Render::setParamTex("tOffsetMask2"_sp, mask);
    const float origin[2] = {tile ? (float)tile->u : 0.0f, tile ? (float)tile->v : 0.0f};
    rux::Render::setParam2f("uUDIMTile"_sp, origin);
    // A null tile and the tile at 0, 0 give the same origin, so this flag is what tells them
    // apart.
    rux::Render::setParam1i("uUseUDIMTile"_sp, tile ? 1 : 0);
    // bind() sets the coordinate ranges; the bake layout adds the cage directions.
    buffer->bind();
    rux::Render::setVertexLayout(const_cast<rux::VertexLayout*>(&buffer->mBakeLayout));
    rux::Render::drawIndexed(renderable.range.indexCount, renderable.range.firstIndex);
    // Counts draws actually issued; sub-meshes passed over above do not add to it.
    ++drawCount;
}

}  // namespace qorv
