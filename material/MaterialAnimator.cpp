/*
 * Keeps a tree of animated properties bound by address to the live field values of one material,
 * so that evaluating the tree writes straight into the material. Verification walks the material's
 * layers and slots, makes the groups that are absent and hands the wanted order to the sort;
 * re-linking runs that verification first and then points older properties at the current field
 * storage. The layer callbacks edit the same tree directly and rely on layer index and group index
 * being equal. Applying a time samples a few watched values before and after evaluation and posts
 * at most one event per material from the difference.
 */
#include "material/MaterialAnimator.h"

#include "anim/PropertyGroup.h"
#include "anim/Timeline.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SRTexture.h"

#include <algorithm>

namespace qorv {

namespace {

// Answers false for a null field, so loops that test with it may dereference the field afterwards.
// A field that is not animatable stays out even with includeAll.
bool materialAnimatorEditable(const MatField* field, bool includeAll)
{
    return field && field->animatable && (includeAll || field->layered);
}

// An empty slot or a layer without data gives null, which callers take as nothing to animate here.
// The result is mutable although the subroutine is const, because properties are bound to the
// values inside it.
MaterialFieldContainer* materialAnimatorLayerFields(const MaterialSubroutine* subroutine, uint32_t layer)
{
    MaterialSubroutineData* data = subroutine ? subroutine->getLayerData(layer) : nullptr;
    return data ? &data->fields : nullptr;
}

// Null when the material, its compositor or the settings of that layer are absent, so callers need
// a single check.
MaterialFieldContainer* materialAnimatorCompositorFields(const Material* material, uint32_t layer)
{
    const MaterialLayerCompositor* compositor = material ? material->getCompositor() : nullptr;
    MaterialLayerCompositor::LayerSettings* settings = compositor ? compositor->getLayerSettings(layer) : nullptr;
    return settings ? &settings->fields : nullptr;
}

// The values whose change the renderer must hear of, per layer, before and after the
// properties are applied.
struct MaterialAnimatorWatch {
    // Holds the finished matrix rather than the fields it is built from, so an animated field
    // counts as a change only if it alters the matrix.
    matrix texture;
    float displacement[5] = {0, 0, 0, 0, 0};
    float depth = 0;
    float transparency[2] = {0, 0};
};

// Looked up by text through getValueFloat. A name that finds no value reads as 0 before and after,
// so its changes would go unsignalled. The length has to match the displacement array and the loop
// that fills it.
constexpr const char* kMaterialAnimatorDisplacementNames[5] = {"Scale", "Scale Center", "Contrast",
                                                              "Contrast Center", "Offset"};
constexpr const char* kMaterialAnimatorTransparencyNames[2] = {"Alpha", "Threshold"};

// A missing subroutine or value counts as 0 in both samplings alike, so an absent slot raises no
// flag.
float materialAnimatorValue(const MaterialSubroutine* subroutine, const char* name, uint32_t layer)
{
    float value = 0.0f;
    if (!subroutine || !subroutine->getValueFloat(name, value, layer))
        return 0.0f;
    return value;
}

// Runs once per layer on each side of the evaluation, and the two results are compared member by
// member.
MaterialAnimatorWatch materialAnimatorWatch(const Material& material, uint32_t layer)
{
    MaterialAnimatorWatch w;
    // The cast checks that the layer data really is of the texture kind; with none, or another
    // kind, the matrix keeps its default-constructed value.
    if (const MaterialSubroutine* texture = material.getSubroutine(SlotTexture))
        if (const auto* data = dynamic_cast<const SRTextureData*>(texture->getLayerData(layer)))
            w.texture = data->getTextureMatrix();
    const MaterialSubroutine* displacement = material.getSubroutine(SlotDisplacement);
    for (int k = 0; k < 5; ++k)
        w.displacement[k] = materialAnimatorValue(displacement, kMaterialAnimatorDisplacementNames[k], layer);
    w.depth = materialAnimatorValue(material.getSubroutine(SlotTransmission), "Depth (cm)", layer);
    const MaterialSubroutine* transparency = material.getSubroutine(SlotTransparency);
    for (int k = 0; k < 2; ++k)
        w.transparency[k] = materialAnimatorValue(transparency, kMaterialAnimatorTransparencyNames[k], layer);
    return w;
}

}  // namespace

// Makes the root alone. Layer groups come later, from verifyActiveSubRoutines or the layer
// callbacks, and both need the root as parent.
MaterialAnimator::MaterialAnimator(Material* material)
    : material(material), properties(std::make_unique<AnimatedPropertySet>())
{
    properties->registerPropertyGroup(kRootName, nullptr, AnimatedPropertySet::kAppend);
}

// The material is not owned, so the pointer is cleared and not deleted; the property set goes with
// its unique_ptr.
MaterialAnimator::~MaterialAnimator() { material = nullptr; }

void MaterialAnimator::write(Serializer& serializer) const
{
    {
        // The block closes at the end of this scope, before the tree is written, so the tree's
        // blocks follow it instead of lying inside it. It serves as the mark that read peeks for.
        WriteBlock block("MatAnim", serializer);
        block.commit();
    }
    properties->write(serializer);
}

void MaterialAnimator::read(Serializer& serializer)
{
    // Peeked: a material stored without animation gives no block of what follows.
    if (!serializer.nextBlockIs("MatAnim"))
        return;
    {
        // Opened and closed at once to step past the empty marker; the tree's own blocks begin
        // after it.
        ReadBlock block("MatAnim", serializer);
    }
    properties->read(serializer);
}

// Counts editable fields whatever their type, including kinds for which
// registerMaterialFieldContainer makes no property. A count above zero therefore promises a group,
// not a property in it.
uint32_t MaterialAnimator::numEditableFields(const MaterialFieldContainer* container, bool includeAll)
{
    if (!container)
        return 0;
    uint32_t count = 0;
    for (const SmartReference<MatField>& field : container->fields())
        count += materialAnimatorEditable(field.get(), includeAll);
    return count;
}

// Each property is bound to the field's own value, so evaluation writes into the container. When
// that storage is replaced, reLinkMaterialContainer has to follow before the next evaluation.
bool MaterialAnimator::registerMaterialFieldContainer(MaterialFieldContainer& container, PropertyGroup* parent,
                                                      const char* groupName, bool includeAll)
{
    // Checked before the group is made, so a container with nothing editable leaves the tree
    // untouched.
    if (numEditableFields(&container, includeAll) == 0)
        return false;
    PropertyGroup* group = properties->registerPropertyGroup(groupName, parent, AnimatedPropertySet::kAppend);
    // Stays false when the editable fields are all of other types; the group then exists but is
    // empty.
    bool registered = false;
    for (const SmartReference<MatField>& reference : container.fields()) {
        MatField* field = reference.get();
        if (!materialAnimatorEditable(field, includeAll))
            continue;
        const char* name = field->name.c_str();
        const uint32_t type = field->getType();
        if (type == MatField::kFloat) {
            // The |= evaluates its right side even when registered is already true, so later
            // fields are still registered; a short-circuiting || would skip them.
            registered |= properties->registerAnimatedProperty(name, static_cast<MatFieldFloat*>(field)->value, group,
                                                               name);
        } else if (type == MatField::kBool) {
            registered |= properties->registerAnimatedProperty(name, static_cast<MatFieldBool*>(field)->value, group,
                                                               name);
        } else if (type == MatField::kColor) {
            // The subgroup carries the field's name because every colour uses the same three
            // channel names. Re-linking finds the channels again through exactly these names.
            float* rgb = static_cast<MatFieldColor*>(field)->rgb;
            PropertyGroup* colour = properties->registerPropertyGroup(name, group, AnimatedPropertySet::kAppend);
            const char* channels[3] = {"R", "G", "B"};
            for (int k = 0; k < 3; ++k)
                registered |= properties->registerAnimatedProperty(channels[k], rgb[k], colour, channels[k]);
        }
    }
    return registered;
}

// The position in the root's children stands for the layer, so the answer is right only while tree
// and material agree on order. With two groups, layer 2 gives null.
PropertyGroup* MaterialAnimator::layerGroup(uint32_t layer) const
{
    const PropertyGroup* top = root();
    return top && layer < top->children.size() ? top->children[layer] : nullptr;
}

// Passes includeAll as true for every layer, unlike the subroutines, where only the base layer
// gets that.
bool MaterialAnimator::addCompositorToLayer(uint32_t layer)
{
    MaterialFieldContainer* fields = materialAnimatorCompositorFields(material, layer);
    PropertyGroup* group = layerGroup(layer);
    if (!fields || !group || numEditableFields(fields, true) == 0)
        return false;
    return registerMaterialFieldContainer(*fields, group, kCompositorGroup, true);
}

// Walks the slots in ascending order and appends, which gives a new layer the slot order that the
// sort checks for later. The layer's group must already exist, otherwise nothing is registered.
void MaterialAnimator::addSubroutinesToLayer(uint32_t layer)
{
    PropertyGroup* group = layerGroup(layer);
    if (!group || !material)
        return;
    for (uint32_t slot = 0; slot < SlotCount; ++slot) {
        const MaterialSubroutine* subroutine = material->getSubroutine(slot);
        MaterialFieldContainer* fields = materialAnimatorLayerFields(subroutine, layer);
        // A non-null fields also proves the subroutine non-null, since the helper returns null for
        // an empty slot; its display name can then be read without another check.
        if (fields && numEditableFields(fields, layer == 0))
            registerMaterialFieldContainer(*fields, group, subroutine->getClassDisplayName().c_str(), layer == 0);
    }
}

// Compositor first, subroutines after: verifyActiveSubRoutines lists its expected names in the
// same order, so a newly filled layer needs no swaps.
void MaterialAnimator::fillLayer(uint32_t layer)
{
    addCompositorToLayer(layer);
    addSubroutinesToLayer(layer);
}

// Tells apart slots that share a display name. If slots 1 and 4 alone hold the same name, they get
// 0 and 1, so slot 4 means the second group of that name. The slot must be filled, because its
// subroutine is dereferenced unchecked; both callers make sure of that first.
uint32_t MaterialAnimator::nameOccurrence(uint32_t slot) const
{
    const std::string name = material->getSubroutine(slot)->getClassDisplayName();
    uint32_t occurrence = 0;
    for (uint32_t earlier = 0; earlier < slot; ++earlier)
        if (const MaterialSubroutine* s = material->getSubroutine(earlier))
            occurrence += s->getClassDisplayName() == name;
    return occurrence;
}

// Collects, per layer, the group names the material calls for, creates groups as it goes, and
// leaves ordering and trimming to sortLayerProperties. New groups are bound to current storage but
// surviving ones keep their old binding, which is why reLinkProperties adds a pass of its own.
bool MaterialAnimator::verifyActiveSubRoutines()
{
    if (!material || material->getLayerCount() == 0)
        return false;
    bool changed = false;
    PropertyGroup* top = root();
    for (uint32_t layer = 0; layer < material->getLayerCount(); ++layer) {
        const std::string layerName = material->getLayerName(layer);
        PropertyGroup* group = layerGroup(layer);
        // A layer matches its group by position and name together. On a mismatch the group is
        // removed and an empty one registered at the same index, so the keys below it do not carry
        // over. Renames and moves therefore belong in the layer callbacks, which keep the group.
        if (!group || group->name != layerName) {
            if (group)
                properties->removePropertyGroup(group);
            group = properties->registerPropertyGroup(layerName.c_str(), top, layer);
            changed = true;
        }
        std::vector<std::string> expected;
        // A new "Compositor" goes at the end; the sort drops it again when an older one
        // (with its keys) is there.
        if (addCompositorToLayer(layer))
            expected.push_back(kCompositorGroup);
        for (uint32_t slot = 0; slot < SlotCount; ++slot) {
            const MaterialSubroutine* subroutine = material->getSubroutine(slot);
            if (!subroutine)
                continue;
            MaterialFieldContainer* fields = materialAnimatorLayerFields(subroutine, layer);
            if (!fields || numEditableFields(fields, layer == 0) == 0)
                continue;
            const std::string name = subroutine->getClassDisplayName();
            std::vector<PropertyGroup*> found;
            properties->findSubGroupsByName(name.c_str(), found, group);
            // Registers only if the groups of this name are too few to reach this slot. With
            // occurrence 1 two are needed: one found means another is made, two found means both
            // stay with their keys.
            if (found.size() < nameOccurrence(slot) + 1) {
                registerMaterialFieldContainer(*fields, group, name.c_str(), layer == 0);
                changed = true;
            }
            // Pushed for existing and new groups alike; a name left out here could have its group
            // trimmed by the sort.
            expected.push_back(name);
        }
        if (!layerGroup(layer)) {
            Log::warn("MaterialAnimator::verifyActiveSubRoutines - property group for layer %u not found", layer);
            return false;
        }
        // Runs even when nothing was added, since a subroutine taken out of its slot leaves a
        // surplus group that is removed only there.
        sortLayerProperties(group, expected, changed);
    }
    return changed;
}

// Swaps the wanted group into each position in turn, then trims the tail. With children B, C, A
// and expected A, B, the first swap gives A, C, B, the second A, B, C, and C is then removed.
bool MaterialAnimator::sortLayerProperties(PropertyGroup* layerGroup, const std::vector<std::string>& expected,
                                           bool& changed)
{
    std::vector<PropertyGroup*>& children = layerGroup->children;
    const size_t have = children.size(), want = expected.size();
    // An empty expected list is refused as well, because the trimming loop would otherwise remove
    // every child.
    if (have < want || want == 0 || have == 0) {
        Log::warn("MaterialAnimator::verifyActiveSubRoutines - expected %i property groups, has %i", int(want),
                  int(have));
        Log::warn("Expected:");
        for (size_t j = 0; j < want; ++j)
            Log::warn("Active group %i of %i - %s", int(j), int(want), expected[j].c_str());
        return false;
    }
    for (size_t j = 0; j < want; ++j) {
        if (children[j]->name == expected[j])
            continue;
        // Searches after j so that positions already settled are not disturbed; a name expected
        // twice thus takes a different group each time.
        for (size_t k = j + 1; k < children.size(); ++k)
            if (children[k]->name == expected[j]) {
                std::swap(children[j], children[k]);
                break;
            }
        changed = true;
    }
    // The loop ends because removePropertyGroup also takes the group out of this vector, to which
    // children is a reference.
    while (children.size() > want) {
        properties->removePropertyGroup(children[want]);
        changed = true;
    }
    return true;
}

// Stops at the first field without a partner; fields handled before it stay re-bound.
bool MaterialAnimator::reLinkMaterialContainer(PropertyGroup* parent, MaterialFieldContainer& container,
                                               const char* groupName, uint32_t occurrence, bool includeAll)
{
    // With nothing editable no group is ever made, so its absence is not a failure.
    if (numEditableFields(&container, includeAll) == 0)
        return true;
    PropertyGroup* group = properties->findPropertyGroup(groupName, occurrence, parent);
    if (!group)
        return false;
    for (const SmartReference<MatField>& reference : container.fields()) {
        MatField* field = reference.get();
        if (!materialAnimatorEditable(field, includeAll))
            continue;
        const char* name = field->name.c_str();
        const uint32_t type = field->getType();
        if (type == MatField::kFloat || type == MatField::kBool) {
            AnimatedProperty* property = properties->findAnimatedProperty(name, group, false);
            if (!property) {
                Log::warn("MaterialAnimator::reLinkMaterialSubroutine - animated prop %s has no matching field in "
                          "material",
                          name);
                return false;
            }
            if (type == MatField::kFloat) {
                float& value = static_cast<MatFieldFloat*>(field)->value;
                // A property already on this address is left alone, so re-linking an unchanged
                // container replaces nothing.
                if (property->data() != &value)
                    properties->replaceAnimatedProperty(property, value);
            } else {
                bool& value = static_cast<MatFieldBool*>(field)->value;
                if (property->data() != &value)
                    properties->replaceAnimatedProperty(property, value);
            }
        } else if (type == MatField::kColor) {
            PropertyGroup* colour = properties->findPropertyGroup(name, 0, group);
            // The parent group itself is not accepted as a match, because the channels lie one
            // level below it.
            if (!colour || colour == group) {
                Log::warn("MaterialAnimator::reLinkMaterialSubroutine - animated prop %s has no matching group in "
                          "material",
                          name);
                return false;
            }
            const char* channels[3] = {"R", "G", "B"};
            AnimatedProperty* found[3];
            for (int k = 0; k < 3; ++k)
                found[k] = properties->findAnimatedProperty(channels[k], colour, false);
            // All three channels are found before the first is re-bound, so a missing one cannot
            // leave the colour split between old and new storage.
            if (!found[0] || !found[1] || !found[2]) {
                Log::warn("MaterialAnimator::reLinkMaterialSubroutine - animated prop %s has no matching fields in "
                          "material",
                          name);
                return false;
            }
            float* rgb = static_cast<MatFieldColor*>(field)->rgb;
            for (int k = 0; k < 3; ++k)
                if (found[k]->data() != &rgb[k])
                    properties->replaceAnimatedProperty(found[k], rgb[k]);
        }
    }
    return true;
}

// Verification has to run first: it creates and orders the groups that the lookups by name and
// occurrence depend on. A slot that fails is logged and the remaining slots are still handled.
bool MaterialAnimator::reLinkProperties()
{
    if (!material)
        return true;
    verifyActiveSubRoutines();
    for (uint32_t layer = 0; layer < material->getLayerCount(); ++layer) {
        PropertyGroup* group = layerGroup(layer);
        if (!group)
            continue;
        if (MaterialFieldContainer* settings = materialAnimatorCompositorFields(material, layer))
            reLinkMaterialContainer(group, *settings, kCompositorGroup, 0, true);
        for (uint32_t slot = 0; slot < SlotCount; ++slot) {
            const MaterialSubroutine* subroutine = material->getSubroutine(slot);
            MaterialFieldContainer* fields = materialAnimatorLayerFields(subroutine, layer);
            if (!fields || numEditableFields(fields, layer == 0) == 0)
                continue;
            const std::string name = subroutine->getClassDisplayName();
            const uint32_t occurrence = nameOccurrence(slot);
            std::vector<PropertyGroup*> found;
            properties->findSubGroupsByName(name.c_str(), found, group);
            if (found.size() >= occurrence + 1 &&
                !reLinkMaterialContainer(group, *fields, name.c_str(), occurrence, layer == 0))
                Log::warn("MaterialAnimator::reLinkProperties - !reLinkMaterialSubroutine %i", int(slot));
        }
    }
    return true;
}

// Call it after the material has the layer, since the name and fields are read back at that index.
// A group already there under the same name ends the call, so a repeated notice adds no second
// one.
void MaterialAnimator::materialLayerAdded(uint32_t layer)
{
    if (!material)
        return;
    const std::string name = material->getLayerName(layer);
    if (PropertyGroup* existing = layerGroup(layer))
        if (existing->name == name)
            return;
    properties->registerPropertyGroup(name.c_str(), root(), layer);
    fillLayer(layer);
}

// Moves only the group pointer, so properties, keys and bindings go along. The target index
// applies after the erase: with A, B, C, moving 0 to 2 first leaves B, C and then inserts at 2,
// giving B, C, A. A larger target is cut to the end.
void MaterialAnimator::materialLayerMoved(uint32_t from, uint32_t to)
{
    PropertyGroup* top = root();
    if (!top || from >= top->children.size())
        return;
    PropertyGroup* moved = top->children[from];
    top->children.erase(top->children.begin() + from);
    top->children.insert(top->children.begin() + std::min<size_t>(to, top->children.size()), moved);
}

// Later groups close up by one position, which keeps group and layer indices equal.
void MaterialAnimator::materialLayerRemoved(uint32_t layer)
{
    if (PropertyGroup* group = layerGroup(layer))
        properties->removePropertyGroup(group);
}

// Refills the tree from the material, so the material must already have its new layer 0 when this
// is called.
void MaterialAnimator::materialLayersCleared()
{
    PropertyGroup* top = root();
    while (top && !top->children.empty())
        properties->removePropertyGroup(top->children.back());
    if (!material)
        return;
    properties->registerPropertyGroup(material->getLayerName(0).c_str(), top, 0);
    fillLayer(0);
}

// Changing the name in place keeps the keys; otherwise the next verification would see a mismatch
// and replace the group.
void MaterialAnimator::materialLayerRenamed(uint32_t layer, const std::string& name)
{
    if (PropertyGroup* group = layerGroup(layer))
        group->name = name;
}

// Each animator remembers its own last applied time, so one material may skip the call while
// another evaluates.
void MaterialAnimator::setCurrentTimeForAll(const MaterialSet& materials, const Timeline& timeline, bool force)
{
    materials.iterate([&](Material* material) {
        if (material)
            material->getAnimator().setCurrentTime(timeline, force);
    });
}

// The stored time starts at -1, so a first call at time 0 still evaluates without force.
void MaterialAnimator::setCurrentTime(const Timeline& timeline, bool force)
{
    const float now = timeline.currentTime();
    if (now == currentTime && !force)
        return;
    currentTime = now;
    if (!material)
        return;
    const uint32_t layers = material->getLayerCount();
    std::vector<MaterialAnimatorWatch> before;
    before.reserve(layers);
    // Evaluation overwrites the fields in place, so the old values have to be sampled ahead of it.
    for (uint32_t layer = 0; layer < layers; ++layer)
        before.push_back(materialAnimatorWatch(*material, layer));
    // Keys are placed by frame while the timeline gives time: a time of 0.5 at 24 fps evaluates
    // frame 12.
    properties->evaluateAllPropertiesAtFrame(now * timeline.fps);
    uint32_t flags = 0;
    bool depthChanged = false;
    for (uint32_t layer = 0; layer < layers; ++layer) {
        const MaterialAnimatorWatch after = materialAnimatorWatch(*material, layer);
        const MaterialAnimatorWatch& was = before[layer];
        // Flags add up over all layers. A texture change on one and a depth change on another give
        // 0x2001 | 0x10 = 0x2011.
        if (!(after.texture == was.texture))
            flags |= 0x2001;
        if (!std::equal(std::begin(after.displacement), std::end(after.displacement), std::begin(was.displacement)))
            flags |= 0x1;
        if (after.depth != was.depth) {
            flags |= 0x10;
            depthChanged = true;
        }
        if (!std::equal(std::begin(after.transparency), std::end(after.transparency), std::begin(was.transparency)))
            flags |= 0x2000;
    }
    // Placed after the layer loop so that several changed layers cause one call, and ahead of the
    // event so that its receivers meet the finalized subroutine.
    if (depthChanged)
        if (MaterialSubroutine* transmission = material->getSubroutine(SlotTransmission))
            transmission->finalize(0);
    // The fields are already updated here; only the notice is left out.
    if (flags == 0 || !MaterialEvents::post)
        return;
    SmartReference<EventMaterialChange> event(new EventMaterialChange());
    event->changeBits = flags;
    event->animated = 1;
    event->material = material;
    MaterialEvents::post(event);
}

}  // namespace qorv
