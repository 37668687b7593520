#pragma once

// Whether the material a material-change event names still belongs to a scene: events
// travel after the change, and the material may have left the scene's set (deleted,
// replaced) by the time one arrives.
//
// Main thread only.

namespace qorv {

class EventMaterialChange;
class Material;
class Scene;

// The event's very material when `scene`'s material set holds it (the editor's scene
// for a null `scene`); null for a null event, a material the set does not hold, or no
// scene.
Material* getMaterialFromEvent(const EventMaterialChange* event, const Scene* scene = nullptr);

}  // namespace qorv
