#pragma once

// Events: facts about something that already changed, posted by the code that
// changed it and delivered once per tick to every scene object, then every material,
// then every window. Receivers tell kinds apart by their run-time class. The material
// kinds are the material library's (material/MaterialEvents.h).
//
// EventQueue is one process-wide first-in-first-out queue. Main thread only.

#include "core/Event.h"
#include "core/Function.h"
#include "core/SmartReference.h"
#include "material/MaterialEvents.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class LayerProject;
class Scene;
class SceneObject;
class Viewport;
class ViewportNode;

// A scene object was constructed (created) or destroyed (not created).
class SceneObjectEvent : public Event {
public:
    explicit SceneObjectEvent(bool created) : created(created) {}
    bool created = false;
};

// The editor replaced the scene: from a file, by an undo step, or otherwise.
class EventSceneChange : public Event {
public:
    EventSceneChange(bool loadedFromFile, bool historyRevert)
        : loadedFromFile(loadedFromFile), historyRevert(historyRevert)
    {
    }
    bool loadedFromFile = false;
    bool historyRevert = false;
};

class EventObjectRename : public Event {
public:
    explicit EventObjectRename(SceneObject* object);
    ~EventObjectRename() override;
    SmartReference<SceneObject> object;
};

// One per sub-mesh: its mesh was replaced (replaced set) or changed in place.
class EventMeshChange : public Event {
public:
    EventMeshChange(uint64_t subMeshId, bool replaced) : subMeshId(subMeshId), replaced(replaced) {}
    // The sub-mesh object ("SMHO") with the event's id, or null.
    SceneObject* getSubMesh(Scene* scene) const;
    uint64_t subMeshId = 0;
    bool replaced = false;
};

class EventResourceChange : public Event {
public:
    bool texturesReloaded = false;
    bool modelsReloaded = false;
    std::vector<std::string> textureNames;
    std::vector<std::string> textureSetNames;
};

class EventUDIMChange : public Event {};
class EventVRAMCommit : public Event {};
// Delivered directly (never queued) just before an undo or redo step is applied.
class EventStasisGather : public Event {};

class EventViewportSet : public Event {
public:
    EventViewportSet(ViewportNode* node, Viewport* viewport) : node(node), viewport(viewport) {}
    ViewportNode* node = nullptr;
    Viewport* viewport = nullptr;
    // Hold the node and the new viewport until the event is delivered (the sender sets them).
    SmartReference<SmartReferenceObject> keepNode;
    SmartReference<SmartReferenceObject> keepViewport;
};

class EventToolChange : public Event {
public:
    EventToolChange(uint32_t previousTool, uint32_t newTool) : previousTool(previousTool), newTool(newTool) {}
    uint32_t previousTool = 0;
    uint32_t newTool = 0;
};

class EventLayerProjectCreate : public Event {
public:
    explicit EventLayerProjectCreate(LayerProject* project) : project(project) {}
    LayerProject* project = nullptr;
};

class EventLayerProjectDelete : public Event {
public:
    explicit EventLayerProjectDelete(LayerProject* project) : project(project) {}
    LayerProject* project = nullptr;
};

class EventLayerProjectInputMapChanged : public Event {
public:
    explicit EventLayerProjectInputMapChanged(uint32_t inputMap) : inputMap(inputMap) {}
    uint32_t inputMap = 0;
};

class EventLayerProjectRequest : public Event {
public:
    explicit EventLayerProjectRequest(void* requester) : requester(requester) {}
    void* requester = nullptr;
    uint8_t flags[9] = {};  // positions 1 to 9 of the request
};

class EventQueue {
public:
    // Appends the event. The last four arguments name the caller for diagnostics only.
    static void pushEvent(const SmartReference<Event>& event, const char* description = "", const char* file = "",
                          const char* function = "", int line = 0);
    // Removes and returns the front event; null when the queue is empty.
    static SmartReference<Event> nextEvent();
    // Releases every queued event.
    static void clearEvents();
    static size_t size();

    // Takes events until the queue is empty and hands each to `deliver`; events
    // posted meanwhile are delivered in the same pass. Returns how many were
    // delivered. Debug builds assert when one pass exceeds kDeliveryAlarm events,
    // which means two receivers keep posting to each other.
    static uint64_t deliverAll(const Function<void(Event*)>& deliver);
    static constexpr uint64_t kDeliveryAlarm = 1000000;
};

}  // namespace qorv
