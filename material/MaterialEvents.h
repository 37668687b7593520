#pragma once

// How material code posts its events, and the kinds it posts. The queue they go to is
// the editor's (scene/Event.h), handed in through `post`, so this library does not link
// the scene model. Nothing is posted until someone sets `post`. Main thread only.

#include "core/Event.h"
#include "core/Function.h"
#include "core/SmartReference.h"

#include <cstdint>
#include <string>

namespace qorv {

class Control;
class LayerProject;
class Material;
class MatFieldEnum;
class MaterialSubroutineData;
class SceneObject;

class EventMaterialChange : public Event {
public:
    uint32_t changeBits = 0;  // bit n: subroutine slot n changed
    uint8_t previewOnly = 0;
    uint8_t animated = 0;
    uint8_t structureChanged = 0;
    uint8_t newName = 0;
    uint8_t valueChanged = 0;
    uint8_t unused = 0;
    uint8_t deleted = 0;
    uint8_t textureModeSwitched = 0;
    bool thumbnailOnly = false;
    std::string previousName;
    SceneObject* object = nullptr;
    // The project the material was just linked to (a material links to one project
    // at most: the others let it go), or unlinked from.
    LayerProject* layerProject = nullptr;
    LayerProject* unassignedProject = nullptr;
    void* reserved = nullptr;
    Material* material = nullptr;
};

class EventMaterialLayerChange : public Event {
public:
    EventMaterialLayerChange(Material* material, uint32_t layer) : material(material), layer(layer) {}
    Material* material = nullptr;
    uint32_t layer = 0;
};

class EventMaterialFinalize : public Event {
public:
    explicit EventMaterialFinalize(MaterialSubroutineData* data) : data(data) {}
    MaterialSubroutineData* data = nullptr;
};

struct MaterialEvents {
    static Function<void(const SmartReference<Event>&)> post;
    // The editor's queue takes a text with each event that says who posted it (for
    // debugging, nothing acts on it). Posters that name theirs call `send`: it goes
    // through `postDescribed` when the program set it, else through `post`.
    static Function<void(const SmartReference<Event>&, const char* description)> postDescribed;
    static void send(const SmartReference<Event>& event, const char* description);
    // Shows the texture of a texture box (the control) on the material's meshes in the
    // viewport, or stops showing it; the channel field may be null. Set by the program,
    // which knows the texture box; nothing happens until then.
    static Function<void(Control* box, Material* material, MatFieldEnum* channel, bool forceTexturePreview,
                         bool ignoreTransforms)>
        previewInViewport;

    // A change of a material: slot mask (bit s for slot s, 0 when no slot).
    static void change(Material* material, uint32_t slotMask, bool rebuilt, bool fieldsChanged = false,
                       bool preview = false);
    static void finalize(MaterialSubroutineData* data);
};

}  // namespace qorv
