/*
 * Turns mouse and key events into a list of points, corner by corner or as a freehand lasso, and
 * turns that outline into a filled mask. Presses, drags and releases grow the points while cursor
 * follows the mouse, and a closing gesture calls onComplete. The overlay tessellates the
 * unfinished outline into a mask texture and lays it tinted over the viewport under the outline
 * itself. drawPolygonToBuffer renders the same kind of tessellation into a new texture, with an
 * optional soft edge.
 */
#include "viewport/PolyDrawer.h"

#include "app/Input.h"
#include "core/Timer.h"
#include "gui/GUIDraw.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "scene/Editor.h"
#include "viewport/QuickDraw.h"
#include "viewport/Tessellate.h"

#include <cmath>

namespace qorv {

namespace {

double monotonicSeconds() { return double(Timer::ticks()) / 1e9; }

float distance3(const vec4& a, const vec4& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

struct MaskStates {
    rux::RasterState noCull;
    rux::BlendState maxBlend;
    rux::BlendState accumulate;
    bool made = false;
};

// Built on the first call that finds a device up. The release hook clears made, so a later call
// builds them again for the next device. The struct is never deleted, so it stays valid for the
// hook.
MaskStates& maskStates()
{
    static MaskStates* states = new MaskStates;
    if (!states->made && rux::Render::getInitialized()) {
        RenderDevice::addReleaseHook([] {
            MaskStates& s = *states;
            s.noCull.destroy();
            s.maxBlend.destroy();
            s.accumulate.destroy();
            s.made = false;
        });
        rux::RasterStateDesc raster;
        raster.cullMode = 0;
        states->noCull.create(raster);
        rux::BlendStateDesc max;
        max.blendEnable = 1;
        max.srcColor = rux::BLEND_ONE;
        max.dstColor = rux::BLEND_ONE;
        // The maximum keeps a pixel covered by two triangles at the value of one, so overlaps do
        // not show.
        max.blendOpColor = rux::BLEND_OP_MAX;
        max.srcAlpha = rux::BLEND_ONE;
        max.dstAlpha = rux::BLEND_ZERO;
        states->maxBlend.create(max);
        rux::BlendStateDesc add;
        add.blendEnable = 1;
        // Adds the source colour times its alpha, which lets the blur give each copy its weight
        // through alpha.
        add.srcColor = rux::BLEND_SRC_ALPHA;
        add.dstColor = rux::BLEND_ONE;
        add.srcAlpha = rux::BLEND_ONE;
        add.dstAlpha = rux::BLEND_ZERO;
        states->accumulate.create(add);
        states->made = true;
    }
    return *states;
}

// Each run of three points is one triangle. With flip, y becomes height - y, so 10 in a height of
// 100 gives 90; without it height is unused.
void drawTriangles(QuickDraw& draw, const std::vector<vec4>& triangles, float height, bool flip)
{
    draw.begin(QuickDraw::Triangles);
    for (const vec4& p : triangles)
        draw.vertex(p.x, flip ? height - p.y : p.y, 0.0f);
    draw.end();
}

}  // namespace

double (*PolyDrawer::clock)() = &monotonicSeconds;

// Leaves points as they are; it does not empty the list itself.
void PolyDrawer::complete()
{
    if (onComplete)
        onComplete();
}

// Each press is timed against the one before. A quick press with no points adds nothing, and one
// close to the last point completes the outline without adding another; a slow or more distant
// press appends a corner.
bool PolyDrawer::mouseDown(float x, float y)
{
    suppressInput = false;
    const double now = clock();
    const double dt = now - lastPressTime;
    lastPressTime = now;
    pressed = true;
    if (dt < kDoubleClickSeconds) {
        if (points.empty())
            return true;
        if (distance3(cursor, points.back()) < kDoubleClickDistance) {
            complete();
            // The release of this same press still reaches mouseUp, which in corner mode uses the
            // flag to leave the finished outline alone.
            closedByDoubleClick = true;
            return true;
        }
    }
    cursor = vec4(x, y, 0, 0);
    points.push_back(cursor);
    return true;
}

void PolyDrawer::mouseUp(float, float)
{
    if (lassoMode) {
        if (!suppressInput)
            complete();
        pressed = false;
        return;
    }
    if (closedByDoubleClick || suppressInput) {
        closedByDoubleClick = false;
        pressed = false;
        return;
    }
    if (points.size() >= 3 && distance3(cursor, points.front()) < kCloseDistance) {
        complete();
        pressed = false;
        return;
    }
    // A plain click leaves cursor on the point its press added, so nothing is appended; a press at
    // A dragged to B adds B as well, laying a whole edge.
    if (!points.empty() && !(cursor == points.back()))
        points.push_back(cursor);
    pressed = false;
}

void PolyDrawer::mouseDrag(float x, float y)
{
    cursor.x = x;
    cursor.y = y;
    // Only a lasso records the path; in corner mode a drag just moves the free end. The list must
    // already hold a point, so dragging on after Escape records nothing.
    if (lassoMode && !suppressInput && !points.empty() && !(cursor == points.back()))
        points.push_back(cursor);
}

void PolyDrawer::mouseMove(float x, float y)
{
    cursor.x = x;
    cursor.y = y;
}

bool PolyDrawer::focusedInputKey(const Input& input)
{
    // Return takes the cursor as the last corner. It is ignored while a press is under way, since
    // the release would then act on the same outline.
    if (!lassoMode && !pressed && input.keys[Input::Return].pressed && !points.empty()) {
        points.push_back(cursor);
        complete();
        return true;
    }
    if (input.keys[Input::Escape].pressed && !points.empty()) {
        points.clear();
        pressed = false;
        return true;
    }
    return false;
}

std::vector<vec4> PolyDrawer::tesselate() const { return Tessellate::tessellateScribble(points); }

void PolyDrawer::drawViewportOverlay(const Viewport* viewport, float width, float height,
                                     SmartReference<TextureResource>& mask)
{
    if (!viewport || points.empty() || !Editor::Main || Editor::Main->getCurrentViewport() != viewport)
        return;
    if (!rux::Render::getInitialized())
        return;
    const float ratio = GUIDraw::getPixelRatio();
    const int w = int(width * ratio), h = int(height * ratio);
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF)
        return;
    // The caller holds the mask between frames; it is made again only when the size in device
    // pixels changes, such as 400 wide at ratio 1.5 giving 600.
    if (!mask || mask->getDesc().width != w || mask->getDesc().height != h) {
        rux::TextureDesc desc;
        desc.width = uint16_t(w);
        desc.height = uint16_t(h);
        desc.mipLevels = 1;
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        desc.renderTarget = true;
        desc.sRGB = false;
        desc.global = false;
        mask = TextureResource::create(desc, nullptr, 0, 0);
        if (!mask)
            return;
    }
    const rux::Rect view = rux::Render::getViewRect();
    rux::Output* previous = rux::Render::getOutput();
    {
        rux::Output output;
        if (output.create(&mask->getTexture(), nullptr)) {
            rux::Render::setOutput(&output);
            rux::Render::clear(rux::CLEAR_COLOR_ALL | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0, 0, 0, 0, 1.0f, 0);
            QuickDraw fill(QuickDraw::Pixel);
            fill.setColor(1, 1, 1, 1);
            std::vector<vec4> triangles;
            if (lassoMode && points.size() > 3) {
                triangles = tesselate();
            } else if (!lassoMode && points.size() > 1) {
                // The copy takes the cursor as a provisional corner, leaving the real points
                // untouched; two points and the cursor are enough for a triangle.
                PolyDrawer preview(*this);
                preview.points.push_back(cursor);
                triangles = preview.tesselate();
            }
            // The flip pairs with the quad's texture coordinates below, where v runs from 0 at y 0
            // to 1 at y h; changing one alone mirrors the tint.
            if (!triangles.empty())
                drawTriangles(fill, triangles, float(h), true);
            rux::Render::setOutput(previous);
        }
    }
    rux::Render::setViewRect(view);

    QuickDraw overlay(QuickDraw::Raster);
    overlay.depthMode = 0;
    overlay.lineWidth = 1.0f;
    overlay.texture = mask;
    overlay.premultiplied = true;
    overlay.setColor(1.0f, 0.25f, 0.125f, 0.1f);
    overlay.begin(QuickDraw::Quads);
    // Laying the finished mask down as one quad tints a covered pixel once, however many triangles
    // overlap there.
    const float quad[4][4] = {{0, 0, 0, 0}, {0, float(h), 0, 1}, {float(w), float(h), 1, 1}, {float(w), 0, 1, 0}};
    for (const auto& q : quad) {
        overlay.texCoord[0] = q[2];
        overlay.texCoord[1] = q[3];
        overlay.vertex(q[0], q[1], 0.0f);
    }
    overlay.end();
    overlay.setColor(1, 1, 1, 1);
    overlay.texture = nullptr;
    overlay.premultiplied = false;

    // The same test as in mouseUp, so the line thickens where a release would close the outline.
    const bool wouldClose = !lassoMode && points.size() >= 3 && distance3(cursor, points.front()) < kCloseDistance;
    overlay.lineWidth = wouldClose ? 3.5f : 2.0f;
    // A white line shifted by one pixel follows the black one, so the outline stands out on light
    // and dark content.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            overlay.setColor(0, 0, 0, 1);
        } else {
            overlay.setColor(1, 1, 1, 1);
            overlay.translateRaster(-1.0f, 1.0f);
        }
        overlay.begin(QuickDraw::LineStrip);
        for (const vec4& p : points)
            overlay.vertex(p.x, p.y, 0.0f);
        overlay.vertex(cursor.x, cursor.y, 0.0f);
        overlay.end();
    }
}

// The size in desc is replaced by width and height cut to whole pixels. A blur widens the texture
// by its whole-pixel radius on every side: 100 wide with blur 2 gives 104, so whoever places the
// result must allow for that margin.
SmartReference<TextureResource> PolyDrawer::drawPolygonToBuffer(PaintingTile*, float width, float height, float blur,
                                                                rux::TextureDesc desc)
{
    if (!rux::Render::getInitialized())
        return nullptr;
    const std::vector<vec4> triangles = tesselate();
    MaskStates& states = maskStates();
    // Culling stays off to the end because the blur pass mirrors y, which reverses the winding.
    rux::Render::pushRasterState(&states.noCull);
    rux::Render::pushBlendState(&states.maxBlend);

    const int w = int(width), h = int(height);
    SmartReference<TextureResource> result;
    if (w > 0 && h > 0 && w <= 0xFFFF && h <= 0xFFFF) {
        desc.width = uint16_t(w);
        desc.height = uint16_t(h);
        result = TextureResource::create(desc, nullptr, 0, 0);
    }
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect previousView = rux::Render::getViewRect();
    if (result) {
        rux::Output output;
        if (output.create(&result->getTexture(), nullptr)) {
            rux::Render::setOutput(&output);
            const rux::Rect out = rux::Render::getOutputRect();
            rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
            QuickDraw fill(QuickDraw::Pixel);
            fill.depthMode = 0;
            // Figures push the drawer's own blending; the mask takes the maximum instead.
            fill.setDrawCallback([&states] { rux::Render::setBlendState(&states.maxBlend); });
            // The scale fits the full outline into the truncated target: with width 100.5, x 100.5
            // lands on 100.
            fill.scaleRaster(float(out.width) / width, float(out.height) / height);
            fill.setColor(1, 1, 1, 1);
            if (!triangles.empty())
                drawTriangles(fill, triangles, 0.0f, false);
            rux::Render::setOutput(previous);
        }
    }
    rux::Render::popBlendState();

    if (result && blur > 0.0f) {
        const float b = std::fmin(blur, kMaxBlurRadius);
        const int r = int(b);
        rux::TextureDesc soft = desc;
        const int sw = w + 2 * r, sh = h + 2 * r;
        // The blur sums many faint copies; 16 bits keep shares that steps of 1/255 would round
        // away.
        soft.format = rux::PIXEL_FORMAT_R16;
        // This reference keeps the first texture alive as the source while result moves on to the
        // larger one.
        SmartReference<TextureResource> sharp = result;
        result = nullptr;
        if (sw <= 0xFFFF && sh <= 0xFFFF) {
            soft.width = uint16_t(sw);
            soft.height = uint16_t(sh);
            result = TextureResource::create(soft, nullptr, 0, 0);
        }
        if (result) {
            rux::Render::pushBlendState(&states.accumulate);
            rux::Output output;
            if (output.create(&result->getTexture(), nullptr)) {
                rux::Render::setOutput(&output);
                rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
                QuickDraw spread(QuickDraw::Pixel);
                spread.depthMode = 0;
                spread.translateRaster(0.0f, float(sh));
                spread.scaleRaster(1.0f, -1.0f);
                spread.texture = sharp;
                spread.premultiplied = false;
                spread.setDrawCallback([&states] { rux::Render::setBlendState(&states.accumulate); });
                spread.begin(QuickDraw::Quads);
                const int hw = sw / 2, hh = sh / 2;
                const float sharpW = float(sharp->getDesc().width), sharpH = float(sharp->getDesc().height);
                // The first pass only sums the weights; the second draws one shifted copy of the
                // mask per offset with its share as alpha, so the shares add up to 1 and the
                // inside keeps its full value. With blur 2 the centre weighs 1, its four
                // neighbours 0.25 each and the four diagonals about 0.086 each: the total is about
                // 2.34 and the centre's share about 0.43.
                double total = 0.0;
                for (int pass = 0; pass < 2; ++pass) {
                    for (int i = -r; i < r; ++i) {
                        for (int j = -r; j < r; ++j) {
                            const float k = 1.0f - std::sqrt(float(i * i + j * j)) / b;
                            if (k <= 0.0f)
                                continue;
                            if (pass == 0) {
                                total += double(k) * k;
                                continue;
                            }
                            spread.setColor(1, 1, 1, float(double(k) * k / total));
                            // Offset 0 centres the mask: 100 wide in 104 starts at 52 - 50 = 2,
                            // the radius.
                            const float x0 = float(i + hw) - sharpW / 2.0f, y0 = float(j + hh) - sharpH / 2.0f;
                            const float corners[4][4] = {{x0, y0, 0, 0},
                                                         {x0, y0 + sharpH, 0, 1},
                                                         {x0 + sharpW, y0 + sharpH, 1, 1},
                                                         {x0 + sharpW, y0, 1, 0}};
                            for (const auto& c : corners) {
                                spread.texCoord[0] = c[2];
                                spread.texCoord[1] = c[3];
                                spread.vertex(c[0], c[1], 0.0f);
                            }
                        }
                    }
                }
                spread.end();
                rux::Render::setOutput(previous);
            }
            rux::Render::popBlendState();
        }
    }
    // Reached when a texture could not be made too, so the view and raster state are put back even
    // for a null result.
    rux::Render::setViewRect(previousView);
    rux::Render::popRasterState();
    return result;
}

}  // namespace qorv
