#pragma once

// Wavefront material libraries ("mtl"): each material of the library written as a
// definition in the material text form, and the materials made from those texts in
// a scene's material set. The generated text is the contract with the material
// reader; it is produced and tested here.
//
// Map files are looked up in the library's folder: as written, then with "\" read
// as "/", then by a case-insensitive match of the file name in its folder.
//
// Main thread only (the project folder is switched while a library is imported).

#include "core/SmartReference.h"

#include <string>
#include <vector>

namespace qorv {

class Material;
class MaterialSet;

class MtlMaterialText {
public:
    struct Entry {
        std::string name;
        std::string text;  // the definition in the material text form
    };

    // The materials of a library's text, in the order it defines them. Map files
    // are looked up relative to `folder`.
    static std::vector<Entry> parse(const std::string& library, const std::string& folder);

    // Reads the library at path and makes its materials. With store set and
    // uniqueNames clear, a name the set already holds gives the set's material
    // unchanged; otherwise a new material, renamed "<name>2", "<name>3" ... while
    // the set holds the name when both flags are set. Materials whose text is
    // rejected are left out. Empty for a library that cannot be read.
    static std::vector<SmartReference<Material>> createFromMtl(MaterialSet& set, const char* path, bool uniqueNames,
                                                               bool store);

    // The one place a definition text becomes a material (stored in the set under
    // `name` when `store` is set). Null when the text is rejected.
    static SmartReference<Material> materialFromText(MaterialSet& set, const std::string& name,
                                                     const std::string& text, bool store);
};

}  // namespace qorv
