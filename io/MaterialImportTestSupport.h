/*
 * Constructing an ImportFieldClasses registers a factory under the non-null names in
 * MaterialSubroutine::ClassNames, and destroying it unregisters the same names. The factory hands
 * a subroutine an ImportFieldsData, whose fields stand on its own plain members. A test lets the
 * importer write through those fields and then reads the members back with importFields.
 */
#pragma once

// Test-only subroutine data with the fields imported materials write (colours,
// numbers, channel choice and the texture maps), plugged into every class of the
// registry while an `ImportFieldClasses` lives, so that what an importer wrote can be
// read back from the material.

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"

#include <memory>
#include <string>

namespace qorv::testing {

class ImportFieldsData : public MaterialSubroutineData {
public:
    static constexpr const char* kMaps[] = {"Albedo Map",    "Normal Map",   "Gloss Map",   "Roughness Map",
                                            "Specular Map",  "Metalness Map", "Alpha Map",  "Occlusion Map",
                                            "Height Map",    "Displacement Map"};
    explicit ImportFieldsData(MaterialSubroutine* owner) : MaterialSubroutineData(owner)
    {
        // The stored value is an index into this null-ended list: 0 is R and 3 is A.
        static const char* const channels[] = {"R", "G", "B", "A", nullptr};
        addField(new MatFieldColor("Color", color, "t", 2), true, false, true, false, true);
        addField(new MatFieldFloat("Gloss", gloss, "t", 0, 1, 1), true, false, true, false, true);
        addField(new MatFieldFloat("Alpha", alpha, "t", 0, 1, 1), true, false, true, false, true);
        addField(new MatFieldFloat("Intensity", intensity, "t", 0, 1, 1), true, false, true, false, true);
        addField(new MatFieldEnum("Channel", channel, channels, "t"), true, false, true, false, true);
        // The name at index i of kMaps belongs to maps[i], so the array is sized from the list.
        for (size_t i = 0; i < std::size(kMaps); ++i)
            addField(new MatFieldTextures(kMaps[i], maps[i], "t", defaultCompositorTextureDesc(), 0, false), true,
                     false, true, false, true);
    }
    // The fields were built on members of this class, which are destroyed before the base
    // destructor runs, so they are dropped here first.
    ~ImportFieldsData() override { fields.clear(); }
    float color[3] = {1, 1, 1};
    float gloss = 0, alpha = 1, intensity = 1;
    int channel = 0;
    SmartReference<TextureResourceSet> maps[std::size(kMaps)];
};

class ImportFieldClasses {
public:
    ImportFieldClasses()
    {
        // Rows may hold null entries, skipped here and in the destructor alike.
        for (const auto& row : MaterialSubroutine::ClassNames)
            for (const char* name : row)
                if (name)
                    MaterialSubroutine::registerDataClass(name, [](MaterialSubroutine& s, bool) {
                        return SmartReference<MaterialSubroutineData>(new ImportFieldsData(&s));
                    });
    }
    ~ImportFieldClasses()
    {
        for (const auto& row : MaterialSubroutine::ClassNames)
            for (const char* name : row)
                if (name)
                    MaterialSubroutine::unregisterDataClass(name);
    }
};

// The base-layer fields of a material's slot, or null.
inline ImportFieldsData* importFields(Material* material, uint32_t slot)
{
    MaterialSubroutine* sub = material ? material->getSubroutine(slot) : nullptr;
    // The cast gives null for missing layer data and for data of another class, such as a material
    // made without the test classes registered.
    return sub ? dynamic_cast<ImportFieldsData*>(sub->getLayerData(0)) : nullptr;
}

}  // namespace qorv::testing
