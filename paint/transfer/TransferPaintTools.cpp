// The paint engine's two transfer tools, reached by type code through the engine's hook
// (the engine sits below this library and cannot name them), and what they keep on the
// device.

#include "paint/LayerPainter.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/SmudgeTool.h"
#include "paint/transfer/TransferPaintTool.h"
#include "image/texture/TextureResource.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderResource.h"

#include <cstdlib>

namespace qorv {

namespace {

TransferPaintTool* transferPaintToolOfType(uint32_t type)
{
    switch (type) {
    case TransferPaintTool::kCloneStampType:
        return &CloneStampTool::instance();
    case TransferPaintTool::kSmudgeType:
        return &SmudgeTool::instance();
    default:
        return nullptr;
    }
}

void releaseDabPassObjects(TransferPaintTool& tool)
{
    tool.deallocateSourceBuffers();
    tool.deallocateDestBuffers();
    tool.deleteChannelCompositeTextures();
    tool.mCompositeShaders.clear();
    tool.mStickerShaders.clear();
    tool.mMergeShaders.dropPermutations();
    if (SmudgeTool* smudge = dynamic_cast<SmudgeTool*>(&tool))
        smudge->mMergeShader.dropPermutations();
    tool.mCopyShaders.dropPermutations();
    if (CloneStampTool* clone = dynamic_cast<CloneStampTool*>(&tool))
        clone->releaseDeviceTextures();
}

bool sCloneKeepsDeviceObjects = false;

void releaseKeptDeviceObjects();

void hookDeviceRelease()
{
    static const bool hooked = [] {
        RenderDevice::addReleaseHook(&releaseKeptDeviceObjects);
        return true;
    }();
    (void)hooked;
}

// The clone stamp lives as long as the program; the smudge tool lives with the device
// (its objects go with it), but may be let go here first.
void releaseKeptDeviceObjects()
{
    TransferPaintTool::sBlackTransparentTex = SmartReference<TextureResource>();
    if (sCloneKeepsDeviceObjects)
        releaseDabPassObjects(CloneStampTool::instance());
    if (SmudgeTool* smudge = SmudgeTool::peek())
        releaseDabPassObjects(*smudge);
}

}  // namespace

SmartReference<TextureResource> TransferPaintTool::sBlackTransparentTex;

void TransferPaintTool::init()
{
    loadBlackTransparent();
    // The copy over the destination sticker is drawn for the tool's own destination.
    const char* dest = getDestGlobalDefine();
    if (!mCopyDestDefined && dest && *dest) {
        mCopyBaseBits |= mCopyShaders.addDefine(dest);
        mCopyDestDefined = true;
    }
}

void TransferPaintTool::loadBlackTransparent()
{
    if (sBlackTransparentTex || !RenderDevice::isBooted())
        return;
    hookDeviceRelease();
    SmartReference<Resource> loaded =
        TextureResource::create("data/texture/blackTransparent.tga", rux::TextureDesc(), 0, true);
    if (loaded && loaded->getType() == TextureResource::kType)
        sBlackTransparentTex = static_cast<TextureResource*>(loaded.get());
}

const rux::Texture* TransferPaintTool::selectionMask(const rux::Texture* tileSelection, bool selectedElsewhere)
{
    if (tileSelection && tileSelection->valid(false))
        return tileSelection;
    if (!selectedElsewhere)
        return nullptr;
    loadBlackTransparent();
    return sBlackTransparentTex && sBlackTransparentTex->getTexture().valid(false) ? &sBlackTransparentTex->getTexture()
                                                                                  : nullptr;
}

void TransferPaintTool::registerEngineTools()
{
    LayerPainter::TransferToolHook = &transferPaintToolOfType;
    LayerPainter::TransferInitHook = [](TransferPaintTool& tool) { tool.init(); };
    LayerPainter::TransferRunHook = [](uint32_t type, bool start) {
        if (TransferPaintTool* tool = transferPaintToolOfType(type))
            tool->startRunning(start);
    };
    // Each keeps the scale it measures by; a smudge tool that does not live has nothing
    // to let go.
    LayerPainter::TransferScenePrepHook = [] {
        CloneStampTool& clone = CloneStampTool::instance();
        clone.prep3DSceneObject(clone.sceneScale());
        if (SmudgeTool* smudge = SmudgeTool::peek())
            smudge->prep3DSceneObject(smudge->mSceneScale);
    };
    LayerPainter::TransferSpacingHook = [](uint32_t type, PaintStroke& stroke, float& spacing, float& multiplier) {
        if (TransferPaintTool* tool = liveToolOfType(type))
            tool->updateSpacing(&stroke, spacing, multiplier, MetaSplot());
    };
    LayerPainter::TransferPaintStrokeHook = [](uint32_t type, PaintStroke& stroke, const SubMeshes& subMeshes,
                                               const Tiles& tiles, bool multiTile) {
        TransferPaintTool* tool = liveToolOfType(type);
        return tool ? tool->paintStroke(stroke, subMeshes, tiles, multiTile) : true;
    };
    CloneStampTool::instance().init();
}

TransferPaintTool* TransferPaintTool::toolOfType(uint32_t type) { return transferPaintToolOfType(type); }

TransferPaintTool* TransferPaintTool::liveToolOfType(uint32_t type)
{
    return type == kSmudgeType ? SmudgeTool::peek() : toolOfType(type);
}

uint32_t TransferPaintTool::programTypeCode() const
{
    if (this == &CloneStampTool::instance())
        return kCloneStampType;
    if (this == SmudgeTool::peek())
        return kSmudgeType;
    return 0;
}

void TransferPaintTool::keepWithDevice(TransferPaintTool& tool)
{
    hookDeviceRelease();
    if (&tool == &CloneStampTool::instance() && !sCloneKeepsDeviceObjects) {
        sCloneKeepsDeviceObjects = true;
        // At exit they go before the device layer's statics, which the clone stamp (made
        // before the first dab) would outlive.
        std::atexit(&releaseKeptDeviceObjects);
    }
}

}  // namespace qorv
