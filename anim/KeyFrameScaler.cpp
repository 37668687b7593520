/*
 * Fits a box around the selected keys of a curve, tracks which of its edges are hovered and
 * grabbed, and turns a drag into new key values and frames. refresh measures the keys and sets the
 * base box, checkMouseOver sets the hover flags, checkMouseClick turns them into grabbed flags,
 * and drag rebuilds the scaled box from the base box. scaleKeyFrame then maps a key by comparing
 * the two boxes, so it relies on the extent and base box of the same refresh. Draw reads this
 * state without changing it.
 */
#include "anim/KeyFrameScaler.h"

#include "anim/AnimatedProperty.h"
#include "anim/GraphCurveData.h"
#include "anim/Timeline.h"
#include "gui/GUIDraw.h"

#include <algorithm>
#include <cmath>

namespace qorv {

// Clears the extent and the flags but leaves both boxes with their old coordinates, so firstFrame
// at -1 is what marks the scaler inactive.
void KeyFrameScaler::reset()
{
    firstFrame = lastFrame = -1;
    maxValue = minValue = -1.0f;
    std::fill(std::begin(grabbed), std::end(grabbed), false);
    std::fill(std::begin(hover), std::end(hover), false);
}

bool KeyFrameScaler::isSelected() const
{
    return std::any_of(std::begin(grabbed), std::end(grabbed), [](bool b) { return b; });
}

// Exact float comparison works here because refresh and checkMouseClick copy the base box into the
// scaled one; the sizes differ only after a drag has changed them.
bool KeyFrameScaler::isScaling() const
{
    return scaledRect.getWidth() != baseRect.getWidth() || scaledRect.getHeight() != baseRect.getHeight();
}

bool KeyFrameScaler::refresh(const GraphCurveData& curve, const Timeline& timeline, const GUIRect& rect, uint32_t f0,
                             uint32_t f1)
{
    // This also drops the grabbed flags, so after a refresh drag returns false until the next
    // click on a handle.
    reset();
    maxKeyY = minKeyY = 0.0f;
    uint32_t selected = 0;
    const float range = curve.valueMax - curve.valueMin;
    for (uint32_t i = 0; i < curve.numSelectedKnots(); ++i) {
        uint32_t k = 0;
        // Selected knots that resolve to no key are skipped and not counted, so the test for two
        // keys below sees only real ones.
        if (!curve.property || !curve.selectedKnotKeyFrameIndex(i, k))
            continue;
        const KeyFrame& key = curve.property->sequence.keys()[k];
        const float value = float(key.value);
        // Linear map of the value range onto the curve's height: with values 0 to 10, a height of
        // 200 and a top of 50, the value 2.5 lands at y = 100.
        const float y = (value - curve.valueMin) / range * curve.renderBounds.getHeight() + curve.renderBounds.getY0();
        // Frames are unsigned in the key but signed here, where -1 means no box; the cap keeps a
        // huge frame from turning negative.
        const int32_t frame = int32_t(std::min<uint32_t>(key.frame, INT32_MAX));
        if (selected++ == 0) {
            firstFrame = lastFrame = frame;
            maxValue = minValue = value;
            maxKeyY = minKeyY = y;
        } else {
            firstFrame = std::min(firstFrame, frame);
            lastFrame = std::max(lastFrame, frame);
            maxValue = std::max(maxValue, value);
            minValue = std::min(minValue, value);
            maxKeyY = std::max(maxKeyY, y);
            minKeyY = std::min(minKeyY, y);
        }
    }
    if (selected < 2) {
        reset();
        return false;
    }
    const float t0 = float(f0) / timeline.fps, t1 = float(f1) / timeline.fps;
    // Places a frame by its share of the visible time span, so frames outside f0 to f1 fall
    // outside the rectangle. With f0 = 0, f1 = 100 and a rectangle from 0 to 500, frame 50 gives x
    // = 250.
    const auto x = [&](int32_t frame) {
        return (float(frame) / timeline.fps - t0) / (t1 - t0) * (rect.getX1() - rect.getX0()) + rect.getX0();
    };
    baseRect = GUIRect(x(firstFrame) - margin, minKeyY - margin, x(lastFrame) + margin, maxKeyY + margin);
    scaledRect = baseRect;
    return true;
}

bool KeyFrameScaler::checkMouseOver(float x, float y)
{
    const GUIRect& b = baseRect;
    const float w = edgeHandleWidth, h = edgeHandleHeight;
    // With the default handle size and a left edge at 100, x from 92 to 106 counts as Left. Below
    // the box the reach is 2 pixels longer: a bottom edge at 200 responds from 194 to 210.
    const bool inside = x >= b.getX0() - 2.0f - w && x <= b.getX1() + 2.0f + w && y >= b.getY0() - 2.0f - h &&
                        y <= b.getY1() + 2.0f + h + 2.0f;
    if (!inside) {
        std::fill(std::begin(hover), std::end(hover), false);
        return false;
    }
    hover[Left] = x <= b.getX0() + w;
    hover[Right] = x >= b.getX1() - w;
    hover[Top] = y <= b.getY0() + h;
    hover[Bottom] = y >= b.getY1() - h;
    return hover[Left] || hover[Right] || hover[Top] || hover[Bottom];
}

bool KeyFrameScaler::checkMouseClick(float x, float y)
{
    // The grab is whatever the last checkMouseOver found, so that call has to come first for the
    // same mouse position. A click with no edge hovered clears an earlier grab.
    std::copy(std::begin(hover), std::end(hover), std::begin(grabbed));
    clickX = x;
    clickY = y;
    scaledRect = baseRect;
    return isSelected();
}

bool KeyFrameScaler::drag(float dx, float dy, bool symmetric)
{
    if (!isSelected())
        return false;
    // Each call starts from the base box and the total offset since the click, so repeated calls
    // do not add up. Clicking at x = 200 and moving to 230 gives dx = -30, and a grabbed right
    // edge moves out by 30.
    float x0 = baseRect.getX0(), x1 = baseRect.getX1(), y0 = baseRect.getY0(), y1 = baseRect.getY1();
    if (symmetric) {
        // Opposite edges move by the same amount in opposite directions.
        if (grabbed[Bottom] || grabbed[Top]) {
            const float d = grabbed[Top] ? -dy : dy;
            y0 += d;
            y1 -= d;
        }
        if (grabbed[Left] || grabbed[Right]) {
            const float d = grabbed[Left] ? -dx : dx;
            x0 += d;
            x1 -= d;
        }
    } else {
        if (grabbed[Bottom])
            y1 -= dy;
        if (grabbed[Top])
            y0 -= dy;
        if (grabbed[Left])
            x0 -= dx;
        if (grabbed[Right])
            x1 -= dx;
    }
    scaledRect = GUIRect(x0, y0, x1, y1);
    return true;
}

// Frame is left as the caller set it when the box is not scaled.
void KeyFrameScaler::scaleKeyFrame(KeyFrame& key, float& frame) const
{
    if (!isScaling())
        return;
    // Takes the margin off again so that the inner edges lie on the outermost keys; margin must
    // still have the value refresh used.
    const float p = margin;
    const float bx0 = baseRect.getX0() + p, bx1 = baseRect.getX1() - p, by0 = baseRect.getY0() + p,
                by1 = baseRect.getY1() - p;
    const float sx0 = scaledRect.getX0() + p, sx1 = scaledRect.getX1() - p, sy0 = scaledRect.getY0() + p,
                sy1 = scaledRect.getY1() - p;
    const float iw = bx1 - bx0, ih = by1 - by0;
    const float f0 = float(firstFrame), f1 = float(lastFrame);
    // Each edge's shift is turned into frames by the base box's frames per pixel. With frames 10
    // to 20 over 100 pixels and the right edge moved out by 50, newLast is 25; a key at 15 sits
    // halfway and gets 17.5, stored as 17.
    const float newFirst = f0 + (sx0 - bx0) / iw * (f1 - f0);
    const float newLast = f1 + (sx1 - bx1) / iw * (f1 - f0);
    const float r = newFirst + (float(key.frame) - f0) / (f1 - f0) * (newLast - newFirst);
    frame = r;
    const float v0 = minValue, v1 = maxValue;
    const float newMax = v1 + (sy1 - by1) / ih * (v1 - v0);
    const float newMin = v0 + (sy0 - by0) / ih * (v1 - v0);
    const float value = (float(key.value) - v0) / (v1 - v0) * (newMax - newMin) + newMin;
    // When all selected keys share one value, the division by v1 - v0 is 0/0 and gives NaN; this
    // test then leaves the key untouched.
    if (std::isfinite(value) && std::isfinite(r)) {
        key.value = value;
        // The upper bound is the largest float below 2^32, which keeps the conversion to uint32_t
        // in range; negative frames become 0.
        key.frame = uint32_t(std::clamp(std::trunc(r), 0.0f, 4294967040.0f));
    }
}

namespace {

// The lit variant's name has "clicked" before the four-character extension, as in
// "keyframescalercornerhandleclicked.tga", so name must end in such an extension.
const GUITexture* keyFrameScalerTexture(const char* name, bool lit)
{
    std::string file = name;
    if (lit)
        file.insert(file.size() - 4, "clicked");
    return GUIDraw::createTexture(file.c_str(), 0, 1).get();
}

// A quad of the texture with its u and v mirrored as asked.
void keyFrameScalerQuad(const GUITexture* texture, float x0, float y0, float x1, float y1, bool mirrorU = false,
                        bool mirrorV = false)
{
    if (!texture)
        return;
    GUIRect quad(x0, y0, x1, y1);
    for (int i = 0; i < 4; ++i) {
        GUIVertex& v = quad.vertex(i);
        if (mirrorU)
            v.u = 1.0f - v.u;
        if (mirrorV)
            v.v = 1.0f - v.v;
    }
    GUIDraw::begin(texture);
    GUIDraw::rect(quad);
    GUIDraw::end();
}

}  // namespace

void KeyFrameScaler::draw() const
{
    if (!isActive())
        return;
    const GUIRect& d = isScaling() ? scaledRect : baseRect;
    // A dragged edge can cross the opposite one, so the corners are put in order before anything
    // is placed.
    const float x0 = std::min(d.getX0(), d.getX1()), x1 = std::max(d.getX0(), d.getX1());
    const float y0 = std::min(d.getY0(), d.getY1()), y1 = std::max(d.getY0(), d.getY1());
    const float mid = (y0 + y1) * 0.5f, xm = (x0 + x1) * 0.5f;
    // An edge handle lights up only when no adjoining edge is hovered, since two such flags mean a
    // corner, which is lit further down.
    const bool left = hover[Left] && !hover[Top] && !hover[Bottom];
    const bool right = hover[Right] && !hover[Top] && !hover[Bottom];
    const bool bottom = hover[Bottom] && !hover[Left] && !hover[Right];
    const bool top = hover[Top] && !hover[Left] && !hover[Right];
    const GUITexture* vertical = keyFrameScalerTexture("keyframescalerverticalhandle.tga", false);
    const GUITexture* horizontal = keyFrameScalerTexture("keyframescalerhorizontalhandle.tga", false);
    // Sizes come from the unlit images, so a lit handle fills the same quad; a missing image
    // counts as size zero.
    const float w = vertical ? vertical->pointWidth() : 0.0f, vh = vertical ? vertical->pointHeight() : 0.0f;
    const float h = horizontal ? horizontal->pointHeight() : 0.0f, hw = horizontal ? horizontal->pointWidth() : 0.0f;
    keyFrameScalerQuad(keyFrameScalerTexture("keyframescalerverticalhandle.tga", left), x0 - 1.0f, mid - vh * 0.5f,
                       x0 + (w - 1.0f), mid + vh * 0.5f);
    keyFrameScalerQuad(keyFrameScalerTexture("keyframescalerverticalhandle.tga", right), x1 - (w - 1.0f),
                       mid - vh * 0.5f, x1 + 1.0f, mid + vh * 0.5f);
    keyFrameScalerQuad(keyFrameScalerTexture("keyframescalerhorizontalhandle.tga", bottom), xm - hw * 0.5f,
                       y1 - (h - 1.0f), xm + hw * 0.5f, y1 + 1.0f);
    keyFrameScalerQuad(keyFrameScalerTexture("keyframescalerhorizontalhandle.tga", top), xm - hw * 0.5f, y0 - 1.0f,
                       xm + hw * 0.5f, y0 + (h - 1.0f));
    if (isScaling())
        keyFrameScalerQuad(keyFrameScalerTexture("keyframescalerbackground.tga", false), x0, y0, x1, y1);
    if (const GUITexture* border = keyFrameScalerTexture("keyframescalerborder.tga", false)) {
        keyFrameScalerQuad(border, x0, y0, x1, y0 + 1.0f);
        keyFrameScalerQuad(border, x0, y1 - 1.0f, x1, y1);
        keyFrameScalerQuad(border, x0, y0, x0 + 1.0f, y1);
        keyFrameScalerQuad(border, x1 - 1.0f, y0, x1, y1);
    }
    // Corners: the stored image sits at (x1, y1); the others are its mirrors.
    const GUITexture* corner = keyFrameScalerTexture("keyframescalercornerhandle.tga", false);
    const float c = corner ? corner->pointWidth() - 1.0f : 0.0f, e = corner ? corner->pointHeight() - 1.0f : 0.0f;
    // In this table atTop selects y1, the side the Bottom edge belongs to, so it is paired with
    // Bottom in along.
    const struct {
        bool atRight, atTop;
        Edge across, along;
    } corners[] = {{true, true, Right, Bottom}, {false, true, Left, Bottom}, {false, false, Left, Top},
                   {true, false, Right, Top}};
    for (const auto& k : corners) {
        const bool lit = hover[k.across] && hover[k.along];
        const float cx0 = k.atRight ? x1 - c : x0 - 1.0f, cx1 = k.atRight ? x1 + 1.0f : x0 + c;
        const float cy0 = k.atTop ? y1 - e : y0 - 1.0f, cy1 = k.atTop ? y1 + 1.0f : y0 + e;
        keyFrameScalerQuad(keyFrameScalerTexture("keyframescalercornerhandle.tga", lit), cx0, cy0, cx1, cy1,
                           !k.atRight, !k.atTop);
    }
}

}  // namespace qorv
