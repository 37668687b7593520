// What the painter surface draws: the shown channel's textures tile by tile with their
// borders and names, the UV wireframe, the pixel selection's outline and the paint
// statistics.
#include "texproject/LayerPainterSurface.h"

#include "core/StringFormat.h"
#include "geometry/MeshBuffer.h"
#include "gui/Font.h"
#include "gui/GUIDraw.h"
#include "gui/GUIRect.h"
#include "image/BufferDesc.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PaintingTile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace qorv {

namespace {

// Data shown as it is stored goes through the fills that take the values as encoded,
// so the encoding on the way to the screen gives them back unchanged.
GUIDraw::FillMode fillModeFor(uint32_t components, bool linear)
{
    if (components == 2)
        return GUIDraw::FillGrayAlpha;
    if (components == 1)
        return linear ? GUIDraw::FillSRGBGray : GUIDraw::FillGray;
    return linear ? GUIDraw::FillSRGB : GUIDraw::FillStandard;
}

}  // namespace

const TextureResourceSet* LayerPainterSurface::getDisplayTextures() const
{
    if (!LayerProject::selected) {
        mDisplaySet = nullptr;
        mDisplayKey = LayerUtil::kEmptyKey;
        return nullptr;
    }
    // Bringing the textures up to date may composite: outside the GUI's drawing scene.
    GUIDraw::endScene();
    LayerUtil::updateDisplayTexture(mDisplaySet, mDisplayKey, getDisplayChannel(), mShowComposite, nullptr);
    GUIDraw::beginScene(true);
    return mDisplaySet.get();
}

void LayerPainterSurface::drawSelf() const
{
    const GUIRect& b = getBounds();
    GUIRect backdrop(b.getX0(), b.getY0(), b.getX1(), b.getY1());
    backdrop.setColor(0.16f, 0.16f, 0.16f, 1.0f);
    GUIDraw::begin(nullptr);
    GUIDraw::rect(backdrop);
    GUIDraw::end();
    const LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    const TextureResourceSet* set = getDisplayTextures();
    const bool linear = getDisplayLinearGamma();
    for (const PaintingTile& tile : project->getPaintingTiles()) {
        const UDIMTile place = tile.getUITile();
        float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
        UVToLocal(float(place.u), float(place.v), x0, y0);
        UVToLocal(float(place.u + 1), float(place.v + 1), x1, y1);
        const GUIRect whole(b.getX0() + x0, b.getY0() + y0, b.getX0() + x1, b.getY0() + y1);
        const TextureResource* texture = set ? set->at(tile.tile) : nullptr;
        if (texture && texture->getTexture().valid(false)) {
            GUITexture picture;
            picture.texture = &texture->getTexture();
            picture.width = texture->getDesc().width;
            picture.height = texture->getDesc().height;
            // Texture rows go up the canvas as v does; a zoomed-in tile is cut at the
            // surface's edges (the texture coordinates follow the cut); one-channel maps
            // show grey, two-channel ones grey with alpha; what is transparent shows the
            // backdrop.
            GUIRect shown = whole;
            shown.setTexCoord(0.0f, 0.0f, 1.0f, 1.0f);
            shown.clipToParent(b);
            GUIDraw::setBlend(GUIDraw::BlendStraight);
            GUIDraw::begin(&picture, fillModeFor(ChannelFormat(texture->getDesc()).components, linear));
            GUIDraw::rect(shown);
            GUIDraw::end();
            GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
        }
        if (mView.tileBorder) {
            GUIDraw::begin(nullptr);
            GUIDraw::outlineRect(whole, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
            GUIDraw::end();
        }
        // UDIM tiles by number, the material sets by their material's name.
        std::string label;
        if (project->options.tmode == LayerProject::kTileModeUDIM)
            label = std::to_string(tile.tile.toUDIMIndex());
        else if (project->options.tmode == LayerProject::kTileModeMultipleSets)
            label = tile.matname;
        if (mView.tileText && !label.empty()) {
            GUIRect strip = whole;
            strip.setHeight(36.0f);
            strip.shift(-2.0f, -9.0f);
            GUIDraw::drawText(label.c_str(), strip.getX0(), std::floor(strip.getCenterY() - 5.0f) + 1.0f);
        }
    }
    drawWireframe();
    drawSelectionOutline();
    drawPaintStatistics();
}

std::string LayerPainterSurface::paintStatisticsText(const PaintStatistics& figures)
{
    // Room for four floats at their widest.
    char text[256];
    StringFormat::format(text, sizeof text, "Splot Rate:  %.0f\nStroke: %.0fms\nPreComp:  %.0fms\nComp: %.0fms",
                         double(figures.splotsPerSecond), double(figures.strokeSeconds) * 1000.0,
                         double(figures.precompositeSeconds) * 1000.0, double(figures.compositeSeconds) * 1000.0);
    return text;
}

void LayerPainterSurface::drawPaintStatistics() const
{
    PaintStatistics figures;
    if (!paintStatistics || !paintStatistics(figures))
        return;
    Font font = getFont();
    font.setColor(1.0f, 1.0f, 1.0f, 1.0f);
    font.setSize(14.0f);
    const float s = font.getSize(), line = font.getLineSpacing();
    const float w = font.getStringWidth("Splot Rate:  99999");
    // The first line three lines up from the corner, the others below it down to the
    // corner (lines are a little more than a font size apart).
    const float x = getBounds().getX0(), y = getBounds().getY0() + 3.0f * line;
    GUIRect box(x - 2.0f, y - 3.0f * line - 2.0f, x + w + 2.0f, y + s + 2.0f);
    box.setColor(0.0f, 0.0f, 0.0f, 0.6f);
    GUIDraw::begin(nullptr);
    GUIDraw::rect(box);
    GUIDraw::end();
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
    font.print(paintStatisticsText(figures).c_str());
    rux::Mat::pop();
}

void LayerPainterSurface::drawSelectionOutline() const
{
    const LayerProject* project = LayerProject::selected;
    if (!project || !project->hasPixelSelection() || !rux::Render::getInitialized() || !GUIDraw::isInitialized())
        return;
    if (!mOutlineShader) {
        ShaderResourceDesc single;
        single.defines.emplace_back("SINGLE_PASS");
        mOutlineShader = ShaderResource::create("data/shader/paint/ui/selectionoutline.vert",
                                                "data/shader/paint/ui/selectionoutline.frag", single);
        rux::BlendStateDesc over;
        over.blendEnable = 1;
        over.srcColor = rux::BLEND_SRC_ALPHA;
        over.dstColor = rux::BLEND_ONE_MINUS_SRC_ALPHA;
        over.srcAlpha = rux::BLEND_ONE;
        over.dstAlpha = rux::BLEND_ONE_MINUS_SRC_ALPHA;
        rux::RasterStateDesc solid;
        solid.cullMode = 0;
        mOutlineBlend = std::make_unique<rux::BlendState>();
        mOutlineRaster = std::make_unique<rux::RasterState>();
        if (!mOutlineBlend->create(over) || !mOutlineRaster->create(solid))
            mOutlineShader = nullptr;
    }
    if (!mOutlineShader || !mOutlineShader->finalize())
        return;
    // Drawn in the surface's own pixels, as the wireframe.
    const float ratio = GUIDraw::getPixelRatio();
    float wx = 0.0f, wy = 0.0f;
    makeWorldSpace(wx, wy);
    const rux::Rect previousView = rux::Render::getViewRect(), previousScissor = rux::Render::getScissorRect();
    const uint32_t x0 = uint32_t(std::max(0.0f, wx * ratio)), y0 = uint32_t(std::max(0.0f, wy * ratio));
    if (x0 >= previousView.x + previousView.width || y0 >= previousView.y + previousView.height)
        return;
    const uint32_t w = std::min(uint32_t(getBounds().getWidth() * ratio), previousView.x + previousView.width - x0);
    const uint32_t h = std::min(uint32_t(getBounds().getHeight() * ratio), previousView.y + previousView.height - y0);
    const rux::Rect canvas{x0, y0, w, h};
    const float cw = std::max(getBounds().getWidth(), 1.0f), ch = std::max(getBounds().getHeight(), 1.0f);
    rux::Render::setViewRect(canvas);
    rux::Render::setScissorRect(canvas);
    rux::Render::pushBlendState(mOutlineBlend.get());
    rux::Render::pushRasterState(mOutlineRaster.get());
    rux::Render::setShader(&mOutlineShader->getShader());
    // The dashes move with the clock (seconds modulo 1).
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    rux::Render::setParam1f(RUX_PARAM("uPhase"), float(seconds - std::floor(seconds)));
    rux::Render::setParam1f(RUX_PARAM("uEdgeThreshold"), 0.01f);
    rux::Render::setParam1f(RUX_PARAM("uMaskOpacity"), std::clamp(selectionMaskOpacity, 0.0f, 1.0f));
    // Mask rows go up the canvas as the tile textures' rows do.
    rux::Render::setParam1f(RUX_PARAM("uFlip"), -1.0f);
    const float scaleBias[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    rux::Render::setParam4f(RUX_PARAM("uScaleBias"), scaleBias);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    for (const PaintingTile& tile : project->getPaintingTiles()) {
        const TextureResource* mask = project->getPixelSelection(tile.tile);
        if (!mask || !mask->getTexture().valid(false))
            continue;
        const UDIMTile place = tile.getUITile();
        float tx0 = 0.0f, ty0 = 0.0f, tx1 = 0.0f, ty1 = 0.0f;
        UVToLocal(float(place.u), float(place.v), tx0, ty0);
        UVToLocal(float(place.u + 1), float(place.v + 1), tx1, ty1);
        // The quad's -1..1 onto the tile's rectangle in the surface's clip space.
        const float scale[16] = {(tx1 - tx0) / cw, 0, 0, 0, 0, (ty1 - ty0) / ch, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const float offset[2] = {(tx0 + tx1) / cw - 1.0f, (ty0 + ty1) / ch - 1.0f};
        rux::Render::setParam44f(RUX_PARAM("uMatrix"), scale);
        rux::Render::setParam2f(RUX_PARAM("uOffset"), offset);
        rux::Render::setParamTex(RUX_PARAM("tMask"), &mask->getTexture());
        rux::Render::draw(6, 0);
    }
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::setShader(nullptr);
    rux::Render::setViewRect(previousView);
    rux::Render::setScissorRect(previousScissor);
}

void LayerPainterSurface::drawWireframe() const
{
    const LayerProject* project = LayerProject::selected;
    if (!mView.wireframe || !meshList || !project || !rux::Render::getInitialized() || !GUIDraw::isInitialized())
        return;
    const std::vector<SubMeshSceneObject*> meshes = meshList();
    if (meshes.empty())
        return;
    // The lines are drawn in the surface's own pixels: the view covers the surface.
    const float ratio = GUIDraw::getPixelRatio();
    float wx = 0.0f, wy = 0.0f;
    makeWorldSpace(wx, wy);
    const rux::Rect view = rux::Render::getViewRect();
    const uint32_t x0 = uint32_t(std::max(0.0f, wx * ratio)), y0 = uint32_t(std::max(0.0f, wy * ratio));
    if (x0 >= view.x + view.width || y0 >= view.y + view.height)
        return;
    const uint32_t w = std::min(uint32_t(getBounds().getWidth() * ratio), view.x + view.width - x0);
    const uint32_t h = std::min(uint32_t(getBounds().getHeight() * ratio), view.y + view.height - y0);
    const CanvasRect r = getCanvasRect();
    const float cw = std::max(getBounds().getWidth(), 1.0f), ch = std::max(getBounds().getHeight(), 1.0f);
    const float su = r.maxU - r.minU, sv = r.maxV - r.minV;
    if (su <= 0.0f || sv <= 0.0f)
        return;
    const float colour[4] = {mView.wireframeR, mView.wireframeG, mView.wireframeB, mView.wireframeStrength};
    std::vector<UVWireframe::Piece> pieces;
    for (SubMeshSceneObject* sub : meshes) {
        const MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
        if (!parent)
            continue;
        // A material set's meshes lie over 0..1: they move onto their set's cell.
        float cellU = 0.0f, cellV = 0.0f;
        if (project->options.tmode == LayerProject::kTileModeMultipleSets && sub->getMaterial())
            for (const PaintingTile& tile : project->getPaintingTiles())
                if (tile.matname == sub->getMaterial()->name) {
                    cellU = float(tile.getUITile().u);
                    cellV = float(tile.getUITile().v);
                    break;
                }
        // u lands at R.x0 + 0.5 + (u + cell - minU) (R.width - 1) / su points.
        UVWireframe::Piece piece{parent->getRenderable().meshBuffer.get(), sub->getIndexRange().indexCount,
                                 sub->getIndexRange().firstIndex};
        piece.scaleBias[0] = (r.x1 - r.x0 - 1.0f) / (su * cw);
        piece.scaleBias[1] = (r.y1 - r.y0 - 1.0f) / (sv * ch);
        piece.scaleBias[2] = (r.x0 + 0.5f) / cw - (r.minU - cellU) * piece.scaleBias[0];
        piece.scaleBias[3] = (r.y0 + 0.5f) / ch - (r.minV - cellV) * piece.scaleBias[1];
        pieces.push_back(piece);
    }
    mWireframe.draw(rux::Rect{x0, y0, w, h}, colour, pieces);
}

}  // namespace qorv
