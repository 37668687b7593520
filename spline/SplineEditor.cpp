/*
 * Draws curves as short line segments and turns mouse events into changes to the handles of the
 * first curve in a list. Mouse positions pass through toCurve into curve units and are compared
 * with the handles; a change ends in commitEdit, which brings the other curves in line and runs
 * the callback. canEdit gates presses and drags, so a disabled control or differing curves stay
 * untouched. A drag spans several events: mouseDown stores an index in selectedHandle, mouseDrag
 * moves that handle, and mouseUp or a removal sets the index back to -1.
 */
#include "spline/SplineEditor.h"

#include "geometry/Spline.h"
#include "gui/GUIDraw.h"
#include "gui/PrintAt.h"
#include "gui/Theme.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// The end handles stay this far inside the square and away from their neighbour.
constexpr float kCurveEditorEndMargin = 1.0f / 256.0f;
// A power of two makes the step of 1/128 exact in a float, so the last segment ends at exactly 1.
constexpr int kCurveEditorSegments = 128;

} // namespace

SplineEditor::SplineEditor()
{
    frameImage = GUIDraw::createTexture("splineframe.tga", 0, 1);
    vertexImage = GUIDraw::createTexture("splinevertex.tga", 0, 1);
    lineImage = GUIDraw::createTexture("splineline.tga", 0, 1);
}

SplineEditor::~SplineEditor() = default;

void SplineEditor::setSpline(Spline* spline)
{
    splines.clear();
    if (spline)
        splines.push_back(spline);
}

void SplineEditor::setSplines(const Array<Spline*>& list)
{
    splines = list;
}

bool SplineEditor::valuesAgree() const
{
    for (uint64_t i = 1; i < splines.size(); ++i) {
        const Spline* a = splines[0];
        const Spline* b = splines[i];
        // When either pointer is null the pointers themselves are compared: two nulls agree, a
        // null and a curve do not, and neither is dereferenced.
        if (!a || !b ? a != b : !(*a == *b))
            return false;
    }
    return true;
}

std::vector<SplineEditor::Backdrop> SplineEditor::getBackdropCurves() const
{
    std::vector<Backdrop> result;
    for (size_t i = 0; i < backgroundSplines.size(); ++i)
        result.push_back({backgroundSplines[i], i < backgroundColors.size() ? backgroundColors[i] : vec4(1, 1, 1, 1)});
    return result;
}

void SplineEditor::drawCurve(const Spline* spline, const vec4& c) const
{
    if (!spline || spline->handles.empty())
        return;
    const GUIRect& b = getBounds();
    // One less than the size keeps the far end of a line inside the bounds: a width of 256 maps
    // 0..1 to 0..255.
    const float w = b.getWidth() - 1.0f, h = b.getHeight() - 1.0f;
    const float x0 = b.getX0(), y0 = b.getY0();
    const float step = 1.0f / float(kCurveEditorSegments);
    float previous = spline->handles.front().y;
    for (int i = 1; i <= kCurveEditorSegments; ++i) {
        const float t = float(i) * step;
        // A smooth curve can overshoot between its handles; a value of 1.1 is drawn at 1, along
        // the square's edge.
        const float v = std::clamp(spline->eval(t), 0.0f, 1.0f);
        GUIDraw::line((t - step) * w + x0, previous * h + y0, t * w + x0, v * h + y0, 1.0f, c.x, c.y, c.z, c.w);
        previous = v;
    }
}

void SplineEditor::drawSelf() const
{
    const GUIRect& b = getBounds();
    // Scissors are in the frame's points: the bounds are the parent's.
    GUIDraw::pushScissor(getWorldBounds(), true);
    if (drawFrame && frameImage) {
        GUIDraw::begin(frameImage.get());
        GUIDraw::stretchedFrameRect(b, frameImage->pointWidth(), frameImage->pointHeight(), true);
        GUIDraw::end();
    }
    const float x0 = b.getX0(), y0 = b.getY0();
    const float w = b.getWidth() - 1.0f, h = b.getHeight() - 1.0f;
    if (drawGrid) {
        GUIDraw::begin(lineImage.get());
        GUIDraw::line(x0, y0, x0 + w, y0 + h, 1.0f, 1, 1, 1, 1);
        for (int i = 1; i <= 3; ++i) {
            const float fx = x0 + float(i) * w / 4.0f, fy = y0 + float(i) * h / 4.0f;
            GUIDraw::line(x0, fy, x0 + w, fy, 1.0f, 1, 1, 1, 1);
            GUIDraw::line(fx, y0, fx, y0 + h, 1.0f, 1, 1, 1, 1);
        }
        GUIDraw::end();
    }
    if (valuesAgree()) {
        // Disabled: a quarter of the colour at a quarter alpha.
        auto shown = [this](vec4 c) { return getEnabled() ? c : vec4(c.x * 0.25f, c.y * 0.25f, c.z * 0.25f, 0.25f); };
        GUIDraw::begin(lineImage.get());
        // The background curves go first so that the edited curve lies on top of them.
        for (size_t i = 0; i < backgroundSplines.size(); ++i)
            drawCurve(backgroundSplines[i], shown(i < backgroundColors.size() ? backgroundColors[i] : vec4(1, 1, 1, 1)));
        drawCurve(getSpline(), shown(color));
        GUIDraw::end();
        const Spline* edited = getSpline();
        if (getEnabled() && edited && vertexImage) {
            const float iw = vertexImage->pointWidth(), ih = vertexImage->pointHeight();
            GUIDraw::begin(vertexImage.get());
            for (const Spline::Handle& handle : edited->handles) {
                // Handles scale by the full size, as toCurve divides by it, so a click on a drawn
                // handle maps back to its coordinates: 0.5 in a width of 256 is centred on 128.
                const float cx = x0 + handle.x * b.getWidth(), cy = y0 + handle.y * b.getHeight();
                GUIDraw::rect(GUIRect(cx - iw * 0.5f, cy - ih * 0.5f, cx + iw * 0.5f, cy + ih * 0.5f));
            }
            GUIDraw::end();
        }
    } else {
        Font font = getFont();
        font.setColor(Theme::textColor);
        const float tw = std::round(font.getStringWidth("MIXED"));
        printAt(font, "MIXED", std::round(x0 + (b.getWidth() - tw) * 0.5f),
                std::round(y0 + (b.getHeight() - font.getSize()) * 0.5f));
    }
    // Both branches above end up here, which keeps the scissor push and pop balanced.
    GUIDraw::popScissor();
}

bool SplineEditor::canEdit() const
{
    // A true result guarantees that splines[0] exists and is not null; the mouse handlers index it
    // on that promise.
    return splines.size() > 0 && splines[0] && getEnabled() && valuesAgree();
}

void SplineEditor::toCurve(float& x, float& y) const
{
    makeLocalSpace(x, y);
    // The lower limit of 1 avoids a division by zero in a collapsed control. The result is not
    // clamped, since mouseDrag must see when a position has left the square.
    const float w = std::max(getBounds().getWidth(), 1.0f), h = std::max(getBounds().getHeight(), 1.0f);
    x /= w;
    y /= h;
}

void SplineEditor::handleHitSize(float& w, float& h) const
{
    const float iw = vertexImage ? vertexImage->pointWidth() : 8.0f;
    const float ih = vertexImage ? vertexImage->pointHeight() : 8.0f;
    // mouseDown allows this distance to either side of a handle's centre. With the 8 pixel
    // fallback in a width of 256 that is 0.03125 each way.
    w = std::max(iw, 1.0f) / std::max(getBounds().getWidth(), 1.0f);
    h = std::max(ih, 1.0f) / std::max(getBounds().getHeight(), 1.0f);
}

void SplineEditor::commitEdit()
{
    Spline* edited = splines[0];
    // The slopes come first so that the copies carry them, and the callback last so that the owner
    // finds the curves already equal. The first curve must not be null.
    edited->computeDerivatives();
    for (uint64_t i = 1; i < splines.size(); ++i)
        if (splines[i])
            *splines[i] = *edited;
    changeCallback(this);
}

void SplineEditor::splineChanged()
{
    // There is no check for agreement here: curves that differ are overwritten with the first one.
    if (getSpline())
        commitEdit();
    else
        changeCallback(this);
}

void SplineEditor::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    (void)input;
    if (!canEdit())
        return;
    toCurve(x, y);
    float hw, hh;
    handleHitSize(hw, hh);
    std::vector<Spline::Handle>& handles = splines[0]->handles;
    auto hit = [&](const Spline::Handle& handle) { return std::fabs(handle.x - x) <= hw && std::fabs(handle.y - y) <= hh; };
    if (button == Input::LMB) {
        // Handles are tested before anything is inserted, so a click close to one picks it instead
        // of adding another beside it. Where two overlap, the lower index wins. Picking alone runs
        // no callback.
        for (size_t i = 0; i < handles.size(); ++i)
            if (hit(handles[i])) {
                selectedHandle = int32_t(i);
                return;
            }
        if (handles.size() < 2)
            return;
        // A click between two handles takes the index of the right one: with x at 0, 0.5 and 1, a
        // click at 0.25 goes in at 1. Past the last handle the loop ends without a change.
        for (size_t i = 1; i < handles.size(); ++i)
            if (handles[i].x > x) {
                Spline::Handle added;
                added.x = x;
                added.y = y;
                handles.insert(handles.begin() + ptrdiff_t(i), added);
                // The new handle is selected at once, so the same press can go on to drag it.
                selectedHandle = int32_t(i);
                commitEdit();
                return;
            }
    } else if (button == Input::RMB && handles.size() >= 3) {
        for (size_t i = 1; i + 1 < handles.size(); ++i)
            if (hit(handles[i])) {
                handles.erase(handles.begin() + ptrdiff_t(i));
                if (selectedHandle >= int32_t(handles.size()))
                    selectedHandle = -1;
                commitEdit();
                return;
            }
    }
}

void SplineEditor::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    (void)x, (void)y, (void)input;
    if (button == Input::LMB)
        selectedHandle = -1;
}

void SplineEditor::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    (void)button, (void)dx, (void)dy, (void)input;
    if (!canEdit() || selectedHandle < 0)
        return;
    std::vector<Spline::Handle>& handles = splines[0]->handles;
    // The selection is a bare index that survives a change of curves or handles between events, so
    // it is checked again before use.
    if (size_t(selectedHandle) >= handles.size()) {
        selectedHandle = -1;
        return;
    }
    toCurve(x, y);
    const size_t i = size_t(selectedHandle);
    Spline::Handle& handle = handles[i];
    handle.x = x;
    handle.y = y;
    const float prev = i == 0 ? 0.0f : handles[i - 1].x;
    const float next = i + 1 == handles.size() ? 1.0f : handles[i + 1].x;
    if (i == 0 || i + 1 == handles.size()) {
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // does not allow, when the neighbour is closer than two margins.
        handle.x = std::clamp(handle.x, prev + kCurveEditorEndMargin, std::max(prev + kCurveEditorEndMargin, next - kCurveEditorEndMargin));
    } else if (handle.x >= next || handle.x <= prev || handle.y >= 1.0f || handle.y <= 0.0f) {
        // The erase invalidates the handle reference, so this branch must return without touching
        // it again.
        handles.erase(handles.begin() + ptrdiff_t(i));
        selectedHandle = -1;
        commitEdit();
        return;
    }
    if (selectedHandle >= 0) {
        handle.x = std::clamp(handle.x, 0.0f, 1.0f);
        // This matters for the end handles, which stay when dragged out: a height of 1.2 becomes
        // 1.
        handle.y = std::clamp(handle.y, 0.0f, 1.0f);
    }
    commitEdit();
}

} // namespace qorv
