// The bake panel's control report for window tests (see the header): every frame the
// panel's shown controls are walked; the file is replaced, through a temporary file and
// a rename, only when its text changed, so a reader never sees half a report.

#include "bake/BakerPanelReport.h"

#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "gui/ValueTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace qorv {

namespace {

struct ReportWalk {
    float rootHeight = 0.0f;
    float pixels = 1.0f;
    std::map<std::string, int> seen;
    std::string out;
};

// The part of the control's world bounds inside every ancestor that clips its children:
// (x0, y0, x1, y1) in world points; empty when nothing of it shows.
void visibleBounds(const Control& control, float& x0, float& y0, float& x1, float& y1) {
    const GUIRect world = control.getWorldBounds();
    x0 = world.getX0(), y0 = world.getY0(), x1 = world.getX1(), y1 = world.getY1();
    for (const Control* c = control.getParent(); c; c = c->getParent()) {
        rux::Rect clip;
        if (!c->getChildScissor(clip))
            continue;
        x0 = std::max(x0, (float)clip.x), y0 = std::max(y0, (float)clip.y);
        x1 = std::min(x1, (float)(clip.x + clip.width)), y1 = std::min(y1, (float)(clip.y + clip.height));
    }
    if (x1 <= x0 || y1 <= y0)
        x0 = y0 = x1 = y1 = 0.0f;
}

void report(ReportWalk& walk, const Control& control, const std::string& name) {
    const int count = ++walk.seen[name];
    float x0, y0, x1, y1;
    visibleBounds(control, x0, y0, x1, y1);
    const bool shows = x1 > x0;
    const GUIRect whole = control.getWorldBounds();
    // Pixels from the window's top left: world points run up from its bottom left.
    auto top = [&walk](float y) { return (int)std::lround((walk.rootHeight - y) * walk.pixels); };
    auto size = [&walk](float v) { return (int)std::lround(v * walk.pixels); };
    char line[128];
    std::snprintf(line, sizeof line, "\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", size(x0), shows ? top(y1) : 0, size(x1 - x0),
                  size(y1 - y0), control.getEnabled() ? 1 : 0, top(whole.getY1()), size(whole.getHeight()));
    walk.out += count > 1 ? name + "#" + std::to_string(count) : name;
    walk.out += line;
}

// A panel's children in order; `label` and `after` carry the naming of unlabelled
// controls from one child to the next.
void walkChildren(ReportWalk& walk, const Control& panel, std::string label) {
    int after = 0;
    for (const SmartReference<Control>& child : panel.getChildren()) {
        const Control& c = *child;
        if (c.getHidden() || dynamic_cast<const BakerPanelReport*>(&c))
            continue;
        const std::string text = c.getText();
        const bool valued = dynamic_cast<const ValueTracker*>(&c) || dynamic_cast<const Button*>(&c);
        if (dynamic_cast<const TextBox*>(&c) || (text.empty() && valued)) {
            report(walk, c, label + ">" + std::to_string(++after));
        } else if (!text.empty()) {
            report(walk, c, text);
            label = text, after = 0;
        }
        // A drawer's title names what follows inside it.
        walkChildren(walk, c, text.empty() ? label : text);
    }
}

}  // namespace

std::string BakerPanelReport::describe(const Control& panel) {
    ReportWalk walk;
    const Control* root = &panel;
    while (root->getParent())
        root = root->getParent();
    walk.rootHeight = root->getBounds().getY1();
    walk.pixels = GUIDraw::getPixelRatio() > 0.0f ? GUIDraw::getPixelRatio() : 1.0f;
    walkChildren(walk, panel, "");
    return walk.out;
}

void BakerPanelReport::animateSelf() {
    const Control* panel = getParent();
    if (!panel || mPath.empty())
        return;
    const std::string text = describe(*panel);
    if (text == mWritten)
        return;
    const std::string temporary = mPath + ".part";
    if (FILE* f = std::fopen(temporary.c_str(), "wb")) {
        const bool whole = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (std::fclose(f) == 0 && whole && std::rename(temporary.c_str(), mPath.c_str()) == 0)
            mWritten = text;
    }
}

}  // namespace qorv
