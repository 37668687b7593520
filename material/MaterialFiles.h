#pragma once

// Material files on disk: the safe file-name form of a material name, and writing a
// material's text form to a ".lqmat" file whole or not at all.

#include <string>

namespace qorv {

class Material;

struct MaterialFiles {
    // A material name as one file-name part: "/", "\" and control characters become
    // "_", and the names "", "." and ".." become "_", "_" and "__", so a name from an
    // imported file or the clipboard never reaches outside the folder it is joined to.
    static std::string safeFileName(const std::string& name);
    // Writes the material's text form to `path` (texture paths relative to the file's
    // folder) through a temporary file renamed over the target. A failed write logs
    // "cannot write material file to <path>", returns false and leaves an older file
    // whole.
    static bool exportMaterial(const Material* material, const char* path);
    // What a dragged material's payload writes: folder + the safe form of `name` +
    // ".lqmat" (joined as given, with no separator put between), through exportMaterial.
    static bool writeToFolder(const Material* material, const std::string& folder, const std::string& name);
};

}  // namespace qorv
