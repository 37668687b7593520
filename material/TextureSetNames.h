#pragma once

// Texture sets named by suffix keywords (rock_albedo.png, rock_nrm.png,
// rock_roughness.1001.png): the keyword in a file name, the sibling files of the
// same set in its folder, and where each goes in a material (slot, shading
// subroutine, texture field, colour channel). Pure name and folder work; the
// material set applies the plan to a material.
//
// Folder listings are sorted byte-wise, so the tie-breaks between files of one set
// (roughness against gloss, albedo against diffuse) are the same on every machine.

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

// Where one texture (or one channel of it) goes.
struct MaterialFieldTarget {
    uint32_t slot = 16;           // material slot 0..15; 16: no target
    const char* subroutine = "";  // class that must sit in the slot
    const char* field = "";       // its texture field
    bool sRGB = false;
    bool optional = false;        // never overrides a non-optional target or a texture already there
};

// What one dropped file of a set asks of a material.
struct TextureSetPlan {
    struct Record {
        MaterialFieldTarget target;
        uint32_t channel = 4;            // 0..3 red, green, blue, alpha; 4 the whole texture
        std::vector<std::string> paths;  // in listing order; the UDIM tiles when `udim`
    };
    static constexpr uint32_t kSlots = 16;
    bool udim = false;  // the dropped file's name holds a tile number: the material goes to UDIM mode
    // Per slot, the records to apply in order: optional ones dropped when a
    // non-optional one is present, and only those of the first record's subroutine.
    std::vector<Record> slots[kSlots];
};

class TextureSetNames {
public:
    // The keyword table's entry found in a file name (folder and extension
    // included or not), or -1 when the name holds none.
    static int keywordEntry(const char* path);
    // The slot of the whole-texture target of the name's keyword; 16 without one.
    static uint32_t getSubroutineFromPath(const char* path);
    // The set the file belongs to, from its folder's image files.
    static TextureSetPlan plan(const char* path);
    // The name a material made from the file gets: the file name without folder
    // and extension, cut before its last underscore.
    static std::string materialName(const char* path);
};

// The material surface editor's name for TextureSetNames::getSubroutineFromPath.
uint32_t getSubroutineFromPath(const char* path);

}  // namespace qorv
