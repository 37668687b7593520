// Test support for the viewport windows: an editor on a headless desktop with a
// recording draw layer, a 2D stand-in for the canvas kind, a container of a given size
// holding "viewport0", and a viewport tool that records what viewports tell it.
// Header only; include it from tests.
#pragma once

#include "gui/ContextMenu.h"
#include "gui/GuiTestSupport.h"
#include "render/ToolState.h"
#include "scene/EditorTestSupport.h"
#include "viewport/Viewport.h"
#include "viewport/ViewportContainer.h"
#include "viewport/ViewportNode.h"
#include "viewport/ViewportScene.h"

#include <string>
#include <vector>

namespace qorv::test {

// What the split tree makes for "isCanvas": a viewport that says it is one and keeps
// the workspace values it is given.
class CanvasStandIn : public Viewport {
public:
    CanvasStandIn() { setMinimumWidth(50.0f), setMinimumHeight(50.0f); }
    bool isCanvas() const override { return true; }
    void serialize(Workspace::ViewportNodeDesc* desc) const override
    {
        Workspace::copyViewportFields(state, *desc);
        desc->isCanvas = true;
    }
    void deserialize(const Workspace::ViewportNodeDesc* desc) override { Workspace::copyViewportFields(*desc, state); }
    Workspace::ViewportNodeDesc state;
};

// An active tool that remembers the viewports it heard from.
class RecordingTool : public VPTool {
public:
    RecordingTool() : VPTool(makeToolCode('T', 'E', 'S', 'T'), "Test") {}
    void animate() override { ++animations; }
    void mouseEnterViewport(Viewport* v) override { entered.push_back(v); }
    void mouseLeaveViewport(Viewport* v) override { left.push_back(v); }
    void viewportGettingDeleted(Viewport* v) override
    {
        deleted.push_back(v);
        controlsPresentWhenDeleted = v->getChildCount() > 0;
    }
    int32_t getMouseCursor(Viewport*, float, float) override { return cursor; }
    ContextMenu* createContextMenu(float, float, Viewport*) override { return new ContextMenu(); }

    int32_t cursor = 2;
    int animations = 0;
    bool controlsPresentWhenDeleted = false;
    std::vector<Viewport*> entered, left, deleted;
};

struct ViewportFixture : testing::EditorFixture {
    void beforeEditor() override
    {
        gui.startPlatform();
        ViewportNode::CanvasFactory = [] { return static_cast<Viewport*>(new CanvasStandIn()); };
    }
    void afterEditor() override
    {
        ToolState::editor().setActiveTool(nullptr);
        ViewportNode::CanvasFactory = nullptr;
        gui.stop();
    }

    // A container registered as "viewportcontainer0", w x h at the origin, holding one
    // 3D viewport registered as "viewport0".
    ViewportContainer* makeContainer(float w, float h, const char* id = "viewportcontainer0")
    {
        SmartReference<ViewportContainer> container(new ViewportContainer());
        editor->registerWindow(id, SmartReference<Window>(container.get()));
        SmartReference<Viewport> viewport(new ViewportScene());
        viewport->setBounds(GUIRect(0.0f, 0.0f, w, h));
        editor->registerWindow("viewport0", SmartReference<Window>(viewport.get()));
        container->resetRoot(viewport.get());
        container->setBounds(GUIRect(0.0f, 0.0f, w, h));
        return container.get();
    }

    Viewport* viewport(const std::string& id) const { return editor->getWindow<Viewport>(id); }

    HeadlessGui gui;
};

}  // namespace qorv::test
