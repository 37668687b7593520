/*
 * Gathers the textures a material refers to and tidies lists of texture or material references.
 * Both clean-up functions share one template and differ only in how an entry is named. Collecting
 * appends without removing duplicates, so a caller who wants each texture once runs the clean-up
 * afterwards. The lists hold plain pointers, and nothing here deletes what they point to.
 */
#include "paint/LayerPaintReferences.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"

#include <algorithm>
#include <cstdio>

namespace qorv {

namespace {

constexpr uint32_t kLayerPaintReferenceSlots = 16;

// Rebuilds the list in its original order without null, unnamed and repeated entries. Entries
// whose name contains the library variable are also taken out, and their names go to libraryNames
// if it is given.
template <class T, class Name>
void layerPaintCleanUp(std::vector<T*>& list, std::vector<std::string>* libraryNames, Name name)
{
    std::vector<T*> kept;
    for (T* entry : list) {
        if (!entry)
            continue;
        const std::string text = name(*entry);
        if (text.empty())
            continue;
        if (text.find(LayerPaintReferences::kLibraryVariable) != std::string::npos) {
            // Names already in libraryNames are kept and not added twice. With a null pointer the
            // entry is dropped without a record.
            if (libraryNames && LayerPaintReferences::findInVector(text, *libraryNames) < 0)
                libraryNames->push_back(text);
            continue;
        }
        // Compares pointers, not names: two different objects with the same name both stay.
        if (std::find(kept.begin(), kept.end(), entry) == kept.end())
            kept.push_back(entry);
    }
    list = std::move(kept);
}

}  // namespace

void LayerPaintReferences::cleanUpTextureRefList(std::vector<TextureResource*>& list,
                                                 std::vector<std::string>* libraryNames)
{
    layerPaintCleanUp(list, libraryNames, [](const TextureResource& texture) {
        const char* key = texture.getKey();
        // A std::string must not be built from null; the empty name makes the template drop the
        // entry.
        return std::string(key ? key : "");
    });
}

void LayerPaintReferences::cleanUpMaterialRefList(std::vector<Material*>& list,
                                                  std::vector<std::string>* libraryNames)
{
    layerPaintCleanUp(list, libraryNames, [](const Material& material) { return material.name; });
}

void LayerPaintReferences::collectMaterialTextureRefs(const Material* material, std::vector<TextureResource*>& out)
{
    if (!material)
        return;
    for (uint32_t slot = 0; slot < kLayerPaintReferenceSlots; ++slot) {
        const MaterialSubroutine* subroutine = material->getSubroutine(slot);
        if (!subroutine)
            continue;
        for (size_t i = 0; i < subroutine->getFieldCount(0); ++i) {
            const MatField* field = subroutine->getField(i, 0);
            if (!field || field->getType() != MatField::kTextures)
                continue;
            const TextureResourceSet* set = static_cast<const MatFieldTextures*>(field)->getTextures();
            // Adds at most one texture per field, and none if the set is missing or has no valid
            // texture.
            if (TextureResource* texture = set ? set->firstValidOrDefault(nullptr) : nullptr)
                out.push_back(texture);
        }
    }
}

int32_t LayerPaintReferences::findInVector(const std::string& text, const std::vector<std::string>& list)
{
    const auto it = std::find(list.begin(), list.end(), text);
    return it == list.end() ? -1 : int32_t(it - list.begin());
}

// Reads the code as up to four characters, highest byte first, and stops at the first zero byte:
// 0x41420043 gives "AB", and 0 gives an empty string.
std::string LayerPaintReferences::uintToString(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = uint8_t(code >> shift);
        if (byte == 0)
            break;
        // The backslash is escaped as well, so that one in the result always starts an escape.
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            text += char(byte);
        } else {
            // Holds the backslash, the x, two hex digits and the terminator.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(byte));
            text += escaped;
        }
    }
    return text;
}

}  // namespace qorv
