/*
 * Lets the user shape a curve of cubic Bezier segments with the mouse. Each point carries a left
 * and a right handle, stored as offsets from the point, in a unit square that localToBezierSpace
 * and bezierToLocalSpace map to pixels. updateHover finds the part under the mouse, mouseDown
 * selects it or splits the curve there, and mouseDrag moves the selected part, after which
 * applyHandleLimits can keep it in x order with its neighbours. checkChanged compares hashes of
 * the spline to decide when onChange is due. Hover and selection are indices into the point list,
 * with -1 for none, and drawSelf picks its colours and sprites from them.
 */
#include "spline/BezierEditor.h"

#include "core/Hash.h"
#include "app/WindowSystem.h"
#include "core/Timer.h"
#include "geometry/GeomUtil.h"
#include "gui/GUIDraw.h"
#include "gui/Theme.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace qorv {

namespace {

// Squared pixels within which a click or the hover takes a part (about 5.7 pixels).
constexpr float kBezierPickRadius2 = 32.0f;
// A new vertex pulls its handles only after this long, so a click does not.
constexpr int64_t kBezierNewVertexDelay = 100001;
const vec4 kBezierLimitRed(1.0f, 0.0f, 0.25f, 1.0f);

float bezierLength2(vec2 v) { return v.x * v.x + v.y * v.y; }

vec2 bezierUnit(vec2 v)
{
    const float l = std::sqrt(bezierLength2(v));
    // A zero vector comes back unchanged, which avoids dividing by zero; callers get a zero
    // direction.
    return l > 0.0f ? vec2(v.x / l, v.y / l) : v;
}

int64_t bezierWallClock() { return Timer::now(); }

} // namespace

BezierEditor::BezierEditor()
{
    frameTexture = GUIDraw::createTexture("splineframe.tga", 0, 1);
    // Handle images take slots 0 to 2 and point images 3 to 5, each as normal, hover, selected.
    // drawSelf computes its slot from this order.
    const char* names[6] = {"splinetangent.tga", "splinetangent_hover.tga", "splinetangent_selected.tga",
                            "splinevertex.tga",  "splinevertex_hover.tga",  "splinevertex_selected.tga"};
    for (int i = 0; i < 6; ++i)
        handleTextures[i] = GUIDraw::createTexture(names[i], 0, 1);
    spline.resetToDefault();
    clock = &bezierWallClock;
}

BezierEditor::~BezierEditor() = default;

// With no clock set, the time still comes from the wall clock.
int64_t BezierEditor::now() const { return clock ? clock() : bezierWallClock(); }

// The point and handle edits call this before they change anything.
void BezierEditor::nameUndo(const char* name)
{
    setUndoTag(name);
    applyUndoTag();
}

void BezierEditor::setDesiredSize(float width, float height)
{
    desiredWidth = width;
    desiredHeight = height;
    // From here on setBounds and getDesiredSize keep the control square.
    hasDesiredSize = true;
}

// An index outside the list clears the selection and reports -1. selectedType keeps its old value
// then, so it has a meaning only while selectedIndex is valid.
void BezierEditor::select(int32_t index, HandleType type)
{
    if (index < 0 || index >= int32_t(edited().vertices.size())) {
        selectedIndex = -1;
        onSelect(-1, HandleType::None);
        return;
    }
    selectedIndex = index;
    selectedType = type;
    onSelect(index, type);
}

void BezierEditor::deleteVertex(int32_t index)
{
    std::vector<BezierVertex>& v = edited().vertices;
    // The first and last points stay, since they hold the ends of the curve: of five points only 1
    // to 3 can go. An index of -1 is refused here too, which deleteSelected relies on when nothing
    // is selected.
    if (index <= 0 || index >= int32_t(v.size()) - 1)
        return;
    nameUndo("Delete Spline Point");
    if (hoverIndex == index)
        hoverIndex = -1;
    if (selectedIndex == index) {
        selectedIndex = -1;
        onSelect(-1, HandleType::None);
    }
    v.erase(v.begin() + index);
}

// Splits one segment at t without changing the curve's shape. Take points (0,0) and (1,1) with
// handles (0.4,0) and (-0.4,0): at t = 0.5 the new point is (0.5,0.5) with handles (-0.15,-0.25)
// and (0.15,0.25), and the outer handles shrink to (0.2,0) and (-0.2,0).
void BezierEditor::insertVertex(int32_t segment, float t)
{
    std::vector<BezierVertex>& v = edited().vertices;
    if (segment < 0 || segment >= int32_t(v.size()) - 1)
        return;
    nameUndo("Add Spline Point");
    BezierVertex& a = v[size_t(segment)];
    BezierVertex& b = v[size_t(segment) + 1];
    // The handles are offsets, so they are added to their points to get the four control points
    // the split needs.
    const vec4 control[4] = {vec4(a.pos.x, a.pos.y, 0, 1), vec4(a.pos.x + a.right.x, a.pos.y + a.right.y, 0, 1),
                             vec4(b.pos.x + b.left.x, b.pos.y + b.left.y, 0, 1), vec4(b.pos.x, b.pos.y, 0, 1)};
    vec4 split[8];
    GeomUtil::subdivideBezier(t, control, split);
    auto xy = [](const vec4& p) { return vec2(p.x, p.y); };
    // The first four results are the left half and the last four the right half. split[4] is not
    // read, because the right half begins where the left one ends, at split[3].
    const vec2 a0 = xy(split[0]), a1 = xy(split[1]), a2 = xy(split[2]), a3 = xy(split[3]);
    const vec2 b1 = xy(split[5]), b2 = xy(split[6]), b3 = xy(split[7]);
    a.pos = a0;
    a.right = a1 - a0;
    b.left = b2 - b3;
    b.pos = b3;
    BezierVertex added{a3, a2 - a3, b1 - a3, true, true};
    // Comes last because the insert may move the list's storage, after which a and b no longer
    // refer to the points.
    v.insert(v.begin() + segment + 1, added);
}

void BezierEditor::smoothVertex(int32_t index)
{
    std::vector<BezierVertex>& v = edited().vertices;
    const int32_t count = int32_t(v.size());
    if (index < 0 || index >= count)
        return;
    nameUndo("Smooth Spline Point");
    BezierVertex& V = v[size_t(index)];
    if (index > 0 && index < count - 1) {
        const vec2 P = V.pos;
        // Samples a quarter of a segment away on each side give the direction in which the curve
        // passes the point.
        const vec2 A = edited().evaluateSegment(uint32_t(index - 1), 0.75f);
        const vec2 B = edited().evaluateSegment(uint32_t(index), 0.25f);
        vec2 a = bezierUnit(A - P), b = bezierUnit(B - P);
        if (edited().mirrored) {
            a.x *= 2.0f;
            b.x *= 2.0f;
        }
        // d points towards the previous side, so the left handle follows it and the right handle
        // takes the opposite sign. Both handles then lie on one line, which is what makes the
        // point smooth.
        const vec2 d = bezierUnit(a - b);
        const vec2 toPrev = v[size_t(index) - 1].pos - P, toNext = v[size_t(index) + 1].pos - P;
        // Each handle is half the distance to its neighbour, measured along d. A point at
        // (0.5,0.5) on a flat curve with neighbours at x = 0 and x = 1 gets (-0.25,0) and
        // (0.25,0).
        V.left = d * (0.5f * std::fabs(toPrev.x * d.x + toPrev.y * d.y));
        V.right = d * (-0.5f * std::fabs(toNext.x * d.x + toNext.y * d.y));
    } else if (index == 0 && count > 1) {
        // Dragging holds the first point at x = 0, so the neighbour's x is also the distance to
        // it: 0.4 gives a flat handle of 0.1.
        V.right = vec2(0.25f * v[1].pos.x, 0.0f);
    } else if (index == count - 1 && count > 1) {
        V.left = vec2(0.25f * (v[size_t(index) - 1].pos.x - V.pos.x), 0.0f);
    }
    // Passed as a handle type, so a handle that reaches past a neighbouring point is shortened and
    // does not push this point away.
    if (limitHandles)
        applyHandleLimits(index, HandleType::Left, true);
}

// Zero offsets put the control points on the point itself, which makes a corner. updateHover
// offers such handles again only while Alt or Ctrl is held.
void BezierEditor::sharpenVertex(int32_t index)
{
    std::vector<BezierVertex>& v = edited().vertices;
    if (index < 0 || index >= int32_t(v.size()))
        return;
    nameUndo("Sharpen Spline Point");
    v[size_t(index)].left = vec2();
    v[size_t(index)].right = vec2();
}

// Keeps the point and its handles in x order with both neighbours. A handle may not pass the next
// point, and a point may not pass the end of a neighbour's handle. The type decides what gives
// way: a dragged point moves, a dragged handle is shortened, and a new point shortens its
// neighbours' handles. The checks run in sequence, so each one sees what the ones before it
// changed.
void BezierEditor::applyHandleLimits(int32_t index, HandleType type, bool record)
{
    std::vector<BezierVertex>& v = edited().vertices;
    if (index < 0 || index >= int32_t(v.size()))
        return;
    BezierVertex& V = v[size_t(index)];
    BezierVertex* P = index > 0 ? &v[size_t(index) - 1] : nullptr;
    BezierVertex* N = index + 1 < int32_t(v.size()) ? &v[size_t(index) + 1] : nullptr;
    // A left handle may not point right, nor a right handle left.
    V.left.x = std::min(V.left.x, 0.0f);
    V.right.x = std::max(V.right.x, 0.0f);
    bool prevHandle = false, prevPos = false, nextHandle = false, nextPos = false;
    if (P && P->pos.x + P->right.x > V.pos.x) {
        prevHandle = true;
        // Say P is at 0.2 with a right handle of 0.5, and V is at 0.5. An existing point is moved
        // to the handle's end at 0.7. For a new point the handle is scaled by 0.3 / 0.5 = 0.6, so
        // that it ends at 0.5.
        if (type != HandleType::NewVertex)
            V.pos.x = P->pos.x + P->right.x;
        else if (std::fabs(P->right.x) > 1e-4f)
            P->right = P->right * std::fabs((V.pos.x - P->pos.x) / P->right.x);
        else
            P->right.x = V.pos.x - P->pos.x;
    }
    if (P && P->pos.x > V.pos.x + V.left.x) {
        prevPos = true;
        // With P at 0.4, V at 0.5 and a left handle of -0.3, the handle ends at 0.2. A dragged
        // point moves by 0.2 to 0.7, so the handle ends at 0.4; otherwise the handle shrinks to a
        // third, -0.1, and ends at 0.4 as well.
        if (type == HandleType::Vertex)
            V.pos.x += P->pos.x - (V.pos.x + V.left.x);
        else if (std::fabs(V.left.x) > 1e-4f)
            V.left = V.left * std::fabs((P->pos.x - V.pos.x) / V.left.x);
        else
            V.left.x = P->pos.x - V.pos.x;
    }
    if (N && V.pos.x > N->pos.x + N->left.x) {
        nextHandle = true;
        if (type != HandleType::NewVertex)
            V.pos.x = N->pos.x + N->left.x;
        else if (std::fabs(N->left.x) > 1e-4f)
            N->left = N->left * std::fabs((N->pos.x - V.pos.x) / N->left.x);
        else
            N->left.x = V.pos.x - N->pos.x;
    }
    if (N && V.pos.x + V.right.x > N->pos.x) {
        nextPos = true;
        if (type == HandleType::Vertex)
            V.pos.x -= V.pos.x + V.right.x - N->pos.x;
        else if (std::fabs(V.right.x) > 1e-4f)
            V.right = V.right * ((N->pos.x - V.pos.x) / std::fabs(V.right.x));
        else
            V.right.x = N->pos.x - V.pos.x;
    }
    // The flags tell the drawing what stopped the part. Without record the spline is limited all
    // the same, but the red marks stay as they were.
    if (record) {
        limitPrevHandle = prevHandle;
        limitPrevPos = prevPos;
        limitNextHandle = nextHandle;
        limitNextPos = nextPos;
    }
}

// deleteVertex, smoothVertex and sharpenVertex do not notify. These wrappers add checkChanged, so
// onChange comes once, after the whole edit.
void BezierEditor::deleteSelected()
{
    deleteVertex(selectedIndex);
    checkChanged(true);
}

void BezierEditor::smoothSelected()
{
    smoothVertex(selectedIndex);
    checkChanged(true);
}

void BezierEditor::sharpenSelected()
{
    sharpenVertex(selectedIndex);
    checkChanged(true);
}

void BezierEditor::toggleSplineMirror(bool on)
{
    edited().mirrored = on;
    checkChanged(true);
}

void BezierEditor::toggleGridSnap(bool on)
{
    gridSnap = on;
    checkChanged(true);
}

void BezierEditor::toggleLimitHandles(bool on)
{
    limitHandles = on;
    checkChanged(true);
}

void BezierEditor::toggleShowAllHandles(bool on)
{
    showAllHandles = on;
    checkChanged(true);
}

// Sets the flag alone; the handles stay where they are until one of them is dragged.
void BezierEditor::toggleMirrorAngle(bool on)
{
    if (selectedIndex >= 0 && selectedIndex < int32_t(edited().vertices.size()))
        edited().vertices[size_t(selectedIndex)].mirrorAngle = on;
    checkChanged(true);
}

// Takes effect together with the angle flag, which mouseDrag tests first.
void BezierEditor::toggleMirrorPos(bool on)
{
    if (selectedIndex >= 0 && selectedIndex < int32_t(edited().vertices.size()))
        edited().vertices[size_t(selectedIndex)].mirrorPos = on;
    checkChanged(true);
}

bool BezierEditor::getMirrorAngle() const
{
    return selectedIndex >= 0 && selectedIndex < int32_t(edited().vertices.size()) &&
           edited().vertices[size_t(selectedIndex)].mirrorAngle;
}

bool BezierEditor::getMirrorPos() const
{
    return selectedIndex >= 0 && selectedIndex < int32_t(edited().vertices.size()) &&
           edited().vertices[size_t(selectedIndex)].mirrorPos;
}

bool BezierEditor::checkChanged(bool notify)
{
    // The seed tells a tracked spline from the editor's own, so switching between the two counts
    // as a change even when the points are equal.
    const uint64_t seed = Hash().mix(uint32_t(trackedSpline ? 1 : 0)).get();
    const uint64_t hash = edited().getHash(seed);
    if (hash == lastHash)
        return false;
    // Stored before onChange, so a callback that leads back here does not report the same change
    // again. With notify false the change is absorbed as well, and the next call finds nothing
    // new.
    lastHash = hash;
    if (notify)
        onChange(this);
    return true;
}

vec2 BezierEditor::getEditingBounds() const
{
    const GUIRect& b = getBounds();
    // A mirrored profile keeps the right half for its reflection: in a control 400 pixels wide, x
    // = 1 lies at pixel 200.
    return vec2(edited().mirrored ? b.getWidth() * 0.5f : b.getWidth(), b.getHeight());
}

vec2 BezierEditor::localToBezierSpace(vec2 p) const
{
    const vec2 size = getEditingBounds();
    // A control without width or height gives 0 here, not a division by zero.
    return vec2(size.x > 0.0f ? p.x / size.x : 0.0f, size.y > 0.0f ? p.y / size.y : 0.0f);
}

vec2 BezierEditor::bezierToLocalSpace(vec2 p) const
{
    const vec2 size = getEditingBounds();
    return vec2(p.x * size.x, p.y * size.y);
}

// The first hit wins: points are tried in list order, and a point's handles before the point
// itself, so a handle lying close to its point can still be taken.
void BezierEditor::updateHover(float x, float y)
{
    makeLocalSpace(x, y);
    hoverIndex = -1;
    hoverType = HandleType::Vertex;
    // A handle no longer than 0.01 (its square is 1e-4) lies almost on its point and would hide it
    // from the mouse, so it can be taken only with Alt or Ctrl held.
    const bool override = altDown || controlDown;
    const vec2 size = getEditingBounds();
    auto distance2 = [&](vec2 p) {
        // Measured in pixels, so the pick area is round whatever the shape of the control. An
        // offset of 4 by 4 pixels gives 32, which still takes a point but no longer a handle.
        const float dx = p.x * size.x - x, dy = p.y * size.y - y;
        return dx * dx + dy * dy;
    };
    const std::vector<BezierVertex>& v = edited().vertices;
    for (int32_t i = 0; i < int32_t(v.size()); ++i) {
        const BezierVertex& V = v[size_t(i)];
        if (i == 0 || showAllHandles || i == selectedIndex) {
            // The first point has no segment on its left and the last has none on its right, so
            // those handles do not exist for the mouse.
            if (i > 0 && (bezierLength2(V.left) > 1e-4f || override) && distance2(V.pos + V.left) < kBezierPickRadius2) {
                hoverIndex = i;
                hoverType = HandleType::Left;
                return;
            }
            if (i + 1 < int32_t(v.size()) && (bezierLength2(V.right) > 1e-4f || override) &&
                distance2(V.pos + V.right) < kBezierPickRadius2) {
                hoverIndex = i;
                hoverType = HandleType::Right;
                return;
            }
        }
        if (distance2(V.pos) <= kBezierPickRadius2) {
            hoverIndex = i;
            hoverType = HandleType::Vertex;
            return;
        }
    }
}

void BezierEditor::setBounds(const GUIRect& rect)
{
    if (!hasDesiredSize) {
        Control::setBounds(rect);
        return;
    }
    float x0 = rect.getX0(), y0 = rect.getY0(), w = rect.getWidth(), h = rect.getHeight();
    // The part above the top edge is cut off before the square is measured. With y0 = -20, a
    // height of 300 and a width of 400 the side is 280, and a desired width of 400 then sets x0 to
    // (400 - 280) / 2 = 60.
    if (y0 < 0.0f) {
        h += y0;
        y0 = 0.0f;
    }
    const float side = std::max(0.0f, std::min(w, h));
    if (desiredWidth > side)
        x0 = (desiredWidth - side) * 0.5f;
    Control::setBounds(GUIRect::fromXYWH(x0, y0, side, side));
}

void BezierEditor::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    if (hasDesiredSize) {
        // A fixed size asks for a square of the shorter side and keeps the stretch flags that
        // Control set.
        width = height = std::min(desiredWidth, desiredHeight);
        return;
    }
    stretchX = true;
    height = std::max(width, 256.0f);
}

// The highest set bit of the width gives a power of two of cells, each 8 to 16 pixels wide. A
// width of 600 has bit 9 as its highest, so there are 64 cells of about 9.4 pixels; below 16
// pixels there is one cell.
void BezierEditor::animateSelf()
{
    const uint32_t w = uint32_t(std::max(0.0f, getBounds().getWidth()));
    gridDivisions = 1;
    for (int bit = 16; bit >= 4; --bit)
        if (w & (1u << bit)) {
            gridDivisions = 1u << (bit - 3);
            break;
        }
}

// Later rules overwrite earlier ones: grey, then hover, then selection, then the red of a limit.
// The selected point's neighbours are made visible as well, so the part that stops a drag can be
// seen.
void BezierEditor::applyColorRules(int32_t index, bool& visible, vec4& left, vec4& vertex, vec4& right) const
{
    const vec4 grey(0.25f, 0.25f, 0.25f, 1.0f), white(1.0f, 1.0f, 1.0f, 1.0f);
    left = vertex = right = grey;
    if (index == hoverIndex) {
        if (hoverType == HandleType::Left)
            left = white;
        else if (hoverType == HandleType::Right)
            right = white;
        else
            vertex = white;
    }
    if (index == selectedIndex) {
        vertex = Theme::textPressedColor;
        if (selectedType == HandleType::Left)
            left = Theme::textPressedColor;
        if (selectedType == HandleType::Right)
            right = Theme::textPressedColor;
    }
    visible = showAllHandles || index == selectedIndex;
    if (selectedIndex >= 0 && index == selectedIndex - 1) {
        visible = true;
        // The neighbour's point turns red when the selected handle ran into it, and its handle
        // when that is what stopped the selected point.
        if (limitPrevPos)
            vertex = kBezierLimitRed;
        else if (limitPrevHandle)
            right = kBezierLimitRed;
    }
    // Without the first test, a selection of -1 would make point 0 the right-hand neighbour, since
    // -1 + 1 is 0.
    if (selectedIndex >= 0 && index == selectedIndex + 1) {
        visible = true;
        if (limitNextPos)
            vertex = kBezierLimitRed;
        else if (limitNextHandle)
            left = kBezierLimitRed;
    }
}

void BezierEditor::drawSelf() const
{
    const GUIRect& b = getBounds();
    // Popped at the very end, so a return added in between would leave this scissor in force.
    GUIDraw::pushScissor(b, true);
    if (frameTexture)
        GUIDraw::frame(frameTexture.get(), b, true);
    const BezierSpline& s = edited();
    const vec2 size = getEditingBounds();
    const float ox = b.getX0(), oy = b.getY0();
    auto toScreen = [&](vec2 p) { return vec2(ox + p.x * size.x, oy + p.y * size.y); };
    const size_t count = s.vertices.size();
    // More steps for a wider curve or more points: 400 pixels and four points give 80 * 1.8 = 144.
    // With one or two points the factor stays at 1, which gives 80.
    const int n = std::clamp(int(std::sqrt(16.0f * size.x) * std::max(0.45f * float(count), 1.0f)), 16, 256);

    // The area under the curve, mirrored about x = 1 for a mirrored profile.
    GUIDraw::begin(nullptr);
    for (int i = 1; i <= n && count >= 2; ++i) {
        const vec2 a = s.evaluate(float(i - 1) / float(n)), c = s.evaluate(float(i) / float(n));
        for (int mirror = 0; mirror < (s.mirrored ? 2 : 1); ++mirror) {
            // The reflection takes x to 2 - x: 0.25 becomes 1.75, which falls in the right half of
            // the control.
            const vec2 p0 = mirror ? vec2(2.0f - a.x, a.y) : a, p1 = mirror ? vec2(2.0f - c.x, c.y) : c;
            GUIRect* quad = GUIDraw::inlineRect();
            const vec2 s0 = toScreen(p0), s1 = toScreen(p1), base0 = toScreen(vec2(p0.x, 0.0f)),
                       base1 = toScreen(vec2(p1.x, 0.0f));
            quad->vertex(0) = GUIVertex{s0.x, s0.y, 0, 0, 0.01f, 0.01f, 0.01f, 1.0f};
            quad->vertex(1) = GUIVertex{base0.x, base0.y, 0, 0, 0.01f, 0.01f, 0.01f, 1.0f};
            quad->vertex(2) = GUIVertex{base1.x, base1.y, 0, 0, 0.01f, 0.01f, 0.01f, 1.0f};
            quad->vertex(3) = GUIVertex{s1.x, s1.y, 0, 0, 0.01f, 0.01f, 0.01f, 1.0f};
        }
    }
    GUIDraw::end();

    GUIDraw::begin(nullptr);
    // x from 0 to 1 covers half the width when mirrored, so half as many columns keep the cells
    // equally wide. mouseDrag snaps with the same count, which puts snapped points on the drawn
    // lines.
    const uint32_t columns = s.mirrored ? gridDivisions >> 1 : gridDivisions;
    for (uint32_t i = 1; i < columns; ++i) {
        const float alpha = i % 8 == 0 ? 0.85f : 0.125f;
        const vec2 a = toScreen(vec2(float(i) / float(columns), 0.0f)), c = toScreen(vec2(float(i) / float(columns), 1.0f));
        GUIDraw::line(a.x, a.y, c.x, c.y, 1.0f, 0, 0, 0, alpha);
    }
    for (uint32_t i = 1; i < gridDivisions; ++i) {
        const float alpha = i % 8 == 0 ? 0.85f : 0.125f;
        const vec2 a = toScreen(vec2(0.0f, float(i) / float(gridDivisions)));
        GUIDraw::line(a.x, a.y, b.getX1(), a.y, 1.0f, 0, 0, 0, alpha);
    }
    const vec2 mid = toScreen(vec2(0.0f, 0.5f));
    GUIDraw::line(mid.x, mid.y, b.getX1(), mid.y, 1.0f, 0, 0, 0, 1);
    // Both cases mark the middle of the control, since a mirrored curve has x = 1 at half the
    // width.
    const vec2 axis = toScreen(vec2(s.mirrored ? 1.0f : 0.5f, 0.0f));
    GUIDraw::line(axis.x, axis.y, axis.x, b.getY1(), 1.0f, 0, 0, 0, 1);
    for (int i = 1; i <= n && count >= 2; ++i) {
        const vec2 a = toScreen(s.evaluate(float(i - 1) / float(n))), c = toScreen(s.evaluate(float(i) / float(n)));
        GUIDraw::line(a.x, a.y, c.x, c.y, 1.0f, 0.85f, 0.85f, 0.85f, 1.0f);
    }
    const bool selectionValid = selectedIndex >= 0 && selectedIndex < int32_t(count);
    if (limitHandles && selectionValid) {
        const BezierVertex& V = s.vertices[size_t(selectedIndex)];
        auto limitLine = [&](float x) {
            const vec2 a = toScreen(vec2(x, 0.0f));
            GUIDraw::line(a.x, a.y, a.x, b.getY1(), 1.0f, 0.75f, 0.0f, 0.1875f, 0.75f);
        };
        // The line stands where the two parts met: at the end of the selected handle if that
        // reached the neighbour, or at the selected point if the neighbour's handle reached it.
        if (limitPrevPos)
            limitLine(V.pos.x + V.left.x);
        else if (limitPrevHandle)
            limitLine(V.pos.x);
        if (limitNextPos)
            limitLine(V.pos.x + V.right.x);
        else if (limitNextHandle)
            limitLine(V.pos.x);
    }
    for (size_t i = 0; i < count; ++i) {
        bool visible = false;
        vec4 left, vertex, right;
        applyColorRules(int32_t(i), visible, left, vertex, right);
        if (!visible)
            continue;
        const BezierVertex& V = s.vertices[i];
        const vec2 p = toScreen(V.pos);
        if (i > 0) {
            const vec2 h = toScreen(V.pos + V.left);
            GUIDraw::line(p.x, p.y, h.x, h.y, 1.0f, left.x, left.y, left.z, left.w);
        }
        if (i + 1 < count) {
            const vec2 h = toScreen(V.pos + V.right);
            GUIDraw::line(p.x, p.y, h.x, h.y, 1.0f, right.x, right.y, right.z, right.w);
        }
    }
    GUIDraw::end();

    // Sprites: 0 normal, 1 hover, 2 selected; vertices first, then the handles.
    auto spriteState = [&](int32_t i, HandleType part) {
        // A point just added has the type NewVertex, which equals no part asked for here, so it is
        // not drawn as selected until mouseUp turns it into an ordinary one.
        if (i == selectedIndex && selectedType == part && selectedType != HandleType::NewVertex)
            return 2;
        return i == hoverIndex && hoverType == part ? 1 : 0;
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (int state = 0; state < 3; ++state) {
            // One begin and end per image, so the points are walked once for each of the six, and
            // a sprite is drawn in the walk that matches its state.
            const GUITexture* texture = handleTextures[(pass == 0 ? 3 : 0) + state].get();
            if (!texture)
                continue;
            const float hw = texture->pointWidth() * 0.5f, hh = texture->pointHeight() * 0.5f;
            GUIDraw::begin(texture);
            for (size_t i = 0; i < count; ++i) {
                bool visible = false;
                vec4 left, vertex, right;
                applyColorRules(int32_t(i), visible, left, vertex, right);
                const BezierVertex& V = s.vertices[i];
                auto sprite = [&](vec2 at, const vec4& colour) {
                    const vec2 p = toScreen(at);
                    GUIRect r(p.x - hw, p.y - hh, p.x + hw, p.y + hh);
                    r.setColor(colour);
                    GUIDraw::rect(r);
                };
                // Points are drawn whether visible or not; the flag decides about handles alone.
                if (pass == 0) {
                    if (spriteState(int32_t(i), HandleType::Vertex) == state)
                        sprite(V.pos, vertex);
                    continue;
                }
                if (!visible)
                    continue;
                // A handle shorter than 0.005 (2.5e-5 squared) gets no sprite, since it would
                // cover its own point.
                if (i > 0 && bezierLength2(V.left) > 2.5e-5f && spriteState(int32_t(i), HandleType::Left) == state)
                    sprite(V.pos + V.left, left);
                if (i + 1 < count && bezierLength2(V.right) > 2.5e-5f &&
                    spriteState(int32_t(i), HandleType::Right) == state)
                    sprite(V.pos + V.right, right);
            }
            GUIDraw::end();
        }
    }
    GUIDraw::popScissor();
}

bool BezierEditor::getChildScissor(rux::Rect& rect) const
{
    const GUIRect w = getWorldBounds();
    const float y0 = std::max(0.0f, w.getY0());
    // Clamped before the conversion, because a negative float has no defined unsigned value. The
    // part above the top edge also comes off the height: from -20 to 236 gives y = 0 and a height
    // of 236.
    rect = {uint32_t(std::max(0.0f, w.getX0())), uint32_t(y0), uint32_t(std::max(0.0f, w.getWidth())),
            uint32_t(std::max(0.0f, w.getY1() - y0))};
    return true;
}

void BezierEditor::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    (void)input;
    if (!getEnabled())
        return;
    std::vector<BezierVertex>& v = edited().vertices;
    if (button == Input::RMB) {
        rightDownTime = now();
        // The right button acts on the hover found earlier, not at this position, so the index is
        // tested against the list as it is now.
        if (hoverIndex >= 0 && hoverIndex < int32_t(v.size())) {
            BezierVertex& V = v[size_t(hoverIndex)];
            if (hoverType == HandleType::Left) {
                nameUndo("Delete Spline Handle");
                V.left = vec2();
            } else if (hoverType == HandleType::Right) {
                nameUndo("Delete Spline Handle");
                V.right = vec2();
            } else if (hoverType == HandleType::Vertex) {
                deleteVertex(hoverIndex);
            }
        }
    } else if (button == Input::MMB) {
        middleDownTime = now();
    } else if (button == Input::LMB) {
        leftDownTime = now();
        // Looked up again at the click itself, so the selection does not depend on an earlier
        // mouse move.
        updateHover(x, y);
        select(hoverIndex, hoverType);
        // The press hit no part. If it is near enough to the curve, the curve gets a new point
        // there.
        if (selectedIndex < 0 && v.size() >= 2) {
            float lx = x, ly = y;
            makeLocalSpace(lx, ly);
            const vec2 p = localToBezierSpace(vec2(lx, ly));
            const float t = edited().solveForClosestT(p);
            const vec2 c = edited().evaluate(t);
            const vec2 size = getEditingBounds();
            const float dx = (p.x - c.x) * size.x, dy = (p.y - c.y) * size.y;
            if (dx * dx + dy * dy <= kBezierPickRadius2) {
                // t runs over the whole curve. With four points, t = 0.5 gives u = 1.5, which is
                // segment 1 at 0.5; t = 1 gives u = 3, and the clamp turns that into segment 2 at
                // 1.
                const float u = t * float(v.size() - 1);
                const int32_t k = std::clamp(int32_t(std::floor(u)), 0, int32_t(v.size()) - 2);
                insertVertex(k, u - float(k));
                // This type lets the same press go on to pull both handles out of the new point.
                select(k + 1, HandleType::NewVertex);
                if (limitHandles && selectedIndex > 0 && selectedIndex + 1 < int32_t(v.size())) {
                    BezierVertex& added = v[size_t(selectedIndex)];
                    added.pos.x = std::clamp(added.pos.x, v[size_t(selectedIndex) - 1].pos.x,
                                             v[size_t(selectedIndex) + 1].pos.x);
                    // With the new-point type the neighbours' handles are shortened and the point
                    // stays where it was put.
                    applyHandleLimits(selectedIndex, selectedType, true);
                }
            }
        }
    }
    checkChanged(true);
}

void BezierEditor::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    (void)x, (void)y, (void)input;
    if (button == Input::RMB)
        rightDownTime = 0;
    else if (button == Input::MMB)
        middleDownTime = 0;
    else if (button == Input::LMB) {
        selectedType = selectedType == HandleType::NewVertex ? HandleType::Vertex : selectedType;
        leftDownTime = 0;
    }
    checkChanged(true);
}

void BezierEditor::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    (void)dx, (void)dy;
    if (!getEnabled() || button != Input::LMB)
        return;
    // Cleared on each step, so a red mark goes away as soon as the part is free again.
    limitPrevPos = limitPrevHandle = limitNextHandle = limitNextPos = false;
    std::vector<BezierVertex>& v = edited().vertices;
    if (selectedIndex < 0 || selectedIndex >= int32_t(v.size()))
        return;
    makeLocalSpace(x, y);
    vec2 u = localToBezierSpace(vec2(x, y));
    // Shift reverses the grid setting: it snaps when the grid is off and moves freely when it is
    // on.
    const bool snap = gridSnap != (shiftDown || input.isShiftModDown(true));
    if (snap) {
        const float ddx = float(edited().mirrored ? gridDivisions >> 1 : gridDivisions);
        const float ddy = float(gridDivisions);
        // One division halves to zero columns for a mirrored spline, and the division below would
        // fail. With 64 columns, 0.26 becomes 17 / 64 = 0.265625.
        if (ddx > 0.0f)
            u.x = std::floor(u.x * ddx + 0.5f) / ddx;
        u.y = std::floor(u.y * ddy + 0.5f) / ddy;
    } else if (std::fabs(u.y - 0.5f) < 0.5f / float(std::max(gridDivisions, 1u))) {
        u.y = 0.5f;
    }
    u.x = std::clamp(u.x, 0.0f, 1.0f);
    u.y = std::clamp(u.y, 0.0f, 1.0f);
    BezierVertex& V = v[size_t(selectedIndex)];
    // Turns the other handle to the opposite side of the moved one. With the position flag it
    // copies the length too; otherwise it keeps its own, so moving one handle to (0.3,0) sets one
    // of length 0.1 to (-0.1,0). A moved handle that is nearly zero has no usable direction and
    // leaves the other alone.
    auto mirrorOpposite = [&](const vec2& moved, vec2& opposite) {
        if (!V.mirrorAngle)
            return;
        if (V.mirrorPos)
            opposite = -moved;
        else if (bezierLength2(moved) > 4e-5f)
            opposite = bezierUnit(-moved) * std::sqrt(bezierLength2(opposite));
    };
    switch (selectedType) {
    case HandleType::Left:
        nameUndo("Move Spline Handle");
        V.left = u - V.pos;
        if (limitHandles)
            V.left.x = std::min(V.left.x, 0.0f);
        mirrorOpposite(V.left, V.right);
        break;
    case HandleType::Vertex:
        nameUndo("Move Spline Point");
        // The end points move in y alone, so the curve runs from x = 0 to x = 1 throughout.
        if (selectedIndex == 0)
            V.pos = vec2(0.0f, u.y);
        else if (selectedIndex == int32_t(v.size()) - 1)
            V.pos = vec2(1.0f, u.y);
        else
            V.pos = u;
        break;
    case HandleType::Right:
        nameUndo("Move Spline Handle");
        V.right = u - V.pos;
        if (limitHandles)
            V.right.x = std::max(V.right.x, 0.0f);
        mirrorOpposite(V.right, V.left);
        break;
    case HandleType::NewVertex: {
        // Until then the point keeps the handles the split gave it.
        if (now() - leftDownTime < kBezierNewVertexDelay)
            return;
        nameUndo("Move Spline Handle");
        const vec2 f = u - V.pos;
        // Still close to the point: both handles are zero, which makes a corner and not two tiny
        // handles of random direction.
        if (bezierLength2(f) > 4e-5f) {
            V.right = f;
            V.left = -f;
        } else {
            V.right = V.left = vec2();
        }
        break;
    }
    case HandleType::None:
        break;
    }
    // Runs after the mirroring, because the opposite handle may now reach past a neighbour as
    // well.
    if (limitHandles)
        applyHandleLimits(selectedIndex, selectedType, true);
    checkChanged(true);
}

void BezierEditor::mouseMove(float x, float y, float dx, float dy, const Input& input)
{
    (void)dx, (void)dy, (void)input;
    if (getEnabled())
        updateHover(x, y);
}

// Both keys return true even when nothing is deleted, as with an end point selected.
bool BezierEditor::focusedInputKey(const Input& input)
{
    if (!input.keys[Input::Backspace].pressed && !input.keys[Input::Del].pressed)
        return false;
    deleteSelected();
    return true;
}

void BezierEditor::globalInputKey(const Input& input)
{
    shiftDown = input.isShiftModDown(true);
    controlDown = input.isControlModDown(true);
    altDown = input.isAltModDown(true);
    const bool any = shiftDown || controlDown || altDown;
    // Pushed when the first modifier goes down and popped when the last is released, with
    // sHasCursor keeping the two in balance.
    if (any && !sHasCursor) {
        if (!windowVisible || !windowVisible())
            return;
        sHasCursor = true;
        // Pushes a copy of the current cursor. updateCursorState then changes the copy, and the
        // pop brings the earlier one back.
        WindowSystem::pushMouseCursor(WindowSystem::getMouseCursor());
    } else if (!any && sHasCursor) {
        WindowSystem::popMouseCursor();
        sHasCursor = false;
    }
    // Runs on each call, so going from Shift to Ctrl without releasing both still changes the
    // cursor.
    updateCursorState();
    // Also catches changes made to the spline by something other than this editor's own handlers.
    checkChanged(true);
}

void BezierEditor::updateCursorState()
{
    if (!sHasCursor)
        return;
    // Crosshair for snapping, the diagonal for the override, the hand for Alt; the last wins.
    if (shiftDown)
        WindowSystem::setMouseCursor(2);
    if (controlDown)
        WindowSystem::setMouseCursor(7);
    if (altDown)
        WindowSystem::setMouseCursor(3);
}

} // namespace qorv
