/*
 * Implements the process-wide event queue. Posting appends a reference and delivery takes events
 * from the front until none are left. An event leaves the queue before its receiver runs, so
 * receivers may post more while being served.
 */
#include "scene/Event.h"

#include "scene/Scene.h"
#include "scene/SceneObject.h"

#include <cassert>
#include <deque>

namespace qorv {

namespace {
std::deque<SmartReference<Event>>& queue()
{
    static std::deque<SmartReference<Event>> events;
    return events;
}
}  // namespace

EventObjectRename::EventObjectRename(SceneObject* object) : object(object) {}
EventObjectRename::~EventObjectRename() = default;

SceneObject* EventMeshChange::getSubMesh(Scene* scene) const
{
    if (!scene)
        return nullptr;
    // Looked up by id at the time of the call, so a sub-mesh that the scene can no longer find
    // gives null instead of a stale pointer.
    SceneObject* object = scene->findObjectByID(subMeshId);
    return object && object->getType() == fourCC("SMHO") ? object : nullptr;
}

void EventQueue::pushEvent(const SmartReference<Event>& event, const char*, const char*, const char*, int)
{
    // Null events are dropped here because deliverAll() reads a null from nextEvent() as the end
    // of the queue.
    if (event)
        queue().push_back(event);
}

SmartReference<Event> EventQueue::nextEvent()
{
    auto& events = queue();
    if (events.empty())
        return nullptr;
    // Moved out first, since pop_front() destroys the slot; the local reference keeps the event
    // alive.
    SmartReference<Event> front = std::move(events.front());
    events.pop_front();
    return front;
}

void EventQueue::clearEvents()
{
    // Swap first: a destructor run by the release may post again.
    std::deque<SmartReference<Event>> released;
    released.swap(queue());
}

size_t EventQueue::size() { return queue().size(); }

uint64_t EventQueue::deliverAll(const Function<void(Event*)>& deliver)
{
    uint64_t delivered = 0;
    while (SmartReference<Event> event = nextEvent()) {
        deliver(event.get());
        ++delivered;
        assert(delivered < kDeliveryAlarm && "event delivery does not end: receivers keep posting to each other");
    }
    return delivered;
}

}  // namespace qorv
