#pragma once

// Finding the controls a panel placed: depth first through panel elements, drawer
// contents and child controls, by kind and caption (null: any caption).

#include "gui/AutoWindow.h"
#include "gui/Control.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"

#include <cstring>
#include <vector>

namespace qorv::testing {

inline void collectControls(Control* root, std::vector<Control*>& out)
{
    if (!root)
        return;
    out.push_back(root);
    if (auto* panel = dynamic_cast<AutoWindow*>(root))
        for (size_t i = 0; i < panel->getElementCount(); ++i)
            collectControls(panel->getElement(i).get(), out);
    if (auto* drawer = dynamic_cast<Drawer*>(root))
        collectControls(drawer->getContainedWindow(), out);
    for (unsigned i = 0; i < root->getChildCount(); ++i) {
        Control* child = root->getChild(i).get();
        bool listed = false;
        for (Control* c : out)
            listed = listed || c == child;
        if (!listed)
            collectControls(child, out);
    }
}

template <class T>
T* findControl(Control* root, const char* caption)
{
    std::vector<Control*> all;
    collectControls(root, all);
    for (Control* c : all)
        if (auto* typed = dynamic_cast<T*>(c))
            if (!caption || std::strcmp(c->getText(), caption) == 0)
                return typed;
    return nullptr;
}

}  // namespace qorv::testing
