/*
 * Draws a small preview of one output map by combining the textures of its channels in a shader.
 * For each draw the asset is first reduced to a packing, meaning four slot textures and the flags
 * that tell the shader how to combine them, and then a single rectangle is drawn straight through
 * the renderer. The shader and a white texture for empty slots are shared by all previews, created
 * on the first draw that needs them and dropped through a device release hook. Nothing is drawn
 * without a selected project.
 */
#include "texproject/ui/PainterExportPreview.h"

#include "gui/GUIDraw.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "texproject/LayerProject.h"

#include <algorithm>

namespace qorv {

namespace {

constexpr float kExportPreviewSide = 81.0f;
constexpr float kExportPreviewMargin = 1.0f;

// Made on first draw, kept until the device goes.
SmartReference<ShaderResource> sExportPreviewShader;
SmartReference<TextureResource> sExportPreviewWhite;

// The shader pointer guards the whole setup, so the white texture and the release hook come with
// it. If the shader cannot be created the pointer stays null and the next draw tries again.
bool exportPreviewReady()
{
    if (!sExportPreviewShader) {
        sExportPreviewShader = ShaderResource::create("data/shader/paint/assetpreview.vert",
                                                      "data/shader/paint/assetpreview.frag", ShaderResourceDesc());
        if (!sExportPreviewShader)
            return false;
        sExportPreviewShader->setDebugName("Export Preview");
        rux::TextureDesc desc;
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        SmartReference<Image> white(Image::create(ImageDesc(1, 1, rux::PIXEL_FORMAT_RGBA8), "Export preview"));
        if (white)
            std::fill(white->getData(), white->getData() + white->getDataSize(), uint8_t(255));
        sExportPreviewWhite = TextureResource::create(desc, white, 0, 1001);
        RenderDevice::addReleaseHook(&PainterExportPreview::releaseResources);
    }
    // Asked on every draw, not only after creation; while the shader is not ready the preview is
    // skipped.
    return sExportPreviewWhite && sExportPreviewShader->finalize();
}

// Tells the shader which slots hold a one-component texture. A null texture counts as RGBA8,
// matching the white texture bound in its place.
bool exportPreviewNarrow(const TextureResource* texture)
{
    const uint8_t f = texture ? texture->getDesc().format : uint8_t(rux::PIXEL_FORMAT_RGBA8);
    return f == rux::PIXEL_FORMAT_R8 || f == rux::PIXEL_FORMAT_R16 || f == rux::PIXEL_FORMAT_R_FLOAT16 ||
           f == rux::PIXEL_FORMAT_R_FLOAT32 || f == rux::PIXEL_FORMAT_BC4;
}

}  // namespace

PainterExportPreview::Packing PainterExportPreview::packing(const PaintExport::Asset& asset,
                                                            const std::function<TextureResource*(uint32_t)>& texture)
{
    Packing p;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const uint32_t channel = asset.getChannelByRGBA(slot);
        // Channel numbers from 24 up mark an empty slot and are not passed to the lookup. An empty
        // lookup function also leaves the slot null.
        p.slots[slot] = channel < 24 && texture ? texture(channel) : nullptr;
    }
    const uint32_t type = asset.type;
    p.singleSource = type == PaintExport::kAssetRGBA || type == PaintExport::kAssetGrayscale ||
                     type > PaintExport::kAssetGrayscale;
    p.perSlot = !p.singleSource;
    // Needs both a type with a separate alpha and a texture in the fourth slot: RGB plus alpha
    // with nothing assigned there counts as having none.
    p.alpha = (type == PaintExport::kAssetRGBPlusA || type == PaintExport::kAssetRPlusGPlusBPlusA) && p.slots[3];
    return p;
}

PainterExportPreview::PainterExportPreview() = default;

PainterExportPreview::~PainterExportPreview() = default;

void PainterExportPreview::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    // 81 plus a margin of 1 on both sides gives 83, the side of the well around it.
    width = height = kExportPreviewSide + 2.0f * kExportPreviewMargin;
    stretchX = stretchY = false;
}

void PainterExportPreview::releaseResources()
{
    // Clearing the shader also makes the next draw run the setup again.
    sExportPreviewShader = nullptr;
    sExportPreviewWhite = nullptr;
}

void PainterExportPreview::drawSelf() const
{
    // The checks go from cheap to costly, and the renderer must be initialized before the last one
    // creates device resources.
    LayerProject* project = LayerProject::selected;
    if (getHidden() || !project || !rux::Render::getInitialized() || !exportPreviewReady())
        return;
    const rux::Rect view = rux::Render::getViewRect();
    const float ratio = GUIDraw::getPixelRatio();
    if (view.width == 0 || view.height == 0 || ratio <= 0.0f)
        return;
    const Packing p = packing(mAsset, [project](uint32_t channel) -> TextureResource* {
        const TextureResourceSet* set = project->getChannelSet(int32_t(channel));
        return set ? set->firstValidOrDefault(nullptr) : nullptr;
    });
    // Inside the margin, and at least a pixel across however narrow the control.
    const GUIRect r = getWorldBounds();
    // The view is in pixels and the bounds are in interface units, so the view is divided by the
    // pixel ratio first. A view 1600 wide at ratio 2 is 800 units, and a control at x 99 starts at
    // (99 + 1) / 800 = 0.125.
    const float viewW = float(view.width) / ratio, viewH = float(view.height) / ratio;
    const float w = std::max(r.getWidth() - 2.0f * kExportPreviewMargin, 1.0f / ratio);
    const float h = std::max(r.getHeight() - 2.0f * kExportPreviewMargin, 1.0f / ratio);
    const float rect[4] = {(r.getX0() + kExportPreviewMargin) / viewW, (r.getY0() + kExportPreviewMargin) / viewH,
                           w / viewW, h / viewH};
    const int32_t narrow[4] = {exportPreviewNarrow(p.slots[0]), exportPreviewNarrow(p.slots[1]),
                               exportPreviewNarrow(p.slots[2]), exportPreviewNarrow(p.slots[3])};

    // Put back after the draw, so that the surrounding interface drawing continues with its own
    // shader.
    rux::Shader* previous = rux::Render::getShader();
    rux::Render::setShader(&sExportPreviewShader->getShader());
    rux::Render::setParam4f(RUX_PARAM("uRect"), rect);
    static constexpr uint64_t kSlotNames[4] = {RUX_PARAM("tRed"), RUX_PARAM("tGreen"), RUX_PARAM("tBlue"),
                                               RUX_PARAM("tAlpha")};
    for (uint32_t slot = 0; slot < 4; ++slot)
        rux::Render::setParamTex(kSlotNames[slot],
                                 &(p.slots[slot] ? p.slots[slot] : sExportPreviewWhite.get())->getTexture());
    rux::Render::setParam4i(RUX_PARAM("uSlotNarrow"), narrow);
    rux::Render::setParam1i(RUX_PARAM("uSingleSource"), p.singleSource ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uPerSlot"), p.perSlot ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uHasAlpha"), p.alpha ? 1 : 0);
    // There is no vertex data: the six vertices form two triangles whose corners the vertex shader
    // has to derive from the vertex index and uRect.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6);
    rux::Render::setShader(previous);
}

}  // namespace qorv
