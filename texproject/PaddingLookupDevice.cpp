// The device form of a single texture's padding look-up: the tile's UV triangles drawn
// into a triangle map as the G-buffer draws its own (layer/uvpad.* with GEO_PASS), then
// one full-target smear round a pass between two maps (SMEAR_PASS), the last writing the
// look-up; nothing is read back.
#include "texproject/PaddingLookupDevice.h"

#include "geometry/MeshBuffer.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/PaddingLimiter.h"

#include <functional>
#include <memory>

namespace qorv::PaddingLookup {

namespace {

using namespace rux::literals;

struct PaddingLookupDevicePrograms {
    // The geometry pass per tile mode: 0 (UV), 1 (texture sets), 2 (UDIM).
    SmartReference<ShaderResource> mUVGeoShader[3];
    SmartReference<ShaderResource> mUVPadShader;
    rux::RasterState noCull;
};

// Each program is finalized here as well as created, so a null result already means that the
// device form cannot run and the caller should turn to the CPU.
std::unique_ptr<PaddingLookupDevicePrograms> makePaddingLookupDevicePrograms()
{
    auto made = std::make_unique<PaddingLookupDevicePrograms>();
    const char* modes[3] = {"TILE_MODE_UV", "TILE_MODE_MTS", "TILE_MODE_UDIM"};
    for (uint32_t i = 0; i < 3; ++i) {
        ShaderResourceDesc desc;
        desc.defines.emplace_back("GEO_PASS");
        desc.defines.emplace_back(modes[i]);
        made->mUVGeoShader[i] =
            ShaderResource::create("data/shader/paint/layer/uvpad.vert", "data/shader/paint/layer/uvpad.frag", desc);
        if (!made->mUVGeoShader[i] || !made->mUVGeoShader[i]->finalize())
            return nullptr;
    }
    ShaderResourceDesc desc;
    desc.defines.emplace_back("SMEAR_PASS");
    made->mUVPadShader =
        ShaderResource::create("data/shader/paint/layer/uvpad.vert", "data/shader/paint/layer/uvpad.frag", desc);
    if (!made->mUVPadShader || !made->mUVPadShader->finalize())
        return nullptr;
    made->mUVPadShader->setDebugName("Padding LUT Smear");
    rux::RasterStateDesc raster;
    raster.fillMode = 1;
    // Mirrored UV islands have the opposite winding, and with culling on their triangles would be
    // missing from the map.
    raster.cullMode = 0;
    made->noCull.create(raster);
    return made;
}

// Draws into `target` (its first colour attachment) with `draw`, keeping the bound output.
bool paddingLookupPass(rux::Texture& target, const std::function<void()>& draw)
{
    rux::OutputDesc desc;
    desc.attachments[0].texture = &target;
    rux::Output output;
    if (!output.create(desc))
        return false;
    // The local output is destroyed on return, so the caller's output has to be bound again before
    // that.
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    draw();
    rux::Render::setOutput(previous);
    return true;
}

}  // namespace

// Each false return leaves `made` null, which lets computePaddingLUT fall back to the CPU without
// cleaning up. Sub-meshes that cover nothing are not detected here; computePaddingLUT tests the
// triangles beforehand.
bool computePaddingLUTOnDevice(uint32_t width, uint32_t height, uint32_t passes,
                               const std::vector<SubMeshSceneObject*>& subMeshes, const UDIMTile& tile,
                               int32_t tileMode, SmartReference<TextureResource>& made)
{
    made = SmartReference<TextureResource>();
    PaddingLookupDevicePrograms* programs =
        DeviceResident<PaddingLookupDevicePrograms>::get(makePaddingLookupDevicePrograms);
    const uint32_t limit = rux::Render::getContext().maxTextureDimension;
    if (!programs || passes == 0 || width == 0 || height == 0 || width > limit || height > limit)
        return false;
    rux::TextureDesc mapDesc;
    mapDesc.width = uint16_t(width);
    mapDesc.height = uint16_t(height);
    mapDesc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    mapDesc.renderTarget = true;
    mapDesc.sampler.minifyFilter = 0;
    mapDesc.sampler.magnifyFilter = 0;
    // Two maps are needed because a round cannot read the texture it is rendering into.
    rux::Texture maps[2];
    if (!maps[0].create(mapDesc) || !maps[1].create(mapDesc))
        return false;
    // Uses the limiter masks' description so that PaddingLimiter::apply can read the result as a
    // mask.
    made = TextureResource::create(PaddingLimiter::limiterMaskDesc(width, height), SmartReference<Image>(), 0, 0);
    if (!made)
        return false;
    made->setDebugName("Padding LUT");
    rux::Render::pushProfileGroup("Padding LUT");
    // From here to the matching pops there must be no early return, or the raster state and
    // profile group would stay pushed. Failures are carried in `ok` instead.
    rux::Render::pushRasterState(&programs->noCull);
    // The islands, each texel naming itself.
    bool ok = paddingLookupPass(maps[0], [&] {
        // Texels that no triangle covers keep these zeros, so the smear does not start from a
        // previous texture's contents.
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
        // A tile mode outside 0 to 2 falls back to the plain UV program, so -1 and 5 both use
        // entry 0 and never index past the array.
        rux::Render::setShader(&programs->mUVGeoShader[tileMode >= 0 && tileMode <= 2 ? tileMode : 0]->getShader());
        const int32_t tileUV[2] = {int32_t(tile.u), int32_t(tile.v)};
        rux::Render::setParam2i("uTile"_sp, tileUV);
        rux::Render::setParam1i("uTriangleBase"_sp, 1);
        for (SubMeshSceneObject* sub : subMeshes) {
            // Each step tolerates a null from the one before, so a null sub-mesh or one without a
            // parent or buffer is skipped and the others are still drawn.
            MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
            MeshBuffer* buffer = parent ? parent->getRenderable().meshBuffer.get() : nullptr;
            const uint32_t count = sub ? sub->getIndexRange().indexCount : 0;
            // A mesh whose streams cannot be pulled is left out (logged there).
            if (!buffer || count < 3 || !buffer->bindPulled())
                continue;
            // The shader pulls the vertices from the buffers bound by bindPulled, so no vertex
            // layout applies.
            rux::Render::setVertexLayout(nullptr);
            rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
            // Trailing indices that do not complete a triangle are dropped: 10 indices draw 9.
            rux::Render::draw(count - count % 3, sub->getIndexRange().firstIndex);
        }
        rux::Render::setShader(nullptr);
    });
    // The smear rounds, the last into the look-up.
    const int32_t size[2] = {int32_t(width), int32_t(height)};
    // With 3 passes, round 0 reads map 0 and writes map 1, round 1 reads map 1 and writes map 0,
    // and round 2 reads map 0 and writes the look-up. A single pass goes straight from map 0 to
    // the look-up. A failed round ends the loop, as later rounds would read an unwritten map.
    for (uint32_t round = 0; ok && round < passes; ++round) {
        const bool last = round + 1 == passes;
        rux::Texture& into = last ? made->getTexture() : maps[(round + 1) % 2];
        ok = paddingLookupPass(into, [&] {
            rux::Render::setShader(&programs->mUVPadShader->getShader());
            rux::Render::setParamTex("tPadMap"_sp, &maps[round % 2]);
            rux::Render::setParam2i("uPadSize"_sp, size);
            rux::Render::setParam1i("uPadRound"_sp, int32_t(round));
            // Set for the last round only, whose target has the look-up's two-channel format
            // instead of the maps' four floats.
            rux::Render::setParam1i("uPadOutput"_sp, last ? 1 : 0);
            rux::Render::setVertexLayout(nullptr);
            // Six vertices, enough for two triangles, are drawn without a layout, so no vertex
            // buffer is read.
            rux::Render::draw(6);
            rux::Render::setShader(nullptr);
        });
    }
    rux::Render::popRasterState();
    rux::Render::popProfileGroup();
    // The texture already exists at this point but may hold nothing useful, so it is released and
    // the caller never sees a half-made look-up.
    if (!ok)
        made = SmartReference<TextureResource>();
    return ok;
}

}  // namespace qorv::PaddingLookup
