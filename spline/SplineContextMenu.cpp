// The spline's own right-click items for a shape, added after those of the selection.

#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"
#include "spline/SplineBase.h"

#include <algorithm>

namespace qorv {

void SplineBase::populateContextMenuForShape(ContextMenu* menu, SplineIndex clicked,
                                             const std::unordered_set<int32_t>& selected,
                                             const Function<void()>& reselect)
{
    if (!menu || !shapeExists(clicked.shape))
        return;
    // Held by uid: the actions run after the menu closes, when indices may have moved.
    std::vector<uint64_t> targets;
    std::vector<int32_t> sorted(selected.begin(), selected.end());
    std::sort(sorted.begin(), sorted.end());
    for (int32_t shape : sorted)
        if (shapeExists(shape))
            targets.push_back(getShapeUID(shape));
    if (targets.empty())
        targets.push_back(getShapeUID(clicked.shape));

    const bool visible = shapeIsVisible(clicked.shape, false);
    const char* noun = targets.size() > 1 ? "Shapes" : (getShape(clicked.shape).kidsByID.empty() ? "Shape" : "Group");
    // The spline outlives any menu opened on it.
    SplineBase* self = this;
    auto forEachTarget = [self, targets, reselect](auto edit) {
        return [self, targets, reselect, edit]() {
            reselect();
            for (uint64_t uid : targets) {
                const int32_t shape = self->findShapeFromUID(uid);
                if (shape >= 0)
                    edit(*self, shape);
            }
            self->shapesChanged();
        };
    };
    ControlCallback showHide;
    showHide = forEachTarget([visible](SplineBase& s, int32_t shape) { s.setShapeVisible(shape, !visible); });
    menu->addItem(std::string(visible ? "Hide " : "Show ") + noun, showHide);
    ControlCallback reverse;
    reverse = forEachTarget([](SplineBase& s, int32_t shape) { s.reverseShape(shape); });
    menu->addItem("Reverse Shape", reverse);
    // A checkable flag of the clicked shape; choosing gives every target the opposite.
    auto addFlagItem = [&](const char* caption, bool (SplineBase::*get)(int32_t) const,
                           void (SplineBase::*set)(int32_t, bool)) {
        const bool on = (this->*get)(clicked.shape);
        ControlCallback toggle;
        toggle = forEachTarget([on, set](SplineBase& s, int32_t shape) { (s.*set)(shape, !on); });
        const unsigned item = menu->addItem(caption, toggle);
        menu->setCheckedFunc(int(item), Function<bool(int)>([self, get, uid = getShapeUID(clicked.shape)](int) {
            return (self->*get)(self->findShapeFromUID(uid));
        }));
    };
    addFlagItem("Loop Shape", &SplineBase::shapeIsClosed, &SplineBase::setShapeLooped);
    addFlagItem("Mirror Texture", &SplineBase::shapeIsUFlipped, &SplineBase::setShapeUFlipped);
}

} // namespace qorv
