/*
 * Does the arithmetic of a quad stored as four corner vertices: placing, sizing, fitting,
 * clipping, texture coordinates and colours. Each edge is held by two vertices, so a change of
 * position has to write both or the drawn quad and the edge getters disagree; most operations
 * compute new edges and hand them to setPos or shift. Moving and resizing leave texture
 * coordinates and colours as they were, while clipToParent recalculates the texture coordinates
 * along with the edges.
 */
#include "gui/GUIRect.h"

#include <algorithm>
#include <cstring>

namespace qorv {

GUIRect::GUIRect(float x0, float y0, float x1, float y1)
{
    // White is 1 in all four channels. v is 1 at the top edge, in step with y growing upwards.
    mV[0] = {x0, y1, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    mV[1] = {x0, y0, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    mV[2] = {x1, y0, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    mV[3] = {x1, y1, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
}

GUIRect GUIRect::fromWidthHeightUV(float x, float y, float width, float height, float u, float v, float du, float dv)
{
    GUIRect r(x, y, x + width, y + height);
    // Replaces the 0 to 1 texture coordinates the constructor has just written.
    r.setTexCoord(u, v, u + du, v + dv);
    return r;
}

// The edges are stored as given, without sorting: x0 greater than x1 yields a negative width.
void GUIRect::setPos(float x0, float y0, float x1, float y1)
{
    mV[0].x = x0, mV[0].y = y1;
    mV[1].x = x0, mV[1].y = y0;
    mV[2].x = x1, mV[2].y = y0;
    mV[3].x = x1, mV[3].y = y1;
}

void GUIRect::shift(float dx, float dy)
{
    for (GUIVertex& v : mV) {
        v.x += dx;
        v.y += dy;
    }
}

void GUIRect::setWidth(float w)
{
    // The left edge stays, so vertices 2 and 3, which share the right edge, move together. Left
    // edge 1 with width 5 puts them at 6.
    const float x1 = getX0() + w;
    mV[2].x = mV[3].x = x1;
}

void GUIRect::setHeight(float h)
{
    const float y1 = getY0() + h;
    mV[0].y = mV[3].y = y1;
}

void GUIRect::scale(float sx, float sy)
{
    const float w = getWidth() * sx, h = getHeight() * sy;
    setPos(getX0(), getY0(), getX0() + w, getY0() + h);
}

void GUIRect::centerIn(const GUIRect& other)
{
    // A width of 3 in one of 10 gives an offset of 3.5, floored to 3. When this rectangle is the
    // larger one the offset is negative and floors away from zero: -3.5 becomes -4.
    shiftTo(std::floor(other.getX0() + (other.getWidth() - getWidth()) * 0.5f),
            std::floor(other.getY0() + (other.getHeight() - getHeight()) * 0.5f));
}

void GUIRect::centerInParent(const GUIRect& parent) { centerIn(GUIRect(0.0f, 0.0f, parent.getWidth(), parent.getHeight())); }

void GUIRect::aspectFitInside(const GUIRect& other)
{
    const float w = getWidth(), h = getHeight(), ow = other.getWidth(), oh = other.getHeight();
    // h, oh and aspect are all divisors below, and a zero w would make aspect zero.
    if (w == 0.0f || h == 0.0f || ow == 0.0f || oh == 0.0f)
        return;
    const float aspect = w / h;
    // Other is relatively wider, so its height is the limit. A 1 x 2 rectangle in 10 x 10 has
    // aspect 0.5 and becomes 5 wide, starting at 2.5. Equal ratios take the else branch and fill
    // other completely.
    if (ow / oh > aspect) {
        const float fw = aspect * oh;
        const float x0 = other.getX0() + (ow - fw) * 0.5f;
        setPos(x0, other.getY0(), x0 + fw, other.getY1());
    } else {
        const float fh = ow / aspect;
        const float y0 = other.getY0() + (oh - fh) * 0.5f;
        setPos(other.getX0(), y0, other.getX1(), y0 + fh);
    }
}

namespace {

// One axis of moveWithinParent: the new near edge.
float withinAxis(float near, float extent, float parentExtent, float margin)
{
    // Raising the limit to the extent plus both margins makes an oversized rectangle land on the
    // near margin. Extent 120, parent 100 and margin 2 give limit 124, and 124 - 2 - 120 = 2.
    const float limit = std::max(parentExtent, extent + 2.0f * margin);
    float moved = near;
    if (near + extent > limit - margin)
        moved = limit - margin - extent;
    // Testing near instead of moved is enough: the limit leaves room for both margins, so a
    // rectangle past the far margin does not also start before the near one.
    if (near < margin)
        moved = margin;
    return moved;
}

}  // namespace

void GUIRect::moveWithinParent(const GUIRect& parent, float margin)
{
    shiftTo(withinAxis(getX0(), getWidth(), parent.getWidth(), margin),
            withinAxis(getY0(), getHeight(), parent.getHeight(), margin));
}

void GUIRect::clipToParent(const GUIRect& parent)
{
    const float x0 = getX0(), y0 = getY0(), x1 = getX1(), y1 = getY1();
    // The comparisons are strict, so rectangles sharing only an edge go on and end with zero width
    // or height. Rejecting empty rectangles here keeps the divisions by x1 - x0 and y1 - y0 below
    // away from zero. The reset also turns the colours back to white.
    if (x1 < parent.getX0() || x0 > parent.getX1() || y1 < parent.getY0() || y0 > parent.getY1() || x1 == x0 ||
        y1 == y0) {
        *this = GUIRect();
        return;
    }
    float uL, vB, uR, vT;
    getTexCoord(uL, vB, uR, vT);
    // Results go into separate variables because both ends must be interpolated over the original
    // span, even when opposite edges are clipped.
    float nx0 = x0, ny0 = y0, nx1 = x1, ny1 = y1;
    float nuL = uL, nvB = vB, nuR = uR, nvT = vT;
    const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    if (x0 < parent.getX0()) {
        nx0 = parent.getX0();
        // For x from -10 to 10 clipped at 0, t is 10 / 20, so u from 0 to 1 starts at 0.5.
        nuL = lerp(uL, uR, (nx0 - x0) / (x1 - x0));
    }
    if (x1 > parent.getX1()) {
        nx1 = parent.getX1();
        nuR = lerp(uL, uR, (nx1 - x0) / (x1 - x0));
    }
    if (y1 > parent.getY1()) {
        ny1 = parent.getY1();
        nvT = lerp(vB, vT, (ny1 - y0) / (y1 - y0));
    }
    if (y0 < parent.getY0()) {
        ny0 = parent.getY0();
        nvB = lerp(vB, vT, (ny0 - y0) / (y1 - y0));
    }
    setPos(nx0, ny0, nx1, ny1);
    setTexCoord(nuL, nvB, nuR, nvT);
}

void GUIRect::setTexCoord(float uLeft, float vBottom, float uRight, float vTop)
{
    mV[0].u = uLeft, mV[0].v = vTop;
    mV[1].u = uLeft, mV[1].v = vBottom;
    mV[2].u = uRight, mV[2].v = vBottom;
    mV[3].u = uRight, mV[3].v = vTop;
}

void GUIRect::getTexCoord(float& uLeft, float& vBottom, float& uRight, float& vTop) const
{
    // Vertices 1 and 3 are opposite corners, so together they hold all four values.
    uLeft = mV[1].u;
    vBottom = mV[1].v;
    uRight = mV[3].u;
    vTop = mV[3].v;
}

// Mirrors within the whole texture, not within the rectangle's own span: v from 0 to 0.25 becomes
// 1 to 0.75.
void GUIRect::flipTexCoordsVertically()
{
    for (GUIVertex& v : mV)
        v.v = 1.0f - v.v;
}

void GUIRect::tileTexCoord(float tileWidth, float tileHeight, int anchor)
{
    // The number of tiles along each axis. The anchored corner gets (0, 0) and the others count
    // tiles away from it, so the values turn negative to the left of or below the anchor.
    const float su = getWidth() / tileWidth, sv = getHeight() / tileHeight;
    switch (anchor) {
    case TopLeft: setTexCoord(0.0f, -sv, su, 0.0f); break;
    case BottomLeft: setTexCoord(0.0f, 0.0f, su, sv); break;
    case BottomRight: setTexCoord(-su, 0.0f, 0.0f, sv); break;
    case TopRight: setTexCoord(-su, -sv, 0.0f, 0.0f); break;
    default: break;
    }
}

void GUIRect::setColor(float r, float g, float b, float a)
{
    for (int i = 0; i < 4; ++i)
        setColorCorner(i, r, g, b, a);
}

void GUIRect::setAlpha(float a)
{
    for (GUIVertex& v : mV)
        v.a = a;
}

void GUIRect::setColors(const GUIRect& other)
{
    for (int i = 0; i < 4; ++i) {
        mV[i].r = other.mV[i].r;
        mV[i].g = other.mV[i].g;
        mV[i].b = other.mV[i].b;
        mV[i].a = other.mV[i].a;
    }
}

void GUIRect::setColorCorner(int corner, float r, float g, float b, float a)
{
    if (corner < 0 || corner > 3)
        return;
    GUIVertex& v = mV[corner];
    v.r = r, v.g = g, v.b = b, v.a = a;
}

void GUIRect::getColorCorner(int corner, float& r, float& g, float& b, float& a) const
{
    if (corner < 0 || corner > 3)
        return;
    const GUIVertex& v = mV[corner];
    r = v.r, g = v.g, b = v.b, a = v.a;
}

// Compares positions, texture coordinates and colours byte by byte, without tolerance: 0.0 and
// -0.0 count as different.
bool GUIRect::operator==(const GUIRect& other) const { return std::memcmp(mV, other.mV, sizeof(mV)) == 0; }

}  // namespace qorv
