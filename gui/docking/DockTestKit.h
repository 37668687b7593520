#pragma once

// Test and benchmark support for the docking hierarchy: image sizes the layout depends
// on, and a dock filled from workspace column records (what the editor does when it
// loads a workspace, with plain windows in place of the real tool windows).

#include "gui/docking/DockSeparator.h"
#include "gui/GUIDraw.h"
#include "gui/Window.h"
#include "gui/docking/WindowColumn.h"
#include "gui/docking/WindowDock.h"
#include "gui/docking/WindowRow.h"
#include "gui/docking/WindowStack.h"
#include "gui/Workspace.h"

#include <string>
#include <vector>

namespace qorv::docktest {

// The sizes of the images the docking layout measures (separators 3 points).
inline void setUpArt()
{
    GUIDraw::setTextureSize("dockseparator.tga", 3, 3, false);
    GUIDraw::setTextureSize("columnexpandright.tga", 12, 24, false);
    GUIDraw::setTextureSize("columnexpandleft.tga", 12, 24, false);
    GUIDraw::setTextureSize("framebar.tga", 8, 18, false);  // the title strip of floating frames
    for (const char* name : {"tabselectorbutton.tga", "tabselectorbuttonpressed.tga", "tabselectorbuttonhover.tga"})
        GUIDraw::setTextureSize(name, 16, 22, false);
}

struct WindowSize {
    float minWidth = 120.0f;
    float minHeight = 60.0f;
};

// A stack of plain windows from a stack record; every window gets `size`.
inline SmartReference<WindowStack> makeStack(const Workspace::StackDesc& d, const WindowSize& size)
{
    SmartReference<WindowStack> stack(new WindowStack());
    for (const Workspace::WindowDesc& wd : d.windows) {
        SmartReference<Window> w(new Window(wd.id.c_str()));
        w->setId(wd.id);
        w->setMinimumWidth(size.minWidth);
        w->setMinimumHeight(size.minHeight);
        stack->addWindow(w, wd.visible);
    }
    if (!d.active.empty() && stack->hasWindow(d.active, true))
        stack->setActiveWindow(d.active);
    stack->setAutoResize(d.autoResize);
    stack->setBounds(GUIRect(float(d.x), float(d.y), float(d.x + d.width), float(d.y + d.height)));
    if (d.collapsedV)
        stack->collapseVertical();
    if (d.collapsedH)
        stack->collapseHorizontal();
    stack->setExpandedHeight(float(d.expandH));
    stack->setHidden(!d.visible);
    return stack;
}

// Fills an empty dock of the given size with the recorded columns, then makes its
// separators.
inline void fillDock(WindowDock& dock, const std::vector<Workspace::ColumnDesc>& columns, float W, float H,
                     const WindowSize& size = {})
{
    dock.Control::setBounds(GUIRect(0.0f, 0.0f, W, H));
    for (const Workspace::ColumnDesc& cd : columns) {
        SmartReference<WindowColumn> column(new WindowColumn(dock.getPointToPixelMultiplier()));
        column->Control::setBounds(GUIRect(float(cd.x), 0.0f, float(cd.x + cd.width), H));
        for (const Workspace::RowDesc& rd : cd.rows) {
            SmartReference<WindowRow> row(new WindowRow(dock.getPointToPixelMultiplier()));
            row->Control::setBounds(GUIRect(float(rd.x), float(rd.y), float(rd.x + rd.width), float(rd.y + rd.height)));
            for (const Workspace::StackDesc& sd : rd.stacks)
                row->addStack(makeStack(sd, size));
            row->createSeparators();
            if (rd.collapsed) {
                // Collapsing takes the stored (collapsed) heights as the expanded ones.
                row->collapse();
                for (size_t i = 0; i < rd.stacks.size() && i < row->getStacks().size(); ++i)
                    row->getStacks()[i]->setExpandedHeight(float(rd.stacks[i].expandH));
            }
            row->setExpandedHeight(float(rd.expandH));
            row->setHidden(!rd.visible);
            column->addRow(row);
        }
        column->createSeparators();
        dock.addColumn(column.get(), float(cd.x), 0.0f, float(cd.width), H);
        if (cd.collapsed)
            column->collapse(true);
        column->setExpandedWidth(float(cd.expandW));
        column->setHidden(!cd.visible);
    }
    dock.createSeparators();
}

// Records of a simple layout: one column per width, each with one row and one stack
// holding one window "cN"; the column at autoIndex (if any) auto-resizes. Columns sit
// side by side from x 0 with 3-point gaps.
inline std::vector<Workspace::ColumnDesc> simpleColumns(const std::vector<int>& widths, int autoIndex, int height)
{
    std::vector<Workspace::ColumnDesc> out;
    int x = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        Workspace::ColumnDesc& c = out.emplace_back();
        c.x = x, c.width = widths[i], c.height = height, c.visible = true;
        Workspace::RowDesc& r = c.rows.emplace_back();
        r.width = widths[i], r.height = height, r.visible = true;
        Workspace::StackDesc& s = r.stacks.emplace_back();
        s.width = widths[i], s.height = height, s.visible = true, s.autoResize = int(i) == autoIndex;
        s.active = "c" + std::to_string(i);
        s.windows.push_back({s.active, true, {}});
        x += widths[i] + 3;
    }
    return out;
}

// The drop highlight, wherever it is shown: the dock's own (ends and separators), or a
// column's, row's or stack's (inside a column); `where` names it.
struct Highlight {
    bool shown = false, valid = false;
    std::string where;
};
inline Highlight highlight(const WindowDock& dock)
{
    if (dock.isHoverShown())
        return {true, dock.isHoverValid(), "the dock's"};
    for (const auto& c : dock.getColumns()) {
        const std::string column = "column at " + std::to_string(int(c->getBounds().getX0()));
        if (c->isHoverShown())
            return {true, c->isHoverValid(), column + "'s"};
        for (const auto& r : c->getRows()) {
            const std::string row = "row at " + std::to_string(int(r->getBounds().getY0())) + " of " + column;
            if (r->isHoverShown())
                return {true, r->isHoverValid(), row + "'s"};
            for (const auto& s : r->getStacks())
                if (s->isHoverShown())
                    return {true, s->isHoverValid(), "stack at " + std::to_string(int(s->getBounds().getX0())) + " of " + row + "'s"};
        }
    }
    return {};
}

}  // namespace qorv::docktest
