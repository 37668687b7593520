#include "paint/LayerPainter.h"

#include "core/Log.h"
#include "rux/src/RenderDevice.h"
#include "scene/Editor.h"

#include <string>

namespace qorv {

void (*LayerPainter::TransferInitHook)(TransferPaintTool& tool) = nullptr;

namespace {

// A texture the engine binds where a pass has none of its own; a file that cannot be
// read leaves a 1 x 1 BGRA fallback in its place.
SmartReference<TextureResource> loadEngineTexture(const char* path)
{
    rux::TextureDesc fallback;
    fallback.width = fallback.height = 1;
    fallback.mipLevels = 1;
    fallback.format = rux::PIXEL_FORMAT_BGRA8;
    SmartReference<Resource> loaded = TextureResource::create(path, fallback, 0, true);
    if (!loaded || loaded->getType() != TextureResource::kType)
        return SmartReference<TextureResource>();
    return SmartReference<TextureResource>(static_cast<TextureResource*>(loaded.get()));
}

}  // namespace

void LayerPainter::init()
{
    if (gInited)
        return;
    mSparseRef = 0;
    // Without a device the textures are left to a later start-up of another engine: this
    // one runs on the CPU.
    if (RenderDevice::isBooted()) {
        mFlatNormalTex = loadEngineTexture("data/texture/flatnormal.dds");
        mWhiteTex = loadEngineTexture("data/texture/white.tga");
        mBlackTex = loadEngineTexture("data/texture/black.tga");
    }
    mDeadFrames = 0;
    // The square is read into a scene of its own, which no editor shows.
    mSquareScene = SmartReference<Scene>(new Scene());
    if (Editor::ReadModelHook) {
        std::string reason;
        mSquareMesh = Editor::ReadModelHook(*mSquareScene, "data/mesh/square8x.obj", "square8x", &reason);
        if (!mSquareMesh)
            Log::warning("Paint engine: the square mesh cannot be read: %s", reason.c_str());
    }
    gInited = true;
    mCloneStampTool = getCloneStampTool();
    mSmudgeTool = getSmudgeTool();
    for (TransferPaintTool* tool : {mCloneStampTool, mSmudgeTool})
        if (tool && TransferInitHook)
            TransferInitHook(*tool);
}

}  // namespace qorv
