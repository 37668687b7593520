// The spline's own right-click items for a shape, added after those of the selection.

#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"
#include "spline/SplineBase.h"

#include <algorithm>

namespace qorv {

namespace {

constexpr float kShapeMenuLabelWidth = 180.0f;

} // namespace

void SplineBase::populateContextMenuForShape(ContextMenu* menu, SplineIndex clicked,
                                             const std::unordered_set<int32_t>& selected,
                                             const Function<void()>& reselect)
{
    const int32_t shape = clicked.shape;
    if (!menu || !shapeExists(shape))
        return;
    const bool inSelection = selected.count(shape) != 0;
    const bool multi = selected.size() >= 2;
    const int32_t source = getShapeOriginal(shape);
    const bool visible = shapeExists(source) ? getShape(source).visible : getShape(shape).visible;
    // A group has no points of its own; among several selected shapes it counts as one
    // of them, so the entries act on the others too.
    const bool group = !(multi && inSelection) && (!shapeExists(source) || getShape(source).points.empty());
    const std::string label = menu->getFont().createTruncatedString(getShape(shape).name, kShapeMenuLabelWidth);

    // Held by uid: the actions run after the menu closes, when indices may have moved. A
    // click outside the selection acts on the clicked shape alone.
    std::vector<uint64_t> targets;
    if (inSelection)
        for (int32_t s : selected)
            targets.push_back(shapeExists(s) ? getShapeUID(s) : ~uint64_t(0));
    else
        targets.push_back(getShapeUID(shape));

    // The spline outlives any menu opened on it.
    SplineBase* self = this;
    const uint64_t clickedUID = getShapeUID(shape);
    auto forEachTarget = [self, targets, reselect](auto edit) {
        ControlCallback callback;
        callback = [self, targets, reselect, edit]() {
            if (reselect)
                reselect();
            for (uint64_t uid : targets)
                edit(*self, self->findShapeFromUID(uid));
            self->shapesChanged();
        };
        return callback;
    };
    // Every target takes the opposite of the clicked shape's flag as it is at the click,
    // read once before any target changes.
    auto toggleFromClicked = [self, targets, reselect, clickedUID](bool (SplineBase::*get)(int32_t) const,
                                                                   void (SplineBase::*set)(int32_t, bool)) {
        ControlCallback callback;
        callback = [self, targets, reselect, clickedUID, get, set]() {
            if (reselect)
                reselect();
            const bool was = (self->*get)(self->findShapeFromUID(clickedUID));
            for (uint64_t uid : targets)
                (self->*set)(self->findShapeFromUID(uid), !was);
            self->shapesChanged();
        };
        return callback;
    };
    const auto notGroup = Function<bool(int)>([group](int) { return !group; });
    // Symmetry instances come only with the spline's symmetry settings; a spline without
    // them offers the entries disabled.
    const auto symmetryOn = [self] { return self->symmetryEnabled(); };

    menu->addItem(std::string(visible ? "Hide " : "Show ") + label,
                  forEachTarget([visible](SplineBase& s, int32_t t) { s.setShapeVisible(t, !visible); }));

    unsigned item = menu->addItem(
        "Use Symmetry", toggleFromClicked(&SplineBase::getShapeSymmetryEnabled, &SplineBase::setShapeSymmetryEnabled));
    menu->setEnabledFunc(int(item), Function<bool(int)>([symmetryOn, group](int) { return symmetryOn() && !group; }));
    menu->setCheckedFunc(int(item), Function<bool(int)>([self, symmetryOn, group, clickedUID](int) {
        return !group && symmetryOn() && self->getShapeSymmetryEnabled(self->findShapeFromUID(clickedUID));
    }));

    item = menu->addItem("Bake Symmetry", forEachTarget([](SplineBase& s, int32_t t) { s.bakeShapeSymmetry(t); }));
    menu->setEnabledFunc(int(item), Function<bool(int)>([self, symmetryOn, group, clickedUID](int) {
        return symmetryOn() && !group && self->getShapeSymmetryEnabled(self->findShapeFromUID(clickedUID));
    }));

    const std::string target = group ? std::string("Shape") : label;
    item = menu->addItem("Reverse " + target, forEachTarget([](SplineBase& s, int32_t t) { s.reverseShape(t); }));
    menu->setEnabledFunc(int(item), notGroup);

    if (renderMode != SplineRenderMode::Solid) {
        item = menu->addItem("Loop " + target, toggleFromClicked(&SplineBase::shapeIsClosed, &SplineBase::setShapeLooped));
        menu->setEnabledFunc(int(item), notGroup);
        menu->setCheckedFunc(int(item), Function<bool(int)>([self, clickedUID](int) {
            return self->shapeIsClosed(self->findShapeFromUID(clickedUID));
        }));
    }
    if (renderMode == SplineRenderMode::Tube) {
        item = menu->addItem("Mirror Texture",
                             toggleFromClicked(&SplineBase::shapeIsUFlipped, &SplineBase::setShapeUFlipped));
        menu->setEnabledFunc(int(item), notGroup);
        menu->setCheckedFunc(int(item), Function<bool(int)>([self, clickedUID](int) {
            return self->shapeIsUFlipped(self->findShapeFromUID(clickedUID));
        }));
    }
}

} // namespace qorv
