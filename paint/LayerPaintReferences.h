#pragma once

// What a smart-material export and a project's texture collection run over their lists
// of textures and materials: duplicates, unnamed entries and entries of the built-in
// content library (named with its path variable) are taken off, the library's names
// reported apart. Also the text of a four-character type code for messages.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Material;
class TextureResource;

class LayerPaintReferences {
public:
    // The path variable of the built-in content library.
    static constexpr const char* kLibraryVariable = "%ZARUDIDEDIZ%";

    // Drops null and unnamed entries and repeats (first occurrence kept, in order), and
    // every entry whose name holds kLibraryVariable; the names of those go into
    // `libraryNames` (when given) once each.
    static void cleanUpTextureRefList(std::vector<TextureResource*>& list, std::vector<std::string>* libraryNames);
    static void cleanUpMaterialRefList(std::vector<Material*>& list, std::vector<std::string>* libraryNames);
    // Appends the first valid texture of every texture field of the material's
    // subroutines (repeats kept; the clean-up drops them).
    static void collectMaterialTextureRefs(const Material* material, std::vector<TextureResource*>& out);

    // The index of the first element equal to `text`, or -1.
    static int32_t findInVector(const std::string& text, const std::vector<std::string>& list);

    // The code's four characters, most significant byte first (0x46494c4c is "FILL"); a
    // zero byte ends the text. Bytes that are not printable ASCII come out as \xNN, so a
    // code read from a file cannot put control characters into a message.
    static std::string uintToString(uint32_t code);
};

}  // namespace qorv
