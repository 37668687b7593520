#pragma once

// Small helpers the docking levels (stacks, rows, columns, the dock) share.

#include "gui/GUI.h"
#include "gui/GUIDraw.h"

#include <algorithm>

namespace qorv::dock {

// Whether every / any element (counted references) answers true to a const query;
// every is true and any false for none.
template <class Children, class Query>
bool every(const Children& children, Query query)
{
    return std::all_of(children.begin(), children.end(), [query](const auto& c) { return ((*c).*query)(); });
}
template <class Children, class Query>
bool any(const Children& children, Query query)
{
    return std::any_of(children.begin(), children.end(), [query](const auto& c) { return ((*c).*query)(); });
}

// The GUI root at the top of the control's parent chain; null outside a frame.
inline GUIRoot* rootOf(const Control* control)
{
    const Control* top = control;
    while (top->getParent())
        top = top->getParent();
    return dynamic_cast<GUIRoot*>(const_cast<Control*>(top));
}

// One image stretched over rect in a batch of its own; nothing without an image.
inline void drawStretched(const GUITexture* texture, const GUIRect& rect)
{
    if (!texture)
        return;
    GUIDraw::begin(texture);
    GUIDraw::rect(rect);
    GUIDraw::end();
}

}  // namespace qorv::dock
