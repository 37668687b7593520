#pragma once

// A bake project panel's list box on one of its enumerated fields.

#include "core/Function.h"
#include "gui/AutoWindow.h"
#include "gui/ListBox.h"

#include <initializer_list>

namespace qorv {

// The items in order, the field's value chosen; `changed` runs after a real choice. The
// list also reports the value it already shows when it first draws (a drawer opened):
// that is no choice, and acting on it regenerated the low meshes' tangents, a history
// step that re-baked the project.
template <typename T>
ListBox* bakerFieldList(AutoWindow* window, const char* label, std::initializer_list<const char*> items, T& field,
                        const char* tooltip, Function<void()> changed = {}) {
    auto* list = window->emplaceElement<ListBox>(label);
    for (const char* item : items)
        list->addItem(item);
    const int count = (int)items.size();
    list->trackLambda<int>([&field] { return (int)field; }, [&field, count, changed](int v) {
        if (v < 0 || v >= count || v == (int)field)
            return;
        field = (T)v;
        if (changed)
            changed();
    });
    list->setTooltip(tooltip, false);
    return list;
}

}  // namespace qorv
