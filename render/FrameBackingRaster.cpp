/*
 * Rebuilds the raster renderer's targets and the outputs that attach them when the size, the main
 * colour format or an option changes, or after a failed attempt. The base class handles main
 * colour and depth first, and its answer, together with what already exists, decides whether the
 * rest is rebuilt. Outputs are destroyed before the textures they attach are remade or freed, then
 * created again over the new ones. Each creation result is folded into one flag, which ends up in
 * the incomplete member.
 */
#include "render/FrameBackingRaster.h"

#include "rux/src/Render.h"

namespace qorv {

namespace {

bool createTarget(rux::Texture& t, unsigned w, unsigned h, uint8_t format, bool pointSampling, const char* name)
{
    const bool made = t.create(FrameBacking::targetDesc(w, h, format, pointSampling));
    t.setDebugName(name);
    return made;
}

rux::RenderBufferDesc rasterDepthDesc(unsigned w, unsigned h)
{
    rux::RenderBufferDesc d;
    d.width = uint16_t(w);
    d.height = uint16_t(h);
    d.samples = 1;
    d.format = rux::PIXEL_FORMAT_DEPTH24_STENCIL8;
    return d;
}

// An output over colour slots in order (null: empty slot) and an optional depth buffer.
bool createOutput(rux::Output& o, std::initializer_list<rux::Texture*> colors, rux::RenderBuffer* depth)
{
    rux::OutputDesc d;
    int slot = 0;
    for (rux::Texture* t : colors) {
        // A texture that was freed, or that failed to create, leaves its slot empty, but the slot
        // number still advances. Later targets therefore keep the slot their pass writes to: with
        // slots 3 and 4 empty, 0 to 2 stay as they are.
        if (t && t->valid(false))
            d.attachments[slot].texture = t;
        ++slot;
    }
    // Slot 8 is the depth attachment, so the colour list has to stay at eight entries or fewer.
    if (depth)
        d.attachments[8].renderBuffer = depth;
    return o.create(d);
}

}  // namespace

bool FrameBackingRaster::resize(unsigned width, unsigned height, const Options& o)
{
    // The compact format is judged separately for each use: rendering alone is enough for normals
    // and indirect colour, while the scratch colour also needs mip generation.
    const rux::FormatSupport& compact = rux::Render::getContext().formats[rux::PIXEL_FORMAT_R11G11B10_FLOAT];
    const bool compactRenders = compact.texture && compact.renderTarget;
    const bool compactMips = compactRenders && compact.mipGeneration;

    // The existing targets serve as the record of the last options, so no copy of Options is
    // stored. One member stands for each group, which works only while the members of a group are
    // made and freed together: reflectivity-gloss answers for albedo too.
    const bool hadMaterial = prepassReflectivityGloss.valid(false);
    const bool hadDepthCopy = prepassDepthCopy.valid(false);
    const bool hadIndirect = indirectOutput.valid(false);
    const bool hadDiffuse = diffuseBounceOutput.valid(false);
    const bool hadReflection = reflectionGatherOutput.valid(false);
    const bool hadScatter = scatterPrepassOutput.valid(false);

    // No support check is needed here, as the base resize falls back to RGBA16F when the device
    // cannot render to the requested format.
    rux::TextureDesc main = FrameBacking::targetDesc(width, height,
                                       o.compactColor ? rux::PIXEL_FORMAT_R11G11B10_FLOAT : rux::PIXEL_FORMAT_RGBA_FLOAT16,
                                       false);
    // Runs before the early return because it is what notices a new size or a changed main colour
    // format; compactColor is not compared below. Depth is always requested, since the prepass and
    // scatter outputs attach mainDepth.
    const bool baseChanged = FrameBacking::resize(width, height, main, true);
    if (!baseChanged && !incomplete && hadMaterial == !o.noMaterialTargets && hadDepthCopy == bool(o.depthCopy) &&
        hadIndirect == bool(o.indirectTargets) && hadDiffuse == bool(o.diffuseTarget) &&
        hadReflection == bool(o.reflectionTargets) && hadScatter == bool(o.scatterTargets))
        return false;

    // The refraction background: mips generated every frame, so the compact format only
    // where the device can blit into it.
    rux::TextureDesc scratch = FrameBacking::targetDesc(width, height,
                                          compactMips ? rux::PIXEL_FORMAT_R11G11B10_FLOAT : rux::PIXEL_FORMAT_RGBA_FLOAT16,
                                          false);
    // Full chain down to one pixel: 128 x 64 gives 8 levels.
    scratch.determineMipLevelsFromSize();
    scratch.allowMipGeneration = true;
    const rux::RenderBufferDesc scratchDepthDesc = rasterDepthDesc(width, height);
    // Outputs over the old scratch and G-buffer targets go before the targets change.
    prepassOutput.destroy();
    refractionPrepassOutput.destroy();
    allocateScratchBuffer(&scratch, &scratchDepthDesc);
    bool ok = mainOutput.valid(false) && depthOutput.valid(false) && scratchOutput.valid(false) &&
              scratchColor.valid(false) && scratchDepth.valid(false);

    // R11G11B10F has neither a sign nor an alpha channel, so what is written to the vertex normal
    // and indirect colour targets must not depend on either. The main prepass normal stays
    // RGBA16F.
    const uint8_t normalFormat = compactRenders ? rux::PIXEL_FORMAT_R11G11B10_FLOAT : rux::PIXEL_FORMAT_RGBA_FLOAT16;
    // The &= operator does not short-circuit, so a failure here does not stop the later targets
    // from being attempted.
    ok &= createTarget(prepassDepth, width, height, rux::PIXEL_FORMAT_R_FLOAT32, true, "Frame backing prepass depth");
    if (o.depthCopy)
        ok &= createTarget(prepassDepthCopy, width, height, rux::PIXEL_FORMAT_R_FLOAT32, true,
                           "Frame backing prepass depth copy");
    else
        prepassDepthCopy.destroy();
    ok &= createTarget(prepassNormal, width, height, rux::PIXEL_FORMAT_RGBA_FLOAT16, true,
                       "Frame backing prepass normal");
    ok &= createTarget(prepassVertexNormal, width, height, normalFormat, true, "Frame backing prepass vertex normal");
    if (!o.noMaterialTargets) {
        ok &= createTarget(prepassReflectivityGloss, width, height, rux::PIXEL_FORMAT_BGRA8, false,
                           "Frame backing prepass reflectivity-gloss");
        ok &= createTarget(prepassAlbedo, width, height, rux::PIXEL_FORMAT_BGRA8, false,
                           "Frame backing prepass albedo");
    } else {
        prepassReflectivityGloss.destroy();
        prepassAlbedo.destroy();
    }
    // The order is the prepass's slot layout. The material textures stay listed even when freed,
    // because createOutput skips invalid ones and so leaves slots 3 and 4 empty.
    const std::initializer_list<rux::Texture*> prepassSlots = {&prepassNormal, &prepassDepth, &prepassVertexNormal,
                                                               &prepassReflectivityGloss, &prepassAlbedo};
    ok &= createOutput(prepassOutput, prepassSlots, &mainDepth);
    // Shares the colour targets with the main prepass and differs only in depth, so drawing to one
    // output overwrites the G-buffer of the other.
    ok &= createOutput(refractionPrepassOutput, prepassSlots, &scratchDepth);

    // The composite output attaches mainColor, which the base resize may just have replaced, so it
    // is rebuilt even when the indirect option itself did not change.
    indirectCompositeOutput.destroy();
    indirectOutput.destroy();
    if (o.indirectTargets) {
        ok &= createTarget(indirectColor, width, height, normalFormat, false, "Frame backing indirect color");
        indirectDepth.create(rasterDepthDesc(width, height));
        ok &= createTarget(indirectMask, width, height, rux::PIXEL_FORMAT_RG8, false, "Frame backing indirect mask");
        ok &= createOutput(indirectOutput, {&indirectColor, &indirectMask}, &indirectDepth);
        ok &= createOutput(indirectCompositeOutput, {&mainColor, &indirectColor}, nullptr);
    } else {
        indirectColor.destroy();
        indirectMask.destroy();
        indirectDepth.destroy();
    }

    // Destroyed whatever the options say: those still wanted are created again below, and the
    // others stay invalid, which the next call reads as switched off.
    diffuseBounceOutput.destroy();
    reflectionTraceOutput.destroy();
    reflectionGatherOutput.destroy();
    scatterPrepassOutput.destroy();
    scatterBlurOutput[0].destroy();
    scatterBlurOutput[1].destroy();
    // One texture serves three effects, so each result has to be consumed before the next effect
    // writes. It is freed only when none of the three is requested.
    if (o.diffuseTarget || o.reflectionTargets || o.scatterTargets)
        ok &= createTarget(sharedBuffer, width, height, rux::PIXEL_FORMAT_RGBA_FLOAT16, false,
                           "Frame backing shared screen-space buffer");
    else
        sharedBuffer.destroy();

    if (o.diffuseTarget) {
        ok &= createOutput(diffuseBounceOutput, {&sharedBuffer}, nullptr);
        // Non-null means the option is on, not that creation succeeded; incomplete tells that.
        diffuseBounceResult = &sharedBuffer;
    } else {
        diffuseBounceResult = nullptr;
    }

    if (o.reflectionTargets) {
        ok &= createTarget(reflectionTraceCoords, width, height, rux::PIXEL_FORMAT_RG16, true,
                           "Frame backing reflection trace coords");
        ok &= createTarget(reflectionTraceMask, width, height, rux::PIXEL_FORMAT_R8, false,
                           "Frame backing reflection trace mask");
        ok &= createOutput(reflectionTraceOutput, {&reflectionTraceCoords, &reflectionTraceMask}, nullptr);
        ok &= createOutput(reflectionGatherOutput, {&sharedBuffer}, nullptr);
        reflectionGatherResult = &sharedBuffer;
    } else {
        reflectionTraceCoords.destroy();
        reflectionTraceMask.destroy();
        reflectionGatherResult = nullptr;
    }

    if (o.scatterTargets) {
        ok &= createTarget(scatterColor, width, height, rux::PIXEL_FORMAT_BGRA8, false, "Frame backing scatter color");
        ok &= createTarget(scatterDir, width, height, rux::PIXEL_FORMAT_BGRA8, false, "Frame backing scatter dir");
        scatterInput = &sharedBuffer;
        ok &= createOutput(scatterPrepassOutput, {&sharedBuffer, &scatterColor, &scatterDir}, &mainDepth);
        ok &= createTarget(scatterTemp, width, height, rux::PIXEL_FORMAT_RGBA_FLOAT16, false,
                           "Frame backing scatter temp");
        // The two blur passes alternate so that neither reads the texture it writes: pass 0 goes
        // from sharedBuffer to scatterTemp, pass 1 back again. The final result therefore replaces
        // the scatter input in sharedBuffer.
        scatterBlurInput[0] = &sharedBuffer;
        scatterBlurResult[0] = &scatterTemp;
        scatterBlurInput[1] = &scatterTemp;
        scatterBlurResult[1] = &sharedBuffer;
        ok &= createOutput(scatterBlurOutput[0], {&scatterTemp}, nullptr);
        ok &= createOutput(scatterBlurOutput[1], {&sharedBuffer}, nullptr);
    } else {
        scatterColor.destroy();
        scatterDir.destroy();
        scatterTemp.destroy();
        scatterInput = nullptr;
        scatterBlurInput[0] = scatterBlurInput[1] = nullptr;
        scatterBlurResult[0] = scatterBlurResult[1] = nullptr;
    }
    // True is returned even after a failure, so callers must check this flag too. While it is set,
    // a call with the same size and options does not return early.
    incomplete = !ok;
    return true;
}

}  // namespace qorv
