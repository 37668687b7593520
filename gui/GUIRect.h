#pragma once

// The rectangle of the GUI: bounds of controls, the quads the drawing layer batches,
// scissor and layout arithmetic. It is stored as the four corner vertices the drawing
// layer uploads unchanged (x, y, u, v, r, g, b, a each, 128 bytes in all):
//
//   vertex 0 top-left (x0, y1)    vertex 3 top-right (x1, y1)
//   vertex 1 bottom-left (x0, y0) vertex 2 bottom-right (x1, y0)
//
// drawn as the triangles (0, 1, 2) and (0, 2, 3). Points, x right, y up. The edges are
// read from fixed vertices (x0 and y0 from 1, x1 from 2, y1 from 0): code that writes a
// non-axis-aligned quad (a rotated line) must not use the edge operations on it after.

#include "core/Vector.h"

#include <cmath>

namespace qorv {

struct GUIVertex {
    float x, y, u, v, r, g, b, a;
};

class GUIRect {
public:
    enum Corner { TopLeft = 0, BottomLeft = 1, BottomRight = 2, TopRight = 3 };

    // The unit square (0, 0)-(1, 1), texture coordinates equal to the positions.
    GUIRect() : GUIRect(0.0f, 0.0f, 1.0f, 1.0f) {}
    // All four corners at (x, y).
    GUIRect(float x, float y) : GUIRect(x, y, x, y) {}
    // Explicit: a braced list of four floats reads too easily as x, y, width, height.
    explicit GUIRect(float x0, float y0, float x1, float y1);
    // (x, y)-(x + width, y + height); u from u to u + du left to right, v from v to
    // v + dv bottom to top.
    static GUIRect fromWidthHeightUV(float x, float y, float width, float height, float u, float v, float du,
                                     float dv);
    // (x, y)-(x + width, y + height) with the default texture coordinates.
    static GUIRect fromXYWH(float x, float y, float width, float height)
    {
        return GUIRect(x, y, x + width, y + height);
    }

    float getX0() const { return mV[1].x; }
    float getY0() const { return mV[1].y; }
    float getX1() const { return mV[2].x; }
    float getY1() const { return mV[0].y; }
    float getWidth() const { return getX1() - getX0(); }
    float getHeight() const { return getY1() - getY0(); }
    float getCenterX() const { return (getX0() + getX1()) * 0.5f; }
    float getCenterY() const { return (getY0() + getY1()) * 0.5f; }

    void setPos(float x0, float y0, float x1, float y1);
    void shift(float dx, float dy);
    void shiftTo(float x, float y) { shift(x - getX0(), y - getY0()); }
    void shiftToX(float x) { shift(x - getX0(), 0.0f); }
    void shiftToY(float y) { shift(0.0f, y - getY0()); }
    void setWidth(float w);
    void setHeight(float h);
    // Width and height multiplied; the bottom-left corner stays.
    void scale(float sx, float sy);
    // Every edge moves outward by d (inward for negative d).
    void expand(float d) { setPos(getX0() - d, getY0() - d, getX1() + d, getY1() + d); }

    // Edges included; NaN is never contained.
    bool contains(float x, float y) const
    {
        return x >= getX0() && x <= getX1() && y >= getY0() && y <= getY1();
    }
    // The point relative to the bottom-left corner.
    bool containsLocal(float x, float y) const { return x >= 0.0f && x <= getWidth() && y >= 0.0f && y <= getHeight(); }

    // Centred in other (size kept), the corner floored to whole points.
    void centerIn(const GUIRect& other);
    // Centred in (0, 0)-(parent width, parent height).
    void centerInParent(const GUIRect& parent);
    // The largest rectangle of this aspect ratio inside other, centred; nothing changes
    // when either has zero width or height.
    void aspectFitInside(const GUIRect& other);
    // Moved (size kept) inside the parent's local space with margin points to spare;
    // too large a rectangle keeps its near edge at margin.
    void moveWithinParent(const GUIRect& parent, float margin);
    // Intersected with parent, texture coordinates interpolated at moved edges; the unit
    // square when they do not overlap or this rectangle is empty.
    void clipToParent(const GUIRect& parent);

    void setTexCoord(float uLeft, float vBottom, float uRight, float vTop);
    void getTexCoord(float& uLeft, float& vBottom, float& uRight, float& vTop) const;
    void flipTexCoordsVertically();
    // A repeating tile of tileWidth x tileHeight points laid over the rectangle unscaled,
    // aligned to the corner anchor (0 top-left, 1 bottom-left, 2 bottom-right, 3
    // top-right); any other anchor changes nothing.
    void tileTexCoord(float tileWidth, float tileHeight, int anchor);

    void setColor(float r, float g, float b, float a);
    void setColor(const float* rgba) { setColor(rgba[0], rgba[1], rgba[2], rgba[3]); }
    void setColor(const vec4& c) { setColor(c.x, c.y, c.z, c.w); }
    void setAlpha(float a);
    void setColors(const GUIRect& other);
    // One vertex's colour (corner 0..3 as in the table above). Corners outside 0..3 are
    // ignored (get leaves its outputs unchanged).
    void setColorCorner(int corner, float r, float g, float b, float a);
    void getColorCorner(int corner, float& r, float& g, float& b, float& a) const;

    const GUIVertex& vertex(int i) const { return mV[i]; }
    GUIVertex& vertex(int i) { return mV[i]; }
    const float* data() const { return &mV[0].x; }

    bool operator==(const GUIRect& other) const;

private:
    GUIVertex mV[4];
};

static_assert(sizeof(GUIRect) == 128, "a rectangle is uploaded as 8 four-float vectors");

}  // namespace qorv
