// The window report for window tests (see the header).

#include "lantrix/WindowReport.h"

#include "bake/BakerPaintWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/GUI.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "gui/Slider.h"
#include "gui/UIFrame.h"
#include "gui/UIFrameBar.h"
#include "platform/linux/frames/LinuxWindow.h"
#include "platform/linux/frames/UIFrameLinux.h"
#include "platform/linux/frames/Windowing.h"
#include "render/ToolState.h"
#include "scene/SceneOutline.h"
#include "scene/ToolBar.h"
#include "spline/BezierEditor.h"
#include "viewport/ViewportScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace qorv::WindowReport {

namespace {

// One frame's part of the report: add() takes a rectangle in world points (y up),
// clips it to what the control's ancestors let show and writes it in root pixels.
struct ReportFrame {
    int32_t originX = 0, originY = 0;
    float pixels = 1.0f;
    float viewHeight = 0.0f;
    std::map<std::string, int> seen;
    std::string out;

    void add(const std::string& name, const Control& within, float x0, float y0, float x1, float y1)
    {
        for (const Control* c = &within; c; c = c->getParent()) {
            rux::Rect clip;
            if (c != &within && c->getChildScissor(clip)) {
                x0 = std::max(x0, float(clip.x)), y0 = std::max(y0, float(clip.y));
                x1 = std::min(x1, float(clip.x + clip.width)), y1 = std::min(y1, float(clip.y + clip.height));
            }
        }
        if (x1 <= x0 || y1 <= y0)
            return;
        const int count = ++seen[name];
        std::string key = count > 1 ? name + "#" + std::to_string(count) : name;
        std::string quoted = "\"";
        for (char ch : key) {
            if (ch == '"' || ch == '\\')
                quoted += '\\';
            if (static_cast<unsigned char>(ch) >= 0x20)
                quoted += ch;
        }
        char rect[96];
        std::snprintf(rect, sizeof rect, "\":[%d,%d,%d,%d]", originX + int(std::lround(x0 * pixels)),
                      originY + int(std::lround((viewHeight - y1) * pixels)), int(std::lround((x1 - x0) * pixels)),
                      int(std::lround((y1 - y0) * pixels)));
        out += (out.empty() ? "" : ",") + quoted + rect;
    }

    void add(const std::string& name, const Control& control)
    {
        const GUIRect r = control.getWorldBounds();
        add(name, control, r.getX0(), r.getY0(), r.getX1(), r.getY1());
    }
};

std::string frameTitle(const UIFrame& frame)
{
    if (const Control* root = frame.getRoot())
        for (const SmartReference<Control>& child : root->getChildren())
            if (dynamic_cast<const UIFrameBar*>(child.get()))
                return child->getText();
    return std::string();
}

void reportMenu(ReportFrame& report, const Menu& menu)
{
    const GUIRect r = menu.getWorldBounds();
    for (unsigned i = 0; i < menu.getItemCount(); ++i) {
        const Menu::MenuItem* item = menu.getItem(int(i));
        // As the menu counts them: an item without its predicate is disabled.
        if (!item || item->caption.empty() || !item->enabledFunc || !item->enabledFunc(int(i)))
            continue;
        const float top = r.getY1() - item->top;
        report.add("menu:" + item->caption, menu, r.getX0(), top - item->height, r.getX1(), top);
    }
}

void reportOutline(ReportFrame& report, SceneOutline& outline)
{
    const GUIRect r = outline.getWorldBounds();
    const float rowHeight = outline.getRowHeight();
    const float first = r.getY1() - (outline.showHeader ? rowHeight : 0.0f);
    for (const Outline::ShownRow& row : outline.getShownRows()) {
        const SceneObject* object = SceneOutline::objectOf(row.entry);
        if (!object)
            continue;
        const float top = first - float(row.row) * rowHeight;
        report.add("row:" + object->name, outline, r.getX0() + row.cellX, top - rowHeight, r.getX1(), top);
        if (row.x >= 0.0f)
            report.add("expander:" + object->name, outline, r.getX0() + row.x, top - rowHeight,
                       r.getX0() + row.cellX, top);
    }
}

void reportProfile(ReportFrame& report, const BezierEditor& editor)
{
    const GUIRect r = editor.getWorldBounds();
    const std::vector<BezierVertex>& vertices = editor.edited().vertices;
    for (size_t i = 0; i < vertices.size(); ++i) {
        const vec2 at = editor.bezierToLocalSpace(vertices[i].pos);
        const float x = r.getX0() + at.x, y = r.getY0() + at.y;
        report.add("profile:" + std::to_string(i), editor, x, y, x + 1.0f / report.pixels, y + 1.0f / report.pixels);
    }
}

void walk(ReportFrame& report, Control& control)
{
    if (control.getHidden())
        return;
    if (const auto* bar = dynamic_cast<const UIFrameBar*>(&control)) {
        if (const Button* closeButton = bar->getCloseButton())
            report.add(std::string("close:") + bar->getText(), *closeButton);
        return;
    }
    if (const auto* menu = dynamic_cast<const Menu*>(&control)) {
        reportMenu(report, *menu);
        return;
    }
    if (auto* outline = dynamic_cast<SceneOutline*>(&control)) {
        report.add("outline", *outline);
        reportOutline(report, *outline);
    }
    else if (const auto* bar = dynamic_cast<const ToolBar*>(&control)) {
        const std::vector<Button*>& buttons = bar->getToolButtons();
        const std::vector<VPTool*>& tools = bar->getButtonTools();
        for (size_t i = 0; i < buttons.size() && i < tools.size(); ++i)
            if (buttons[i] && tools[i] && !buttons[i]->getHidden())
                report.add(std::string("tool:") + tools[i]->getName(), *buttons[i]);
    } else if (const auto* well = dynamic_cast<const ColorPicker*>(&control))
        report.add(std::string("well:") + well->getText(), *well);
    else if (const auto* editor = dynamic_cast<const BezierEditor*>(&control))
        reportProfile(report, *editor);
    else if (dynamic_cast<const ListBox*>(&control))
        report.add(std::string("list:") + control.getText(), control);
    else if (dynamic_cast<const Slider*>(&control))
        report.add(std::string("slider:") + control.getText(), control);
    else if (dynamic_cast<const BakerPaintSurface*>(&control))
        report.add("canvas", control);
    else if (dynamic_cast<const ViewportScene*>(&control))
        report.add("viewport", control);
    else if (dynamic_cast<const Button*>(&control) && control.getText()[0])
        report.add(std::string("button:") + control.getText(), control);
    for (const SmartReference<Control>& child : control.getChildren())
        walk(report, *child);
}

}  // namespace

std::string describe()
{
    std::string out;
    std::map<std::string, int> seen;
    for (UIFrame* frame : UIFrame::getFrames()) {
        if (!frame || frame->isHidden() || !frame->getRoot())
            continue;
        // The desktop window's own top-left corner (frames place themselves y up).
        const auto* desktopFrame = dynamic_cast<const platform::UIFrameLinux*>(frame);
        platform::LinuxWindow* window = desktopFrame ? desktopFrame->getWindow() : nullptr;
        if (!window)
            continue;
        ReportFrame report;
        const platform::DesktopRect placed = window->native().getRect();
        report.originX = placed.x;
        report.originY = placed.y;
        report.pixels = frame->getPointToPixelMultiplier();
        report.viewHeight = float(frame->getViewHeight());
        report.seen.swap(seen);
        GUIRoot* root = frame->getRoot();
        report.add("frame:" + frameTitle(*frame), *root);
        walk(report, *root);
        seen.swap(report.seen);
        if (!report.out.empty())
            out += (out.empty() ? "" : ",") + report.out;
    }
    return "{" + out + "}\n";
}

void update()
{
    static const char* path = std::getenv("LANTRIX_WINDOW_REPORT");
    if (!path || !*path)
        return;
    static std::string written;
    const std::string text = describe();
    if (text == written)
        return;
    const std::string temporary = std::string(path) + ".part";
    if (FILE* f = std::fopen(temporary.c_str(), "wb")) {
        const bool whole = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (std::fclose(f) == 0 && whole && std::rename(temporary.c_str(), path) == 0)
            written = text;
    }
}

}  // namespace qorv::WindowReport
