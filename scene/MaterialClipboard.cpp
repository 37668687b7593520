// The material palette's copy and paste of materials, material groups and single
// subroutines.
#include "scene/MaterialWindow.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/Serializer.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/StringFormat.h"
#include "image/texture/ResourceLocator.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qorv {

namespace {

// Writes one self-contained block. The name travels beside the text because onPasteMaterial
// derives a unique name from it before it creates the material.
void materialClipboardWrite(Serializer& serializer, const Material& material)
{
    WriteBlock block("Mat", serializer);
    block.write("str", material.toString(Serializer::HintSceneFile));
    block.write("name", material.name);
    block.commit();
}

// Clearing first matters because onPasteMaterial asks for "Material" before "Material-Group": a
// single material left behind would win over a newly copied group.
bool materialClipboardPut(const SmartReference<CopyPayload>& payload)
{
    WindowSystem::clearClipboard();
    return WindowSystem::addPayloadToClipboard(payload);
}

// Candidate names are tested through isFree, so the caller decides what counts as taken. The
// result is read back as a C string from the buffer, which limits it to 255 characters.
std::string materialClipboardUnique(const std::string& name, const Function<bool(const char*)>& isFree)
{
    char out[256];
    StringFormat::makeDuplicateName(name.c_str(), out, sizeof out, isFree, true);
    return out;
}

}  // namespace

bool MaterialPalette::copyMaterial(const Material* material)
{
    if (!material)
        return false;
    // A single material goes out without a "Meta" block; the payload type alone tells the paste
    // side not to expect one.
    SmartReference<CopyPayload> payload(new CopyPayload("Material"));
    Serializer serializer(&payload->stream, Serializer::HintSceneFile);
    materialClipboardWrite(serializer, *material);
    return materialClipboardPut(payload);
}

bool MaterialPalette::copyGroup(const MaterialGroup* group)
{
    if (!group)
        return false;
    // Sorting works on a copy, so the group keeps its own member order. Blocks go out by name,
    // which makes the last name the one selected after a paste.
    std::vector<const Material*> members(group->members.begin(), group->members.end());
    std::sort(members.begin(), members.end(), [](const Material* a, const Material* b) { return a->name < b->name; });
    SmartReference<CopyPayload> payload(new CopyPayload("Material-Group"));
    Serializer serializer(&payload->stream, Serializer::HintSceneFile);
    {
        // Has to precede the material blocks, since onPasteMaterial reads the name and count
        // before it starts its loop.
        WriteBlock meta("Meta", serializer);
        meta.write("grpname", group->name);
        meta.write("count", uint32_t(members.size()));
        meta.commit();
    }
    for (const Material* material : members)
        materialClipboardWrite(serializer, *material);
    return materialClipboardPut(payload);
}

// Returns the last material created, or in settings-only mode the selected material after changing
// it in place. Null means that nothing was pasted.
SmartReference<Material> MaterialPalette::onPasteMaterial(bool settingsOnly)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return nullptr;
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard("Material");
    const bool isGroup = !payload;
    if (isGroup)
        payload = WindowSystem::getPayloadFromClipboard("Material-Group");
    // Settings can only come from a single material and need a selected one to receive them, so a
    // group payload is refused in that mode.
    if (!payload || (settingsOnly && (isGroup || !mSelected)))
        return nullptr;
    // Stays alive until the function returns, so it spans each fromString and create call below.
    ResourceLocator::PasteScope locator(payload->projectDir);
    Serializer serializer(&payload->stream, Serializer::HintSceneFile);

    // Stands for a single material, which carries no count. A group of three overwrites it with 3,
    // and the loop then reads up to three blocks.
    uint32_t count = 1;
    SmartReference<MaterialGroup> group;
    if (isGroup) {
        std::string groupName;
        {
            // The inner scope ends this block before the first "Mat" block is opened on the same
            // serializer.
            ReadBlock meta("Meta", serializer);
            meta.read("count", &count);
            meta.read("grpname", &groupName);
        }
        // With an empty name no group is made, and the materials are still pasted, just without a
        // group.
        if (!groupName.empty()) {
            History::setUndoHint("Paste Material Group");
            const auto free = [scene](const char* candidate) {
                return std::none_of(scene->materialGroups.begin(), scene->materialGroups.end(),
                                    [candidate](const SmartReference<MaterialGroup>& g) { return g->name == candidate; });
            };
            group = new MaterialGroup(materialClipboardUnique(groupName, free).c_str());
            scene->materialGroups.push_back(group);
        }
    }

    SmartReference<Material> last;
    // A count from another program may promise more blocks than it sent.
    for (uint32_t i = 0; i < count && payload->stream.getPosition() < payload->stream.length(); ++i) {
        // Declared inside the loop so that a field absent from one block can't inherit the
        // previous block's value.
        std::string text, name;
        {
            ReadBlock block("Mat", serializer);
            block.read("str", &text);
            block.read("name", &name);
        }
        if (text.empty())
            continue;
        // Leaves from inside the loop, so at most one block is applied. The name read from the
        // block is not used here.
        if (settingsOnly) {
            if (!mSelected->fromString(text.c_str()))
                return nullptr;
            SmartReference<EventMaterialChange> change(new EventMaterialChange());
            change->material = mSelected.get();
            change->structureChanged = 1;
            // The hook may be unset; the settings have been applied by then, and the paste still
            // succeeds.
            if (MaterialEvents::post)
                MaterialEvents::post(SmartReference<Event>(change.get()));
            History::setUndoHint("Paste Material");
            return mSelected;
        }
        const MaterialSet& materials = scene->materials;
        // The scene's set is asked again for each block, so a name taken earlier in the same paste
        // is no longer free. A block without a name starts from "Material".
        const std::string unique =
            materialClipboardUnique(name.empty() ? "Material" : name,
                                    [&materials](const char* candidate) { return !materials.get(candidate); });
        SmartReference<Material> material = scene->materials.create(unique.c_str(), text.c_str(), true);
        // One material that can't be created doesn't stop the rest of the group.
        if (!material)
            continue;
        if (group)
            material->setGroup(group.get());
        last = material;
    }
    History::setUndoHint("Paste Material");
    // If nothing was created, the previous selection stays.
    if (last)
        mSelected = last;
    return last;
}

bool MaterialPalette::copyMaterialSubroutine(const Material* material, uint32_t layer, uint32_t slot)
{
    if (!material || slot > 15)
        return false;
    // An empty result returns before materialClipboardPut runs, so the earlier clipboard contents
    // survive a copy that had nothing to offer.
    const std::vector<uint8_t> bytes = material->subroutinePayload(layer, slot);
    if (bytes.empty())
        return false;
    SmartReference<CopyPayload> payload(new CopyPayload("Material-Subroutine"));
    // The bytes go in without a WriteBlock, yet pasteSubroutineInto reads a "Mat" block with a
    // "str" field from this payload, so subroutinePayload has to supply that layout.
    payload->stream.write(bytes.data(), int64_t(bytes.size()));
    return materialClipboardPut(payload);
}

// Cuts one slot's block out of a material's text, from its heading through "@End" but without the
// newline after it. For a slot named Ab, "@Sub Ab\nx\n@End\n" has start 0 and end 10, giving the
// first 14 characters. An empty string means no complete block was found.
std::string MaterialPalette::subroutineBlock(const std::string& text, uint32_t slot)
{
    if (slot > 15)
        return std::string();
    const std::string name = MaterialSubroutine::SlotNames[slot];
    // The heading names exactly this slot: a longer name beginning with it is another.
    const auto findHeading = [&text, &name](const char* opening) {
        const std::string heading = opening + name;
        for (size_t at = text.find(heading); at != std::string::npos; at = text.find(heading, at + 1)) {
            // For a slot named Ab, "@Sub Abc" is passed over because c follows the name, and the
            // search resumes one character further on. A heading that ends the text is accepted.
            const size_t after = at + heading.size();
            if (after >= text.size() || std::isspace(static_cast<unsigned char>(text[after])))
                return at;
        }
        return std::string::npos;
    };
    // A "@Sub" heading wins wherever it stands; "@LayerSub" is looked for only when there is none.
    size_t start = findHeading("@Sub ");
    if (start == std::string::npos)
        start = findHeading("@LayerSub ");
    if (start == std::string::npos)
        return std::string();
    // Searching from the heading skips the terminators of earlier blocks. The newline is part of
    // the match, so an "@End" that closes the text without one doesn't count.
    const size_t end = text.find("@End\n", start);
    return end == std::string::npos ? std::string() : text.substr(start, end + 4 - start);
}

bool MaterialPalette::pasteSubroutineInto(Material* material, uint32_t layer, uint32_t slot)
{
    // The slot limit protects the two name tables and the shift below; the layer must already
    // exist in the material.
    if (!material || slot > 15 || layer >= material->getLayerCount())
        return false;
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard("Material-Subroutine");
    // A whole copied material works too: its text is in the same "str" field, and subroutineBlock
    // picks out the requested slot.
    if (!payload)
        payload = WindowSystem::getPayloadFromClipboard("Material");
    if (!payload)
        return false;
    std::string text;
    {
        Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
        ReadBlock block("Mat", serializer);
        block.read("str", &text);
    }
    const std::string own = subroutineBlock(text, slot);
    // Text without a block for this slot ends the paste before the material is touched.
    if (own.empty())
        return false;
    ResourceLocator::PasteScope locator(payload->projectDir);
    // Layer 0 also passes ReplaceMismatched; the layers above it pass CreateMissing alone.
    material->subroutineFromString(own.c_str(), layer,
                                   layer == 0 ? Material::CreateMissing | Material::ReplaceMismatched
                                              : Material::CreateMissing);
    SmartReference<EventMaterialChange> change(new EventMaterialChange());
    change->material = material;
    change->structureChanged = 1;
    // One bit per slot: slot 3 gives 8, and slot 15, the highest let through, gives 32768.
    change->changeBits = 1u << slot;
    if (MaterialEvents::post)
        MaterialEvents::post(SmartReference<Event>(change.get()));
    History::setUndoHint((std::string("Paste ") + MaterialSubroutine::SlotDisplayNames[slot] + " Settings").c_str());
    return true;
}

bool MaterialPalette::onPasteSubroutine(uint32_t layer, uint32_t slot)
{
    // Also covers an empty selection, since a null material is refused there; the code below can
    // rely on mSelected.
    if (!pasteSubroutineInto(mSelected.get(), layer, slot))
        return false;
    // A negative index means the palette holds no entry for the material. The thumbnail is then
    // skipped, but editSelected still runs.
    if (const int32_t found = findRef(mSelected.get()); found >= 0)
        updateThumbnail(*mMaterialRefs[size_t(found)], false);
    editSelected();
    return true;
}

}  // namespace qorv
