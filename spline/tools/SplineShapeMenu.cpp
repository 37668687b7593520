// The right-click menu of a spline shape, point or handle: settles the selection the
// items act on, then offers delete, duplicate, group, the spline's own shape items and
// the point smoothing and handle options.

#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"
#include "spline/SplineBase.h"
#include "spline/tools/SplineDelegate.h"

#include <string>

namespace qorv {

namespace {

constexpr float kShapeMenuCaptionWidth = 180.0f;

ControlCallback shapeMenuAction(Function<void()> action)
{
    ControlCallback callback;
    callback = std::move(action);
    return callback;
}

} // namespace

void SplineDelegate::populateContextMenuForShape(ContextMenu* menu, SplineSubPoint clicked)
{
    SplineBase* spline = getSpline();
    if (!menu || !spline)
        return;
    // A click on a symmetry instance acts on the shape it was made from.
    clicked.shape = spline->getShapeOriginal(clicked.shape);
    const bool wholeShape = clicked.point == -1;

    bool manyShapes = false;
    bool manyPoints = false;
    if (pointIsSelected(clicked.shape, clicked.point)) {
        if (!wholeShape)
            manyPoints = getSelectedPoints().size() >= 2;
        else
            manyShapes = getSelectedShapes(false).size() >= 2;
    } else if (!wholeShape) {
        selectPoint(clicked.shape, clicked.point, false, false);
        manyPoints = getSelectedPoints().size() >= 2;
    } else {
        if (!shapeIsSelected(clicked.shape))
            selectShape(clicked.shape, false, false);
        manyShapes = getSelectedShapes(false).size() >= 2;
    }

    std::string name;
    std::string label = "Shape";
    if (spline->shapeExists(clicked.shape))
        name = label = spline->getShape(clicked.shape).name;
    if (manyShapes) {
        name = label = std::to_string(getSelectedShapes(false).size()) + " Shapes";
    } else if (manyPoints) {
        name = std::to_string(getSelectedPoints().size()) + " Points";
        label = "Shape";
    }
    name = menu->getFont().createTruncatedString(name, kShapeMenuCaptionWidth);
    label = menu->getFont().createTruncatedString(label, kShapeMenuCaptionWidth);

    SplineDelegate* self = this;
    if (clicked.element == SplinePointElement::InHandle || clicked.element == SplinePointElement::OutHandle) {
        menu->addItem("Delete Handle", shapeMenuAction([spline, clicked]() { spline->retractHandles(clicked); }));
    } else if (!wholeShape) {
        const char* what = getSelectedPoints().size() >= 2 ? "Delete Points" : "Delete Point";
        menu->addItem(what, shapeMenuAction([self]() { self->deleteSelection(false); }));
    } else {
        menu->addItem("Delete " + name, shapeMenuAction([self]() { self->deleteSelection(false); }));
    }
    menu->addItem("Duplicate " + label, shapeMenuAction([self]() { self->duplicateSelection(); }));
    if (wholeShape)
        menu->addItem("Group " + label, shapeMenuAction([self]() { self->groupSelection(); }));

    // The selection is already settled above; there is nothing to re-establish.
    spline->populateContextMenuForShape(menu, {clicked.shape, clicked.point}, getSelectedShapes(false),
                                        Function<void()>([]() {}));

    SplineSubPoint asPoint;
    asPoint.shape = clicked.shape;
    asPoint.point = clicked.point;
    if (clicked.point < 0 || !spline->indexExists(asPoint))
        return;
    menu->addSeparator();
    auto forEachSelectedPoint = [self, spline](auto edit) {
        return shapeMenuAction([self, spline, edit]() {
            for (const SplineIndex& p : self->getSelectedPoints()) {
                SplineSubPoint sub;
                sub.shape = p.shape;
                sub.point = p.point;
                edit(*spline, sub);
            }
        });
    };
    menu->addItem(manyPoints ? "Smooth Points" : "Smooth Point",
                  forEachSelectedPoint([](SplineBase& s, const SplineSubPoint& p) { s.autoPlaceHandles(p, 1.0f); }));
    menu->addItem(manyPoints ? "Sharpen Points" : "Sharpen Point",
                  forEachSelectedPoint([](SplineBase& s, const SplineSubPoint& p) { s.retractHandles(p); }));

    // The flags are read when the item is chosen, so that the action and its check
    // mark agree with the clicked point as it is then.
    const SplineIndex at{clicked.shape, clicked.point};
    const uint64_t clickedUID = spline->getShapeUID(clicked.shape);
    auto clickedPoint = [spline, clickedUID, at]() -> const SplinePoint* {
        const int32_t shape = spline->findShapeFromUID(clickedUID);
        if (shape < 0 || at.point >= spline->getPointsInShape(shape))
            return nullptr;
        return &spline->getShape(shape).points[size_t(at.point)];
    };
    // A checkable item per point flag: checked as the clicked point has it, choosing
    // gives every selected point the opposite of the clicked point's flag.
    auto addFlagItem = [&](const char* caption, bool SplinePoint::*flag) {
        const unsigned item = menu->addItem(caption, shapeMenuAction([self, spline, clickedPoint, flag]() {
            const SplinePoint* p = clickedPoint();
            if (!p)
                return;
            const bool on = !(p->*flag);
            for (const SplineIndex& sel : self->getSelectedPoints())
                spline->getPoint(sel).*flag = on;
        }));
        menu->setCheckedFunc(int(item), Function<bool(int)>([clickedPoint, flag](int) {
            const SplinePoint* p = clickedPoint();
            return p && p->*flag;
        }));
    };
    addFlagItem("Mirror Handles", &SplinePoint::mirroredHandles);
    addFlagItem("Link Lengths", &SplinePoint::linkedLengths);
}

} // namespace qorv
