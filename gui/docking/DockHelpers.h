#pragma once

// Small helpers the docking levels (stacks, rows, columns, the dock) share.

#include "gui/GUI.h"
#include "gui/GUIDraw.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

// Calls a notice on every element / on every element that is not hidden. A level hands
// its own notices down this way: hides go only to what is shown.
template <class Children, class Notice>
void tellEach(const Children& children, Notice notice)
{
    for (const auto& c : children)
        ((*c).*notice)();
}
template <class Children, class Notice>
void tellShown(const Children& children, Notice notice)
{
    for (const auto& c : children)
        if (!c->getHidden())
            ((*c).*notice)();
}

// The first element whose bounds hold the point, or null; with shownOnly, hidden
// elements are passed over.
template <class Children>
auto elementAt(const Children& children, float x, float y, bool shownOnly)
{
    for (const auto& c : children)
        if ((!shownOnly || !c->getHidden()) && c->getBounds().contains(x, y))
            return c.get();
    return decltype(children.begin()->get())(nullptr);
}

// The shown elements in the order they tile their level along its axis, by the low
// edge on it: GUIRect::getX0 for a row's stacks (left to right), GUIRect::getY0 for a
// column's rows (bottom up). Elements at the same place keep their list order.
template <class Element, class Children>
std::vector<Element*> shownAlong(const Children& children, float (GUIRect::*edge)() const)
{
    std::vector<Element*> out;
    for (const auto& c : children)
        if (!c->getHidden())
            out.push_back(c.get());
    std::stable_sort(out.begin(), out.end(),
                     [edge](const Element* a, const Element* b) { return (a->getBounds().*edge)() < (b->getBounds().*edge)(); });
    return out;
}

// A level's place in its workspace record: bounds in whole points and whether it shows.
template <class Desc>
void writePlace(const Control& control, Desc& desc)
{
    const GUIRect& b = control.getBounds();
    desc.x = int(b.getX0());
    desc.y = int(b.getY0());
    desc.width = int(b.getWidth());
    desc.height = int(b.getHeight());
    desc.visible = !control.getHidden();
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

// Two positions closer than this are the same.
constexpr float kEpsilon = 1.1920929e-07f;
inline bool same(float a, float b) { return std::fabs(a - b) < kEpsilon; }

inline void shiftY(Control* c, float dy)
{
    GUIRect r = c->getBounds();
    r.shift(0.0f, dy);
    c->setBounds(r);
}

inline void shiftX(Control* c, float dx)
{
    GUIRect r = c->getBounds();
    r.shift(dx, 0.0f);
    c->setBounds(r);
}

// New right edge, the left edge staying where it is.
inline void setX1(Control* c, float x1)
{
    GUIRect r = c->getBounds();
    r.setPos(r.getX0(), r.getY0(), x1, r.getY1());
    c->setBounds(r);
}

// New height, the bottom edge staying where it is.
inline void setHeightKeepBottom(Control* c, float h)
{
    GUIRect r = c->getBounds();
    r.setPos(r.getX0(), r.getY0(), r.getX1(), r.getY0() + h);
    c->setBounds(r);
}

// New height, the top edge staying where it is.
inline void setHeightKeepTop(Control* c, float h)
{
    GUIRect r = c->getBounds();
    r.setPos(r.getX0(), r.getY1() - h, r.getX1(), r.getY1());
    c->setBounds(r);
}

}  // namespace qorv::dock
