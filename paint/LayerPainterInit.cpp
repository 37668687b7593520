#include "paint/LayerPainter.h"

#include "core/Log.h"
#include "rux/src/RenderDevice.h"
#include "scene/Editor.h"

#include <string>

namespace qorv {

void (*LayerPainter::TransferInitHook)(TransferPaintTool& tool) = nullptr;

namespace {

// A texture the engine binds where a pass has none of its own; a file that cannot be
// read leaves a 1 x 1 BGRA texture of the colour it holds in its place.
SmartReference<TextureResource> loadEngineTexture(const char* path, const uint8_t (&bgra)[4])
{
    rux::TextureDesc fallback;
    fallback.width = fallback.height = 1;
    fallback.mipLevels = 1;
    fallback.format = rux::PIXEL_FORMAT_BGRA8;
    SmartReference<Resource> loaded = TextureResource::create(path, fallback, 0, false);
    if (loaded && loaded->getType() == TextureResource::kType)
        return SmartReference<TextureResource>(static_cast<TextureResource*>(loaded.get()));
    rux::TextureData data;
    data.mips[0] = bgra;
    data.rowPitch[0] = data.slicePitch[0] = 4;
    const rux::TextureData levels[1] = {data};
    return TextureResource::createFromData(fallback, Slice<const rux::TextureData>(levels, 1), 0, 1001);
}

}  // namespace

void LayerPainter::loadDeviceTextures()
{
    // Without a device they wait for the next start-up call: the engine runs on the CPU.
    // A device release lets them go (releaseDeviceObjects) and the next call loads them
    // again.
    if (!RenderDevice::isBooted() || mFlatNormalTex)
        return;
    static const uint8_t kFlatNormal[4] = {255, 128, 128, 255}, kWhite[4] = {255, 255, 255, 255},
                         kBlack[4] = {0, 0, 0, 255};
    mFlatNormalTex = loadEngineTexture("data/texture/flatnormal.dds", kFlatNormal);
    mWhiteTex = loadEngineTexture("data/texture/white.tga", kWhite);
    mBlackTex = loadEngineTexture("data/texture/black.tga", kBlack);
}

void LayerPainter::init()
{
    loadDeviceTextures();
    // The square is read into a scene of its own, which no editor shows; a device release
    // drops it with its mesh buffers, and the next call reads it again.
    if (!mSquareScene) {
        mSquareScene = SmartReference<Scene>(new Scene());
        if (Editor::ReadModelHook) {
            std::string reason;
            mSquareMesh = Editor::ReadModelHook(*mSquareScene, "data/mesh/square8x.obj", "square8x", &reason);
            if (!mSquareMesh)
                Log::warning("Paint engine: the square mesh cannot be read: %s", reason.c_str());
        }
    }
    if (gInited)
        return;
    mSparseRef = 0;
    mDeadFrames = 0;
    gInited = true;
    mCloneStampTool = getCloneStampTool();
    mSmudgeTool = getSmudgeTool();
    for (TransferPaintTool* tool : {mCloneStampTool, mSmudgeTool})
        if (tool && TransferInitHook)
            TransferInitHook(*tool);
}

}  // namespace qorv
