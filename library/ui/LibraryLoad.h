#pragma once

// Bringing a library asset into the program by its type: a scene replaces the open
// scene, an object is imported, a sky replaces the scene's skies, a material joins the
// scene's materials; textures, smart materials, smart masks and brushes go to the
// selected texture project. Main thread only; the busy cursor shows while it works.

#include "core/SmartReference.h"
#include "library/Library.h"

#include <string>

namespace qorv {

class Material;
class Scene;
class SkyBoxResource;

class LibraryLoad {
public:
    // The program's build; an asset asking for a later one is refused.
    static constexpr int32_t kProgramBuild = 5022;

    // Loads the asset (see above). False when nothing was tried: no node, an asset not
    // (wholly) downloaded, no main file, a later program asked for, or the selected
    // texture project refusing a material. A library asset whose files are incomplete
    // loses its local copy (it shows as not downloaded again); a user asset's files are
    // the user's own and are only reported.
    static bool load(Library::Node* node);
    // Gives every visible sky object of the scene the sky (their lights go); one hidden
    // sky alone is given it and shown; no sky object: a new one named "Sky" becomes the
    // scene's sky. Two or more skies all hidden stay as they are.
    static void applySky(Scene& scene, SkyBoxResource* sky);
    // The scene's material of that name, else the material file at path (a library main
    // file) read into the scene under that name, its textures found beside it; null
    // (logged) when the file holds no material.
    static SmartReference<Material> sceneMaterial(Scene& scene, const std::string& path, const std::string& name);
    // Loads the asset whose main file a drag carries (its library kind and path); the
    // drop targets' hook.
    static bool loadDropped(int32_t kind, const std::string& path);

};

}  // namespace qorv
