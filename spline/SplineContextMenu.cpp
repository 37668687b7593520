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
    const bool looped = shapeIsClosed(clicked.shape);
    ControlCallback loop;
    loop = forEachTarget([looped](SplineBase& s, int32_t shape) { s.setShapeLooped(shape, !looped); });
    const unsigned loopItem = menu->addItem("Loop Shape", loop);
    menu->setCheckedFunc(int(loopItem), Function<bool(int)>([self, uid = getShapeUID(clicked.shape)](int) {
        return self->shapeIsClosed(self->findShapeFromUID(uid));
    }));
    const bool flipped = shapeIsUFlipped(clicked.shape);
    ControlCallback mirror;
    mirror = forEachTarget([flipped](SplineBase& s, int32_t shape) { s.setShapeUFlipped(shape, !flipped); });
    const unsigned mirrorItem = menu->addItem("Mirror Texture", mirror);
    menu->setCheckedFunc(int(mirrorItem), Function<bool(int)>([self, uid = getShapeUID(clicked.shape)](int) {
        return self->shapeIsUFlipped(self->findShapeFromUID(uid));
    }));
}

} // namespace qorv
