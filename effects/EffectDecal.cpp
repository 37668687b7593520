/*
 * Projects a surface through a box onto the painted tiles, masked by an alpha texture and repeated
 * for symmetry copies. For each tile and channel, setupTile decides where the colour comes from
 * and declares a chain of passes, each blending a batch of copies over the result of the one
 * before; render later fills in the shader parameters for one such pass. Content arrives either
 * from stored blocks through read or from a brush preset through loadFromBrush, and both end in
 * the same surface, alpha and frame fields. A mask descriptor that is still unloaded stays in
 * alpha.descriptorText, and while it is there the decal leaves its input unchanged.
 */
#include "effects/EffectDecal.h"

#include "core/FileSystem.h"
#include "core/Hash.h"
#include "core/JSONObject.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"
#include "effects/SurfaceFillPass.h"
#include "gui/DragDrop.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "texproject/Layer.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerBlendStage.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qorv {

namespace {

// A stored aspect ratio divides the UV scale: only a positive finite ratio is taken.
float decalUsableAspect(float aspect) { return std::isfinite(aspect) && aspect > 0.0f ? aspect : 1.0f; }

// A zero vector comes back as zero instead of being divided by its length.
vec3 decalNormalised(const vec3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float f = length > 0.0f ? 1.0f / length : 1.0f;
    return vec3{v.x * f, v.y * f, v.z * f};
}

// The order of the arguments sets the sign: x cross y gives z, y cross x gives -z.
// computeTransformAtPoint relies on this for the handedness of its frame.
vec3 decalCross(const vec3& a, const vec3& b)
{
    return vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

// Both libraries share the fragment shader and differ in the vertex shader: one covers the tile,
// the other draws the sticker's own triangles.
EffectDecal::EffectDecal()
    : mLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectdecal.frag"),
      mStickerLibrary("data/shader/paint/layer/effectdecalsticker.vert", "data/shader/paint/layer/effectdecal.frag")
{
    for (int32_t c = 0; c < kChannelCount; ++c)
        surface.setColor(c, LayerProject::getDefaultChannelColor(c, true));
    surface.projector.mode = Projector::DecalPlanar;
    surface.projector.setUVScale(vec2(10.0f, 10.0f));
    alpha.params().color.x = 0.5f;
    // Without a mask everything goes through: the panel shows that as the mask's mean
    // (a mask texture brings its own).
    alpha.params().histmn = vec4(1.0f, 1.0f, 1.0f, 1.0f);
}

uint32_t EffectDecal::getType() const { return effectTypeCode("DECL"); }

// One hook serves the whole class. While it is empty, placeTools adds nothing to the list.
Function<void(EffectDecal& effect, std::vector<SmartReference<VPTool>>& tools)> EffectDecal::PlaceToolsHook;

void EffectDecal::placeTools(std::vector<SmartReference<VPTool>>& tools)
{
    if (PlaceToolsHook)
        PlaceToolsHook(*this, tools);
}

// The bounds are applied to a copy, so a count outside the limits is tamed for drawing while the
// stored settings keep their value.
int32_t EffectDecal::getSymmetryCount() const
{
    BrushSymmetrySettings bounded = symmetry;
    bounded.checkBounds(BrushSymmetrySettings::kMaxRadialCount);
    return bounded.getCount();
}

// Splits the copies into batches, given as first copy and count. With kCopiesPerPass at 4, for
// example, ten copies would give (0, 4), (4, 4) and (8, 2). With symmetry off there is one pass
// with one copy.
std::vector<std::pair<int32_t, int32_t>> EffectDecal::getSymmetryPasses() const
{
    const int32_t count = symmetry.enabled ? getSymmetryCount() : 1;
    std::vector<std::pair<int32_t, int32_t>> passes;
    for (int32_t first = 0; first < count; first += kCopiesPerPass)
        passes.emplace_back(first, std::min(count - first, kCopiesPerPass));
    return passes;
}

uint64_t EffectDecal::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(Effect::getHash(channel, tile));
    h.mix(surface.getHash(channel)).mix(alpha.getHash());
    if (alpha.textures.get())
        h.mix(alpha.textures->getHash()).mix(alphaComponent).mix(frameIndex).mix(getFrameCount()).mix(framesOnAllChannels);
    return h.mix(symmetry.getHash()).value;
}

// The order of the blocks is part of the format, since read asks for them in the same sequence:
// the base, EfDecal, moresym, the surface, DecAlpha.
void EffectDecal::write(Serializer& serializer) const
{
    Effect::write(serializer);
    WriteBlock block("EfDecal", serializer);
    block.write("decACol", alphaComponent);
    block.write("decAsRt", aspectRatio);
    block.write("decAFC", frameCount);
    block.write("decAFI", frameIndex);
    block.write("decAFUE", framesOnAllChannels);
    block.write("symEnabl", symmetry.enabled);
    block.write("symType", symmetry.type);
    block.write("symCount", symmetry.radialCount);
    // Tells read that a moresym block follows. Without the flag read does not look for one, and
    // the second attachment keeps its current values.
    block.write("twoSyms", true);
    symmetry.attachment[0].write(block);
    block.write("axisprst", symmetry.axisPreset[0]);
    block.write("objectID", symmetry.objectId);
    block.write("flip", symmetry.flip);
    block.commit();

    // The second attachment uses the same field names as the first, so it needs a block of its
    // own.
    WriteBlock more("moresym", serializer);
    symmetry.attachment[1].write(more);
    more.write("axisprst", symmetry.axisPreset[1]);
    more.commit();

    surface.write(serializer);

    WriteBlock alphaBlock("DecAlpha", serializer);
    // A mask that never loaded is written back from its kept text, so saving does not lose the
    // reference. An empty texture set writes no tex entry at all.
    if (alpha.textures.get()) {
        if (alpha.hasTextures())
            alphaBlock.write("tex", alpha.generateTextureDesc());
    } else if (!alpha.descriptorText.empty()) {
        alphaBlock.write("tex", alpha.descriptorText);
    }
    alphaBlock.write("texable", alpha.texable);
    // Writes four floats starting at x, which relies on the colour's components lying next to each
    // other in memory.
    alphaBlock.write("color", &alpha.params().color.x, 4);
    alphaBlock.write("custGoal", alpha.params().custGoal);
    alphaBlock.write("invert", alpha.params().invert);
    alphaBlock.write("cont", alpha.params().cont);
    alphaBlock.commit();
}

// The EfDecal, moresym and DecAlpha blocks are each optional: what is absent keeps its current
// value. The surface is read whether or not EfDecal was there.
void EffectDecal::read(Serializer& serializer)
{
    Effect::read(serializer);
    if (serializer.nextBlockIs("EfDecal")) {
        bool twoSyms = false;
        {
            ReadBlock block("EfDecal", serializer);
            block.read("decACol", &alphaComponent);
            // The component indexes a four-component colour, with -1 standing for none chosen.
            // Whatever lies outside -1 to 3 becomes -1.
            if (alphaComponent < -1 || alphaComponent > 3)
                alphaComponent = -1;
            if (block.read("decAsRt", &aspectRatio))
                aspectRatio = decalUsableAspect(aspectRatio);
            // Frame counts divide texture widths and texture coordinates, so a stored count of
            // zero or less is raised to 1.
            if (block.read("decAFC", &frameCount))
                frameCount = std::max(frameCount, 1);
            block.read("decAFI", &frameIndex);
            block.read("decAFUE", &framesOnAllChannels);
            block.read("symEnabl", &symmetry.enabled);
            // Read into a local first, so that an unknown type leaves the present one standing.
            int32_t type = symmetry.type;
            if (block.read("symType", &type) && (type == 0 || type == 1))
                symmetry.type = type;
            block.read("symCount", &symmetry.radialCount);
            block.read("twoSyms", &twoSyms);
            symmetry.attachment[0].read(block);
            block.read("axisprst", &symmetry.axisPreset[0]);
            block.read("objectID", &symmetry.objectId);
            block.read("flip", &symmetry.flip);
        }
        if (twoSyms && serializer.nextBlockIs("moresym")) {
            ReadBlock more("moresym", serializer);
            symmetry.attachment[1].read(more);
            more.read("axisprst", &symmetry.axisPreset[1]);
        }
        // Done once both attachments are in, so the limits apply to the complete settings.
        symmetry.checkBounds(BrushSymmetrySettings::kMaxRadialCount);
    }
    surface.read(serializer, false);
    // As a fill's: the stored textures are the decal's content, loaded with it.
    surface.load();
    if (serializer.nextBlockIs("DecAlpha")) {
        ReadBlock block("DecAlpha", serializer);
        std::string text;
        // A stored descriptor replaces the present mask. The old set is dropped as well, because
        // loadAlphaMask returns early while textures are there.
        if (block.read("tex", &text)) {
            alpha.descriptorText = text;
            alpha.textures = SmartReference<TextureResourceSet>();
        }
        block.read("texable", &alpha.texable);
        block.read("color", &alpha.params().color.x, 4);
        block.read("custGoal", &alpha.params().custGoal);
        block.read("invert", &alpha.params().invert);
        block.read("cont", &alpha.params().cont);
    }
    alpha.chMode = 0;
    loadAlphaMask();
}

// Turns the stored descriptor into textures. It does nothing without a descriptor or when textures
// are already in place, so it can be called again.
void EffectDecal::loadAlphaMask()
{
    if (alpha.descriptorText.empty() || alpha.hasTextures())
        return;
    SmartReference<TextureResourceSet> set =
        MaterialSurface::loadDescriptorTextures(alpha.descriptorText, false, false);
    // The descriptor text is kept on failure: setupTile takes it as the sign not to draw, and
    // write stores it again.
    if (!set) {
        Log::warning("Decal: its alpha mask could not be loaded; the decal draws nothing until one is given");
        return;
    }
    // The mask's mean is measured anew (the stored form does not keep it): the goal is
    // reached from it.
    alpha.setTextures(set);
    // Cleared only after the set is in place; from here on write describes the mask from its
    // textures.
    alpha.descriptorText.clear();
}

// Materials are looked up now because they belong to the scene, which is reached through the
// project's owner. A project without an owner, or no project, skips the step.
void EffectDecal::sceneReadFinalize(uint16_t hint)
{
    Effect::sceneReadFinalize(hint);
    const LayerProject* project = getProject();
    if (const Scene* scene = project && project->owner ? project->owner->scene : nullptr)
        surface.resolveMaterial(scene->materials);
}

// Drops the surface's reference when the material it uses is deleted. The result is a mask of
// channels to redo: 0 when this decal is not concerned, otherwise bits 0 to 23.
uint32_t EffectDecal::materialChanged(Material* material, bool deleted)
{
    if (!deleted || !material || surface.getMaterial().get() != material)
        return 0;
    surface.setMaterial(SmartReference<Material>(), true);
    return 0xFFFFFFu;
}

void EffectDecal::readFinalize()
{
    Effect::readFinalize();
    // A decal that came from storage already has its position, so it counts as placed.
    placed = true;
}

// Appends to the list without clearing it and skips empty entries. A texture used by two channels
// is added once for each.
void EffectDecal::collectTextureRefs(std::vector<SmartReference<TextureResource>>& textures) const
{
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (const TextureResourceSet* set = surface.getTextures(c))
            for (const SmartReference<TextureResource>& t : set->getEntries())
                if (t)
                    textures.push_back(t);
    if (alpha.textures.get())
        for (const SmartReference<TextureResource>& t : alpha.textures->getEntries())
            if (t)
                textures.push_back(t);
}

void EffectDecal::collectMaterialRefs(std::vector<SmartReference<Material>>& materials, bool) const
{
    if (const SmartReference<Material>& material = surface.getMaterial())
        materials.push_back(material);
}

// Builds an orthonormal frame whose third axis is the normal, with the point as its origin. For a
// normal of (0, 0, 1) the axes come out as (1, 0, 0), (0, 1, 0) and (0, 0, 1). The normal's w goes
// into the matrix as it is, so it has to be 0 for the matrix to be affine.
matrix EffectDecal::computeTransformAtPoint(const vec4& point, const vec4& normal, bool keepOrigin)
{
    const vec3 n = decalNormalised(vec3{normal.x, normal.y, normal.z});
    // Within about 8 degrees of the y axis the cross product with y would shrink towards zero and
    // give no usable direction, so z serves as the reference there.
    const vec3 reference = std::fabs(n.y) > 0.99f ? vec3{0.0f, 0.0f, 1.0f} : vec3{0.0f, 1.0f, 0.0f};
    const vec3 a = decalNormalised(decalCross(reference, n));
    const vec3 b = decalNormalised(decalCross(n, a));
    // With keepOrigin the result is the rotation alone, placed at the world origin.
    const vec4 origin = keepOrigin ? vec4(0.0f, 0.0f, 0.0f, 1.0f) : vec4(point.x, point.y, point.z, 1.0f);
    return matrix(a.x, a.y, a.z, 0.0f, b.x, b.y, b.z, 0.0f, n.x, n.y, n.z, normal.w, origin.x, origin.y, origin.z,
                  origin.w);
}

// Takes the number of flip-book frames from the end of a texture's name: "fx/smoke_8x.png" gives
// 8. A name without such an ending counts as a single frame.
int32_t EffectDecal::getFrameCount(const std::string& name)
{
    std::string base = name;
    // The folder goes first, so a dot or underscore in a folder name cannot be mistaken for one in
    // the file name.
    const size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos)
        base = base.substr(0, dot);
    const size_t underscore = base.find_last_of('_');
    if (underscore == std::string::npos)
        return 1;
    const std::string token = base.substr(underscore + 1);
    // Digits then a single 'x' closing the token.
    if (token.size() < 2 || token.size() > 11 || token.back() != 'x')
        return 1;
    long frames = 0;
    // The loop stops before the closing x. Another letter in between, as in "8x8x", makes it an
    // ordinary name.
    for (size_t i = 0; i + 1 < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9')
            return 1;
        frames = frames * 10 + (token[i] - '0');
    }
    // "_1x" and "_1000x" both fall outside 2 to 999 and count as one frame.
    return frames >= 2 && frames <= 999 ? int32_t(frames) : 1;
}

// Takes the stored ratio out of the UV scale and puts the new one in, so repeated changes do not
// pile up. Ratios below 1 act on u and ratios above 1 on v. From ratio 1 and scale (10, 10), a
// ratio of 2 gives (10, 20); going on to 0.5 gives (20, 10), the same as going there directly.
void EffectDecal::applyAspectRatio(float aspect)
{
    aspect = decalUsableAspect(aspect);
    const float stored = decalUsableAspect(aspectRatio);
    // A difference under 0.01 changes neither the scale nor the stored ratio, so the two stay in
    // step.
    if (std::fabs(aspect - stored) < 0.01f)
        return;
    aspectRatio = aspect;
    const float s = stored < 1.0f ? 1.0f / stored : 1.0f;
    const vec2 uv = surface.projector.uvScale;
    surface.projector.setUVScale(
        vec2(uv.x / (std::min(aspect, 1.0f) * s), uv.y / (std::max(stored, 1.0f) / std::max(aspect, 1.0f))));
}

// Serves both the hover and the drop. While hovering, a brush is accepted without being loaded; on
// the drop the answer is whether the preset could be read.
bool EffectDecal::dragDropped(const SmartReference<DragPayload>& payload, bool drop)
{
    const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload.get());
    if (!library || library->nodeKind != DragPayloadLibrary::kKindBrush)
        return false;
    return !drop || loadFromBrush(library->path);
}

// Replaces the surface, the mask, the frames and possibly the channel mask with those of a brush
// preset. A preset that cannot be parsed returns false before a field is touched; past that point
// missing parts are tolerated and the result is true.
bool EffectDecal::loadFromBrush(const std::string& path)
{
    const JSONObject preset(path.c_str());
    if (!preset.isValid())
        return false;
    // The outline shows the project the preset went to.
    LayerProject* project = getProject();
    SceneWindow* window = project && project->owner && Editor::Main ? Editor::Main->getWindow<SceneWindow>("scene")
                                                                    : nullptr;
    if (SceneOutline* outline = window ? window->getOutline() : nullptr) {
        outline->select(project->owner, false, false);
        outline->scrollToSelection();
    }
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    // The scope lasts until the method returns, so it also covers the mask textures created
    // further down.
    FileSystem::ProjDirectoryScope scope(folder.c_str());

    // The decal stays where it was put, in its mode.
    const Projector kept = surface.projector;
    const JSONObject material = preset.getObject("Material");
    if (material.isValid())
        surface.fromJSON(material);
    // Put back after fromJSON, which may have replaced the projector along with the rest of the
    // surface. Further down, the aspect ratio and the scale still change this restored projector.
    surface.projector = kept;

    frameIndex = 0;
    // The local mask starts with 24 channels set and is handed over only if the preset has a
    // readable one; otherwise the decal keeps its own channels.
    ChannelBitmask maps(0xFFFFFFu);
    if (maps.fromJSON(preset.getObject("Active Maps")))
        channelMask = maps;
    // Reset before the preset is consulted, so the count of an earlier brush does not carry over.
    frameCount = 1;
    const JSONObject brush = preset.getObject("Brush");
    int frames = 1;
    if (brush.isValid() && brush.get("texFrames", frames)) {
        frameCount = std::max(frames, 1);
        framesOnAllChannels = true;
    }

    const auto textureFrom = [](const JSONObject& owner, const char* name) -> SmartReference<TextureResource> {
        JSONObject object = owner.isValid() ? owner.getObject(name) : JSONObject();
        if (!object.isValid())
            return nullptr;
        // Set on the local object just before the texture is made from it; the preset is not saved
        // again.
        object.set("mipmaps", true);
        return TextureResource::createFromJSON(&object, 5);
    };
    // The brush's own texture comes first; the mask of the Vector section is used only when that
    // one is absent or fails to load.
    SmartReference<TextureResource> alphaTexture = textureFrom(brush, "texture");
    if (!alphaTexture)
        alphaTexture = textureFrom(preset.getObject("Vector"), "AlphaMask");
    if (alphaTexture) {
        // The goal carries over to the new mask as it stood: a goal the user set stays
        // one; the mean the mask was shown at becomes the new mask's own (setColor alone
        // would turn it into a goal, dimming or brightening every preset's mask).
        const vec4 goal = alpha.getGoalColor();
        const bool custom = alpha.hasCustomGoalColor();
        alpha.setTextures(TextureResourceSet::create(alphaTexture));
        alpha.texable = true;
        alpha.setColor(&goal.x);
        alpha.params().custGoal = custom;
    }

    // Aspect ratio and flip-book frames, from the alpha texture first, else the first
    // channel texture of one or four components (which then becomes the alpha).
    enum { NoRatio, OneRatio, MixedRatios } ratioState = NoRatio;
    float candidate = 1.0f;
    // Records the ratio and frame count of one texture and returns whether the search is over. A
    // channel texture with two or three components still records its ratio before it is turned
    // down, so two channels can disagree.
    const auto examine = [&](const TextureResource* texture, bool asAlpha) -> bool {
        if (!texture)
            return false;
        int32_t f = getFrameCount(texture->getName());
        // A name without a frame ending falls back to the count the preset gave, which is at least
        // 1 and so can divide the width.
        if (f == 1)
            f = std::max(frameCount, 1);
        const rux::TextureDesc& desc = texture->getTexture().getDesc();
        if (desc.width && desc.height) {
            // The ratio is that of one frame, the frames lying side by side: 1024 by 128 with 8
            // frames is 128 / 128 = 1.
            const float r = float(desc.width / uint32_t(f)) / float(desc.height);
            if (ratioState == NoRatio) {
                candidate = r;
                ratioState = OneRatio;
            } else if (ratioState == OneRatio && std::fabs(r - candidate) >= 0.001f) {
                ratioState = MixedRatios;
            }
        }
        const uint32_t components = ChannelFormat(desc).components;
        if (!asAlpha) {
            if (components != 1 && components != 4)
                return false;
            alpha.setTextures(TextureResourceSet::create(SmartReference<TextureResource>(const_cast<TextureResource*>(texture))));
            alpha.texable = true;
        }
        // A four-component channel texture supplies its fourth component as the mask; a dedicated
        // mask or a one-component texture supplies the first.
        alphaComponent = !asAlpha && components == 4 ? 3 : 0;
        // The larger count wins. If the preset said 4 and the name says 8, the decal takes 8, but
        // the ratio is marked as mixed and is then not applied.
        if (frameCount < f) {
            if (frameCount > 1) {
                Log::warning("Brush has inconsistent number of frames: previously had %d but texture '%s' has %d.",
                             frameCount, texture->getName(), f);
                ratioState = MixedRatios;
            }
            frameCount = f;
            framesOnAllChannels = true;
        }
        return true;
    };
    bool qualified = alphaTexture && examine(alphaTexture.get(), true);
    // Reached without a result when there is no mask texture. The channels are tried in the mask's
    // order, each with its first loaded entry, until one qualifies.
    for (const int32_t c : channelMask.ordered()) {
        if (qualified)
            break;
        if (const TextureResourceSet* set = surface.getTextures(c))
            for (const SmartReference<TextureResource>& t : set->getEntries())
                if (t) {
                    qualified = examine(t.get(), false);
                    break;
                }
    }
    // With no measured size, or with textures that disagree, the present ratio and UV scale stay
    // as they are.
    if (ratioState == OneRatio)
        applyAspectRatio(candidate);
    surface.projector.scale = vec3{1.0f, 1.0f, 1.0f};
    // The open panel shows the preset on the layer window's next frame.
    if (project)
        project->setUIDirty();
    return true;
}

// Measures the ratio from the first texture found, trying the given channel, the alpha, the albedo
// channel and then the remaining channels of the mask. An out-of-range channel skips the first
// step. It returns false when there is no texture or its size is zero.
bool EffectDecal::updateAspectFromTextures(int32_t channel)
{
    const auto firstOf = [](const TextureResourceSet* set) -> const TextureResource* {
        if (set)
            for (const SmartReference<TextureResource>& t : set->getEntries())
                if (t)
                    return t.get();
        return nullptr;
    };
    const TextureResource* texture =
        channel >= 0 && channel < kChannelCount ? firstOf(surface.getTextures(channel)) : nullptr;
    if (!texture)
        texture = firstOf(alpha.textures.get());
    if (!texture)
        texture = firstOf(surface.getTextures(int32_t(kDecalAlbedoChannel)));
    for (const int32_t c : channelMask.ordered()) {
        if (texture)
            break;
        texture = firstOf(surface.getTextures(c));
    }
    if (!texture)
        return false;
    // When the frames apply to all channels, the alpha's name gives the count even though the size
    // comes from another texture. A 1024 by 256 colour with an alpha named "_4x" thus gives 256 /
    // 256 = 1.
    const TextureResource* named = framesOnAllChannels ? firstOf(alpha.textures.get()) : nullptr;
    const char* name = (named ? named : texture)->getName();
    const int32_t frames = getFrameCount(std::string(name ? name : ""));
    const rux::TextureDesc& desc = texture->getTexture().getDesc();
    if (!desc.width || !desc.height)
        return false;
    applyAspectRatio(float(desc.width / uint32_t(frames)) / float(desc.height));
    return true;
}

// Joins the copy's symmetry transform with the projector's and inverts the result, so that a world
// position can be taken into that copy's box. The local matrix shares its name with the member
// that marks a placed decal.
matrix EffectDecal::getCopyWorldToBox(int32_t copy) const
{
    matrix placed = symmetry.getPreTransform(copy).mul44(surface.projector.getTransform());
    if (!placed.invertAffine())
        placed.m[0] = placed.m[5] = placed.m[10] = 0.0f;  // a flat box covers nothing
    return placed;
}

// Declares the graph passes for one tile and channel and returns the last result. Nothing is drawn
// here; render runs later with the payload made for each pass. Where the decal has nothing it can
// draw, the base class handles the tile.
GraphRender::Handle EffectDecal::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                           const PaintingTile& tile, uint32_t channel,
                                           const LayerBlendStage& stage) const
{
    if (!relevant(channel) || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    ColorSource source = getColorSource(channel);
    const bool drawnMode =
        surface.projector.mode == Projector::DecalPlanar || surface.projector.mode == Projector::DecalSticker;
    // A texture source with no usable texture for this tile counts as undrawable, which also
    // spares render an empty binding.
    if (source == kBoxTexture && !channelTexture(channel, tile.tile))
        source = kUndrawable;
    // A mask that did not load would let the whole box through.
    if (!alpha.descriptorText.empty() && !alpha.hasTextures())
        source = kUndrawable;
    if (source == kUndrawable || !drawnMode) {
        // Logged once per effect, since this method runs for each tile and channel.
        if (!mReportedUndrawable) {
            mReportedUndrawable = true;
            Log::warning("Decal: channel %s cannot be drawn from this surface, or the projection is neither "
                         "planar nor sticker; it is left as it was",
                         getChannelName(int32_t(channel)));
        }
        return Effect::setupTile(context, input, tile, channel, stage);
    }
    // A channel taken from the material: the surface's fill of the whole tile in its own
    // pass, which the decal's passes read where each texel lies.
    GraphRender::Handle painted;
    if (source == kTilePaint) {
        const ChannelFormat format = context.requestFormat(channel);
        LayerRenderConfig fillConfig(channel, format, tile, getUID());
        SurfaceFillParams params = getSurfaceFillParams(int32_t(channel), 0, surface);
        // A stale material mean is measured here, outside the graph's passes.
        surface.getAdjustParams(fillConfig, params, int32_t(channel));
        painted = context.requestAttachment(tile, format);
        SmartReference<RenderPass> fillPass = context.mRenderGraph->declareRenderPass();
        fillConfig.registerRenderPassDependencies(*fillPass);
        fillPass->addOutput(painted);
        // The parameters are moved into the pass, so they must not be used after this call.
        setSurfaceFillRender(*fillPass, surface, fillConfig, painted, std::move(params));
    }
    // Each round reads the result of the one before, which is how copies beyond one pass's limit
    // end up on the same tile.
    GraphRender::Handle previous = input;
    for (const auto& [first, count] : getSymmetryPasses()) {
        (void)count;
        LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
        config.blendStage = stage;
        if (first > 0) {
            // A chained pass draws over the previous pass's result.
            uint32_t mode = stage.blendMode;
            // Replace and pass-through fit the layer's first pass only. Later passes blend
            // normally, so that the copies already drawn are kept beneath the new ones.
            if (mode == kBlendReplace || mode == kBlendPassThru)
                mode = kBlendStandard;
            config.blendStage.setBacking(previous, mode);
        }
        config.projectorMode = uint32_t(surface.projector.mode);
        configureInputs(config);
        config.coverage = getEffectiveMaskCoverage(&context, tile.tile);
        const ResultPass out = declareResultPass(context, previous, config, getDefaultClearColor(channel));
        // If the first pass cannot be declared the base class takes over; if a later one fails,
        // the copies drawn so far are still returned.
        if (!out)
            return first == 0 ? Effect::setupTile(context, input, tile, channel, stage) : previous;
        SmartReference<EffectDecalPayload> payload(new EffectDecalPayload(config, previous, out.result, first));
        if (painted) {
            // Naming the fill as an input makes this pass depend on it, so the graph has it ready
            // before the decal reads it.
            out.pass->addInput(painted);
            payload->painted = painted;
        }
        setPassRender(*out.pass, this, &EffectDecal::render, payload);
        previous = out.result;
    }
    return previous;
}

// Draws one batch of copies. Its early returns all come before setOutput, so a missing shader or
// texture stops it before the output is bound.
void EffectDecal::render(const GraphRender* context, const EffectDecalPayload* payload) const
{
    if (!context || !payload)
        return;
    const LayerRenderConfig& config = payload->config;
    const ColorSource source = getColorSource(config.channel);
    // The channel's texture takes the channel's adjustments, as a fill lays it.
    const EffectFill::TextureAdjustment adjustment =
        EffectFill::textureAdjustment(surface, config.channel, config.formatStage.outputFormat);
    LayerShaderLibrary::Permutation permutation(config);
    if (source == kBoxTexture)
        EffectFill::setupAdjustColor(permutation, adjustment.grey, adjustment.normal);
    const SmartReference<ShaderResource> shader = mLibrary.get(permutation, true);
    if (!shader || !shader->finalize())
        return;
    // A sticker covers only its own triangles: the box pass with no copy carries the
    // backing over the whole tile first.
    const bool sticker = surface.projector.mode == Projector::DecalSticker;
    SmartReference<ShaderResource> stickerShader;
    if (sticker) {
        // Added after the box shader has been fetched, so only the sticker variant is built with
        // it.
        permutation.extraDefines.emplace_back("DECAL_STICKER");
        stickerShader = mStickerLibrary.get(permutation, true);
        if (!stickerShader || !stickerShader->finalize())
            return;
    }
    const int32_t total = symmetry.enabled ? getSymmetryCount() : 1;
    // Counted the same way as in getSymmetryPasses, then limited to what is left from this pass's
    // first copy. The clamp keeps the index within the rows below even if the settings changed in
    // between.
    const int32_t copies = std::clamp(total - payload->firstCopy, 0, kCopiesPerPass);
    float rows[kCopiesPerPass * 3][4] = {};
    for (int32_t i = 0; i < copies; ++i) {
        const matrix m = getCopyWorldToBox(payload->firstCopy + i);
        // The matrix keeps its translation in elements 12 to 14, so this turns it into three rows
        // with the translation in the fourth column. The last row is left out because the
        // transform is affine.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                rows[3 * i + r][c] = m.m[4 * c + r];
    }
    const Projector& projector = surface.projector;
    // The first value is the depth less its falloff share: depth 2 with falloff 0.25 gives 1.5 and
    // 2.
    const float depth[4] = {(1.0f - projector.decalDepthFalloff) * projector.decalDepth, projector.decalDepth,
                            projector.decalOffset, 0.0f};
    const float frames = float(getFrameCount());
    // Scale and offset that select one frame of a strip: with 8 frames and index 3, the scale is
    // 0.125 and the offset 0.375. An index outside the strip is held to its first or last frame.
    const float flipBook[4] = {1.0f / frames, 1.0f, float(std::clamp(frameIndex, 0, getFrameCount() - 1)) / frames,
                               0.0f};
    const TextureResource* alphaTexture = nullptr;
    if (alpha.texable && alpha.textures.get())
        for (const SmartReference<TextureResource>& t : alpha.textures->getEntries())
            if (t && t->getTexture().valid(false)) {
                alphaTexture = t.get();
                break;
            }
    const vec4 color = surface.getFilledColor(int32_t(config.channel));
    const float colorValues[4] = {color.x, color.y, color.z, color.w};
    // The colour texture: the channel's own (read through the box) or the surface's fill
    // of the tile from the material (read where the texel lies). A solid colour binds the
    // white texture, which the shader does not read.
    const rux::Texture* colorBound = LayerUtil::getWhiteTexture();
    if (source == kBoxTexture) {
        if (const TextureResource* t = channelTexture(config.channel, config.tile.tile))
            colorBound = &t->getTexture();
    } else if (source == kTilePaint) {
        colorBound = payload->painted ? payload->painted->getTexture() : nullptr;
        if (!colorBound)
            return;
    }
    const int32_t colorSource = (source == kBoxTexture || source == kTilePaint) ? int32_t(source) : 0;
    // The flip book applies to a colour read through the box. The material's fill is already laid
    // out for the tile and has no frames.
    const bool framedColor = source == kBoxTexture && framesOnAllChannels;
    float outputSize[2] = {float(config.tile.width), float(config.tile.height)};
    // The output texture's real size is preferred; the tile's size stands in when there is none.
    if (payload->output && payload->output->getTexture()) {
        outputSize[0] = float(payload->output->getTexture()->getDesc().width);
        outputSize[1] = float(payload->output->getTexture()->getDesc().height);
    }

    // Without an alpha texture the shader reads none, but the slot must still be bound.
    const rux::Texture* alphaBound = alphaTexture ? &alphaTexture->getTexture() : LayerUtil::getWhiteTexture();
    if (!alphaBound && payload->input)
        alphaBound = payload->input->getTexture();
    if (!alphaBound)
        return;
    // Without the white texture (no data folder) any bound texture will do: a solid
    // colour does not read it.
    if (!colorBound)
        colorBound = alphaBound;
    const float alphaScale = getAlphaScale();
    // Every program bound takes the decal's parameters anew.
    const auto bindDecal = [&](ShaderResource& program, int32_t copiesDrawn) {
        context->setCompositeShader(&program.getShader(), config);
        rux::Render::setParam4f(RUX_PARAM("uDecalColor"), colorValues, 1);
        rux::Render::setParam1i(RUX_PARAM("uDecalCopies"), copiesDrawn);
        rux::Render::setParam4f(RUX_PARAM("uDecalBox"), &rows[0][0], uint32_t(kCopiesPerPass * 3));
        rux::Render::setParam4f(RUX_PARAM("uDecalDepth"), depth, 1);
        // The angle is stored in degrees and compared as a cosine: 60 gives 0.5, and 90 gives
        // about 0.
        rux::Render::setParam1f(RUX_PARAM("uDecalBackfaceCos"),
                                std::cos(projector.decalBackfaceAngle * 3.1415927f / 180.0f));
        rux::Render::setParam4f(RUX_PARAM("uDecalFrames"), flipBook, 1);
        rux::Render::setParam1i(RUX_PARAM("uDecalHasAlpha"), alphaTexture ? 1 : 0);
        rux::Render::setParam1i(RUX_PARAM("uDecalAlphaComponent"), alphaComponent < 0 ? 0 : alphaComponent);
        rux::Render::setParam1i(RUX_PARAM("uDecalAlphaInvert"), alpha.getInvert() ? 1 : 0);
        rux::Render::setParam1f(RUX_PARAM("uDecalAlphaContrast"), alpha.getContrast());
        rux::Render::setParam1f(RUX_PARAM("uDecalAlphaScale"), alphaScale);
        rux::Render::setParamTex(RUX_PARAM("tDecalAlpha"), alphaBound);
        rux::Render::setParam1i(RUX_PARAM("uDecalColorSource"), colorSource);
        rux::Render::setParam1i(RUX_PARAM("uDecalColorFramed"), framedColor ? 1 : 0);
        rux::Render::setParamTex(RUX_PARAM("tDecalColor"), colorBound);
        EffectFill::bindTextureAdjustment(adjustment);
        rux::Render::setParam2f(RUX_PARAM("uDecalOutputSize"), outputSize, 1);
    };
    context->setOutput(payload->output, config);
    // For a sticker the copy count is 0, so this draw only brings the backing across; the
    // triangles follow in a second draw to the same output.
    bindDecal(*shader, sticker ? 0 : copies);
    context->compositeAuto(config);
    if (sticker) {
        bindDecal(*stickerShader, 1);
        renderSticker(context, payload, copies);
    }
    rux::Render::setShader(nullptr);
}

// The factor that brings the mask's mean to the goal the user set: a goal of 0.5 with a mean of
// 0.25 gives 2. Without a custom goal, or with a value that is not finite, the mask is used as it
// is.
float EffectDecal::getAlphaScale() const
{
    if (!alpha.hasCustomGoalColor())
        return 1.0f;
    const float goal = alpha.getGoalColor().x;
    if (!std::isfinite(goal))
        return 1.0f;
    float mean = 1.0f;
    // The mean is taken from the component that serves as the mask, with -1 read as the first.
    // Without an active texture the mean counts as 1, so the goal itself becomes the scale.
    if (alpha.texable && alpha.hasTextures())
        mean = alpha.params().histmn[std::clamp(alphaComponent, 0, 3)];
    if (!std::isfinite(mean))
        return 1.0f;
    // The tiny lower bound keeps an all-black mask, whose mean is 0, from dividing by zero.
    return std::max(goal, 0.0f) / std::max(mean, 1.1920929e-7f);
}

// Maps the surface's method for a channel to the way the decal gets its colour. setupTile and
// render both ask here and so have to agree, as the fill pass declared by the one is read by the
// other.
EffectDecal::ColorSource EffectDecal::getColorSource(uint32_t channel) const
{
    const int32_t c = int32_t(channel);
    const MaterialSurface::Channel& ch = surface.channel(c);
    switch (surface.whatMethod(c)) {
    case MaterialSurface::Channel::Texture:
        return kBoxTexture;
    case MaterialSurface::Channel::MaterialValue:
    case MaterialSurface::Channel::SolidMaterial:
        // The surface's fill gives every channel of the material, as the fill takes it.
        return kTilePaint;
    case MaterialSurface::Channel::Color:
        // A texture that did not load paints nothing rather than a stand-in colour.
        return !ch.descriptorText.empty() && !ch.hasTextures() ? kUndrawable : kSolidColor;
    }
    // Reached by the methods the switch does not name; setupTile then passes the channel through.
    return kUndrawable;
}

// Picks the texture to bind: the entry for this tile when the channel is split by UDIM, otherwise
// the first valid entry. Null means the channel has nothing to show here.
const TextureResource* EffectDecal::channelTexture(uint32_t channel, const UDIMTile& tile) const
{
    const TextureResourceSet* set = surface.getEnabledTextures(int32_t(channel));
    if (!set)
        return nullptr;
    const TextureResource* texture = nullptr;
    if (surface.channel(int32_t(channel)).UDIMTex)
        texture = set->at(tile);
    if (!texture)
        for (const SmartReference<TextureResource>& t : set->getEntries())
            if (t && t->getTexture().valid(false)) {
                texture = t.get();
                break;
            }
    // The UDIM entry has not been checked yet at this point. If it exists but is not valid the
    // result is null, without falling back to another tile's texture.
    return texture && texture->getTexture().valid(false) ? texture : nullptr;
}

}  // namespace qorv
