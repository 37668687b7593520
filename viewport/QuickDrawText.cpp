// The drawer's extras beyond begin/vertex/end: text labels with a drop shadow, rotated
// sprites, the plane grid and drawing into an image.
#include "viewport/QuickDraw.h"

#include "core/AutoBuffer.h"
#include "core/Log.h"
#include "core/StringFormat.h"
#include "gui/GUIDraw.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "viewport/QuickDrawShared.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

namespace qorv {

using namespace rux::literals;

// ---- text ----

void QuickDraw::drawText(float x, float y, const char* text, float dx, float dy)
{
    // Both drawText overloads use a null glyph transform and hand any shadow and line splitting to
    // drawTextCore.
    drawTextCore(vec4(x, y, 0, 0), text, nullptr, dx, dy);
}

void QuickDraw::drawText(const vec4& position, const char* text, float dx, float dy)
{
    drawTextCore(position, text, nullptr, dx, dy);
}

void QuickDraw::drawFormat(float x, float y, const char* format, ...)
{
    // A null format draws nothing. Otherwise the text is built in a local buffer that outlives the
    // drawTextCore call, and a failed format draws nothing rather than partial text.
    if (!format)
        return;
    AutoBuffer<1024, char> buffer;
    va_list args;
    va_start(args, format);
    const bool ok = StringFormat::formatArgs(buffer, format, args);
    va_end(args);
    if (ok)
        drawTextCore(vec4(x, y, 0, 0), buffer.data, nullptr, 0.0f, 0.0f);
}

// Draws in one or two passes. When the two colours differ it calls itself twice, first for the
// shadow and then for the text, each time with both colours equal, so the nested calls go straight
// to splitting the lines.
void QuickDraw::drawTextCore(const vec4& position, const char* text, const TextEngine::GlyphTransform* transform,
                             float dx, float dy)
{
    if (!text)
        return;
    if (!(color == dualColor)) {
        const vec4 primary = color, secondary = dualColor;
        // Shadow first, so the primary pass lands on top of it. Both members are overwritten for
        // each pass and put back at the end, so the caller finds its colours unchanged.
        color = dualColor = secondary;
        // The shadow sits one unit to the right and one unit down on screen. Down is +y in
        // RasterTopDown and -y in the other spaces, hence the sign.
        const float shadowDy = space == RasterTopDown ? dy + 1.0f : dy - 1.0f;
        drawTextCore(position, text, transform, dx + 1.0f, shadowDy);
        color = dualColor = primary;
        drawTextCore(position, text, transform, dx, dy);
        color = primary;
        dualColor = secondary;
        return;
    }
    const float spacing = font.getLineSpacing();
    const char* line = text;
    // Each newline ends a line and moves dy by one line spacing. With spacing 12, "a\nb" puts b at
    // dy + 12 in RasterTopDown and at dy - 12 elsewhere. An empty line emits nothing but still
    // moves dy, so blank lines keep their height.
    for (const char* newline = std::strchr(line, '\n'); newline; newline = std::strchr(line, '\n')) {
        const std::string part(line, size_t(newline - line));
        emitTextLine(position, part.c_str(), nullptr, dx, dy);
        dy += space == RasterTopDown ? spacing : -spacing;
        line = newline + 1;
    }
    emitTextLine(position, line, transform, dx, dy);
}

// Draws one line under its own view, projection and model matrices, then puts back what it
// changed. Empty text or an uninitialised renderer returns before any state is touched.
void QuickDraw::emitTextLine(const vec4& position, const char* text, const TextEngine::GlyphTransform* transform,
                             float dx, float dy)
{
    if (!text || !*text || !rux::Render::getInitialized())
        return;
    rux::VertexLayout* previousLayout = rux::Render::getVertexLayout();
    rux::Shader* previousShader = rux::Render::getShader();
    rux::Output* previousOutput = rux::Render::getOutput();
    const bool annotating = isAnnotating();
    if (annotating)
        rux::Render::setOutput(annotationOutput.get());

    const vec4 p = toPixelSpace(position);
    const vec4 o = toPixelSpace(vec4(0, 0, 0, 1));
    const float s = drawScale();
    // The projection below has y pointing up, so the top-down offset is negated and the line is
    // lowered by the font size to hang below its point. With dy 12 and size 10 the result is -22.
    if (space == RasterTopDown)
        dy = -dy - font.getSize();

    const bool gui = GUIDraw::isInitialized();
    if (gui)
        GUIDraw::beginScene(true);
    rux::Render::pushDepthStencilState(quickdraw::depthState(depthMode));
    const rux::Rect view = rux::Render::getViewRect();
    const rux::Rect scissorBefore = rux::Render::getScissorRect();
    // The scissor is opened to the whole view, so a clip left by earlier drawing does not cut the
    // text; the old rectangle returns at the end.
    rux::Render::setScissorRect(view);

    const int mode = rux::Mat::getMode();
    rux::Mat::setMode(rux::Mat::VIEW);
    rux::Mat::push();
    rux::Mat::loadIdentity();
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::push();
    // The projection spans the view divided by the draw scale, so an 800 by 600 view at scale 2
    // gives 400 by 300 units and text grows with the scale.
    const matrix projection = quickdraw::orthoBox(0, 0, float(view.width) / s, float(view.height) / s);
    rux::Mat::load(projection.m);
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push();

    font.setColor(color);
    float shift = 0.0f;
    if (textAlign != 0) {
        const float w = font.getStringWidth(text);
        shift = textAlign == 2 ? -w : -w * 0.5f;
    }
    // A glyph point g lands at ((g + q) * R) + o.
    matrix model;
    // Here q is the text position relative to o, so the raster matrix turns and scales the label
    // about the projected origin and not about the corner of the view. With an identity raster
    // matrix o cancels out: o = (100, 50) and p = (130, 60) give q = (30, 10), and the text starts
    // at (130, 60) again.
    model.translate(o.x, o.y, 0.0f);
    model = model.mul44(rasterStack.back());
    model.translate(p.x + shift + dx - o.x, p.y + dy - o.y, 0.0f);
    rux::Mat::load(model.m);
    if (transform)
        font.render(font.compile(text, transform));
    else
        font.print(text);

    // The current mode is still MODEL, so the pops run in the reverse order of the pushes. Each
    // pop acts on the mode selected just before it, and the caller's mode is set again last.
    rux::Mat::pop();
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::pop();
    rux::Mat::setMode(rux::Mat::VIEW);
    rux::Mat::pop();
    rux::Mat::setMode(mode);
    rux::Render::setScissorRect(scissorBefore);
    rux::Render::popDepthStencilState();
    if (gui)
        GUIDraw::endScene();
    rux::Render::setVertexLayout(previousLayout);
    rux::Render::setShader(previousShader);
    if (annotating)
        rux::Render::setOutput(previousOutput);
}

// ---- sprites ----

void QuickDraw::drawSprite(const vec4& position, const SmartReference<TextureResource>& sprite,
                           bool premultipliedSprite, float angle, float scale)
{
    // The quad is drawn with the drawer's own texture members, so the sprite takes their place for
    // the call. keptTexture holds a reference that keeps the previous texture alive until it is
    // put back.
    if (!sprite)
        return;
    SmartReference<TextureResource> keptTexture = texture;
    const bool keptPremultiplied = premultiplied;
    texture = sprite;
    premultiplied = premultipliedSprite;
    begin(Quads);
    drawSpriteQuad(position, angle, scale);
    texture = keptTexture;
    premultiplied = keptPremultiplied;
}

// Adds four corners and calls end, so the caller must have called begin(Quads) first, as
// drawSprite does.
void QuickDraw::drawSpriteQuad(const vec4& position, float angle, float scale)
{
    if (!texture)
        return;
    float w = 0.0f, h = 0.0f;
    texturePointSize(texture.get(), w, h);
    const float hw = 0.5f * scale * w, hh = 0.5f * scale * h;
    // The raster matrix's translation is moved to the projected origin and the corners are given
    // relative to it. Rotation or scale in that matrix therefore acts about the origin. The same
    // amount is subtracted again after end, which still needs the moved matrix.
    const vec4 o = toPixelSpace(vec4(0, 0, 0, 1));
    const vec4 d = toPixelSpace(position) - o;
    matrix& raster = rasterStack.back();
    raster.m[12] += o.x;
    raster.m[13] += o.y;
    const Space keptSpace = space;
    // The corners are already sizes on screen, so they go in as Raster points whatever space the
    // position came from; Pixel is left as it is.
    if (space != Pixel)
        space = Raster;
    const float theta = angle / 180.0f * 3.14159265f;
    const float c = std::cos(theta), s = std::sin(theta);
    // Half extents rotated by the angle in degrees, starting at the (-hw, -hh) corner and going
    // round the quad; the last two numbers are the texture coordinates. At 90 degrees with hw 8
    // and hh 4 the first corner lands at (4, -8).
    const float corners[4][4] = {{-c * hw + s * hh, -s * hw - c * hh, 0, 0},
                                 {c * hw + s * hh, s * hw - c * hh, 1, 0},
                                 {c * hw - s * hh, s * hw + c * hh, 1, 1},
                                 {-c * hw - s * hh, -s * hw + c * hh, 0, 1}};
    for (const auto& k : corners) {
        texCoord[0] = k[2];
        texCoord[1] = k[3];
        vertex(d.x + k[0], d.y + k[1], 0.0f);
    }
    end();
    space = keptSpace;
    rasterStack.back().m[12] -= o.x;
    rasterStack.back().m[13] -= o.y;
}

// ---- grid ----

void QuickDraw::drawGrid(const PlaneGridParams& params)
{
    if (!rux::Render::getInitialized())
        return;
    SmartReference<ShaderResource>& grid = quickdraw::gridShaderSlot();
    // grid is a reference to the process-wide slot, so a program built here serves later calls
    // too. If creation fails the slot stays empty and the next call tries again.
    if (!grid) {
        grid = ShaderResource::create("data/shader/paint/ui/fancygrid.vert", "data/shader/paint/ui/fancygrid.frag",
                                      ShaderResourceDesc());
        if (grid)
            grid->setDebugName("Quickdraw Grid");
    }
    // Leaves before any render state has been saved or changed, so there is nothing to undo on
    // this path.
    if (!grid || !grid->finalize() || !grid->getShader().valid(false))
        return;
    const float s = getUIScale();

    // Everything the draw changes is put back afterwards.
    rux::Output* keptOutput = rux::Render::getOutput();
    const int keptMode = rux::Mat::getMode();
    rux::Shader* keptShader = rux::Render::getShader();
    rux::VertexLayout* keptLayout = rux::Render::getVertexLayout();
    const rux::Rect keptView = rux::Render::getViewRect();
    const rux::Rect keptScissor = rux::Render::getScissorRect();
    const bool annotating = isAnnotating();
    if (annotating)
        rux::Render::setOutput(annotationOutput.get());

    rux::Render::pushRasterState(quickdraw::rasterState(false, false));
    rux::Render::pushBlendState(quickdraw::blendState(false));
    // Only depth mode 1 keeps its test here; every other mode draws the grid without one.
    rux::Render::pushDepthStencilState(quickdraw::depthState(depthMode == 1 ? 1 : 0));
    rux::Render::setShader(&grid->getShader());

    // Read after the output switch, so the scale below fits the view that is actually drawn into.
    const rux::Rect view = rux::Render::getViewRect();
    matrix g = params.transform.mul44(rasterStack.back());
    if (space == World) {
        matrix v;
        std::memcpy(v.m, rux::Mat::getModelViewProj(), sizeof(v.m));
        g = v.mul44(g);
    } else if (space == Raster) {
        // Maps raster units to the -1 to 1 clip range. With scale 2 and a view 800 wide, x = 0
        // gives -1 and x = 200 gives 2 * 2 / 800 * 200 - 1 = 0, the centre. An empty view counts
        // as 1 to avoid dividing by zero.
        const matrix o(2.0f * s / float(view.width ? view.width : 1), 0, 0, 0, 0,
                       2.0f * s / float(view.height ? view.height : 1), 0, 0, 0, 0, 1, 0, -1, -1, 0, 1);
        g = o.mul44(g);
    }
    rux::Render::setParam44f("uGridTransform"_sp, g.m);
    rux::Render::setParam1i("uGridFlag"_sp, params.flag ? 1 : 0);
    rux::Render::setParam4f("uGridColorA"_sp, &params.colorA.x);
    rux::Render::setParam4f("uGridColorB"_sp, &params.colorB.x);
    rux::Render::setParam4f("uGridColorC"_sp, &params.colorC.x);
    rux::Render::setParam1f("uGridWidthA"_sp, params.widthA * s);
    rux::Render::setParam1f("uLineWidth"_sp, params.lineWidth * s);
    rux::Render::setParam1f("uGridWidthC"_sp, params.widthC * s);
    const float size[2] = {params.rectMax[0] - params.rectMin[0], params.rectMax[1] - params.rectMin[1]};
    rux::Render::setParam2f("uSize"_sp, size);
    rux::Render::setParam2f("uGridOrigin"_sp, params.rectMin);
    rux::Render::setParam1f("uGridCellSize"_sp, params.cellSize);
    rux::Render::setParam1i("uGridCellCount"_sp, params.cellCount);
    rux::Render::setParam1f("uGridAux"_sp, params.auxValue);
    // No vertex layout is bound for the six vertices, so the vertex program has to produce the two
    // triangles' corners from the vertex index and the parameters above.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6, 0);
    rux::Render::setShader(nullptr);
    rux::Render::popBlendState();
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();

    // The output goes back before the view and scissor rectangles, so the saved rectangles are the
    // last ones set.
    rux::Render::setOutput(keptOutput);
    rux::Render::setViewRect(keptView);
    rux::Render::setScissorRect(keptScissor);
    rux::Mat::setMode(keptMode);
    rux::Render::setShader(keptShader);
    rux::Render::setVertexLayout(keptLayout);
}

// ---- annotation ----

void QuickDraw::annotateImage(const SmartReference<Image>& image, bool sRGB)
{
    // Any annotation still active is dropped here without being copied back to its image;
    // endAnnotation does that copy. A null image therefore just cancels.
    annotationImage = image;
    annotationOutput.reset();
    annotationTexture = nullptr;
    if (!image)
        return;
    rux::TextureDesc desc;
    // The casts would wrap for sizes above 65535 (65536 becomes 0), but the range check below
    // stops such an image before desc is used.
    desc.width = uint16_t(image->getWidth());
    desc.height = uint16_t(image->getHeight());
    desc.mipLevels = 1;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.sRGB = sRGB;
    desc.renderTarget = true;
    desc.global = false;
    // The texture is BGRA8, so other formats are converted into a separate image. annotationImage
    // still points at the caller's image, whose format endAnnotation converts back to.
    SmartReference<Image> upload = image;
    if (image->getFormat() != ImageFormat::BGRA8)
        upload = ImageEditor::convertPixelFormat(image.get(), ImageFormat::BGRA8);
    // Images keep their top row first, the device its bottom row: flip on the way in so
    // that what comes back at the end is the image the caller gave, not its mirror.
    SmartReference<TextureResource> target;
    if (upload && image->getWidth() > 0 && image->getHeight() > 0 && image->getWidth() <= 0xFFFF &&
        image->getHeight() <= 0xFFFF)
        target = TextureResource::create(desc, upload, TextureFlags::FlipVertical, 0);
    if (target) {
        annotationTexture = target;
        annotationOutput = std::make_unique<rux::Output>();
        // Success returns here; a bad size, a failed conversion, a failed texture or a failed
        // output all fall through to the shared cleanup and error below.
        if (annotationOutput->create(&annotationTexture->getTexture(), nullptr))
            return;
    }
    annotationImage = nullptr;
    annotationTexture = nullptr;
    Log::error("Attempting to annotate invalid image");
    annotationOutput.reset();
}

void QuickDraw::endAnnotation()
{
    if (!annotationTexture)
        return;
    // The pixels are read back while the texture is still held, then brought to the caller's
    // format and row order before the copy.
    SmartReference<Image> result = LayerPaintSupport::downloadTexture(annotationTexture.get(), false);
    SmartReference<Image> target = annotationImage;
    if (result && target && result->getFormat() != target->getFormat())
        result = ImageEditor::convertPixelFormat(result.get(), target->getFormat());
    if (result)
        ImageEditor::flipVertical(result.get());
    annotationOutput.reset();
    annotationTexture = nullptr;
    // The copy writes into the caller's existing image, so holders of that image see the result.
    // The sizes must match or memcpy would run past a buffer; on a mismatch or failed download the
    // image keeps its old pixels, and the annotation ends either way.
    if (result && target && result->getDataSize() == target->getDataSize())
        std::memcpy(target->getData(), result->getData(), size_t(target->getDataSize()));
    annotationImage = nullptr;
}

}  // namespace qorv
