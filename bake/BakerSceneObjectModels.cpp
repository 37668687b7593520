// Model files loaded into a bake project through its quick loader: their meshes are
// sorted into bake groups by name ("Rock_high" to the source of group "Rock",
// "Rock_low" to its destination, "Rock_cage" to its custom cage). A reload keeps the
// groups' sources, destinations and cages, with the settings the user made on them, and
// replaces only the meshes of the files reloaded.

#include "bake/BakerSceneObjects.h"

#include "core/AxisBounds.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "image/texture/ResourceLocator.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"
#include "scene/camera/CameraSceneObject.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <unordered_map>

namespace qorv {

namespace {

// Searched in this order inside the lower-cased name; an earlier entry outranks a later.
constexpr const char* kBakerHighNames[] = {"_high", " high", "_hi", " hi"};
// An entry may sit anywhere in the name, not just at its end, so "Rock_low_02" still yields group
// "Rock". "_low" stands before "_lo" because the shorter text is also found inside the longer one.
constexpr const char* kBakerLowNames[] = {"_low", " low", "_lo", " lo"};
// "cage" and "offset" need no separator: "Rockcage" matches at rank 2, while "Rock_cage" matches
// at rank 1 and has its underscore cut off too.
constexpr const char* kBakerCageNames[] = {"_cage", "cage", "_offset", "offset"};

// Works byte by byte, so the result is as long as the input and an offset found in it also fits
// the original text. The lambda takes unsigned char because std::tolower is undefined for the
// negative values a plain char can hold.
std::string bakerLowerCase(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return lower;
}

// The rank (1 to 4) of the first entry found and the start of its last occurrence;
// rank 5 when none is.
struct BakerSuffixMatch {
    // 5 lies above each real rank, so ranks of different tables compare directly without a
    // separate "not found" case.
    int rank = 5;
    size_t at = std::string::npos;
};

BakerSuffixMatch bakerSuffixMatch(const std::string& lower, const char* const (&table)[4]) {
    for (int i = 0; i < 4; ++i) {
        // The last occurrence counts: "Rock_high_02_high" is cut at its second "_high", which
        // leaves "Rock_high_02" as the group name.
        const size_t at = lower.rfind(table[i]);
        if (at != std::string::npos)
            return BakerSuffixMatch{i + 1, at};
    }
    return {};
}

// A group left from before the reload: its source and destination, kept with their
// settings for the group of the same name.
struct BakerRetainedGroup {
    std::string name;
    // Either reference may be null when the group held only a source or only a destination. They
    // keep the objects alive after reloadMeshes has taken them out of their group.
    SmartReference<SceneObject> high;
    SmartReference<SceneObject> low;
};

// The walk is depth first with parents before children, and start itself is not tested. It cannot
// stop early, so the !found test is what preserves the first match. Returns null when there is
// none.
SceneObject* bakerModelsFirstOfType(SceneObject& start, uint32_t type) {
    SceneObject* found = nullptr;
    BakerSceneObject::visitBelow(start, [&](SceneObject& object) {
        if (!found && object.getType() == type)
            found = &object;
    });
    return found;
}

void bakerModelsClearChildren(SceneObject& object) {
    // Iterates over a copy because removeChild changes object.children during the loop.
    for (const SmartReference<SceneObject>& child : std::vector<SmartReference<SceneObject>>(object.children))
        if (child)
            object.removeChild(child.get());
}

// The group comes back without a parent; the returned reference keeps it alive until the caller
// adds it to one.
SmartReference<GroupSceneObject> bakerModelsNewGroup(Scene* scene, const std::string& name) {
    SmartReference<GroupSceneObject> group(new GroupSceneObject(scene));
    group->name = name;
    group->flags |= SceneObject::FlagCollapsed;
    return group;
}

}  // namespace

// The pointer leads into the object itself, so callers assign through it and must not keep it
// longer than the object. Types without a model path give null; reloadMeshes dereferences the
// result directly because it has settled the object's type beforehand.
std::string* BakerSceneObject::externalMeshOf(SceneObject& object) {
    switch (object.getType()) {
    case BakerSourceSceneObject::kType: return &static_cast<BakerSourceSceneObject&>(object).externalMesh;
    case BakerDestinationSceneObject::kType: return &static_cast<BakerDestinationSceneObject&>(object).externalMesh;
    case BakerDestinationCageSceneObject::kType:
        return &static_cast<BakerDestinationCageSceneObject&>(object).externalMesh;
    default: return nullptr;
    }
}

// Visits all descendants, each parent before its children, but not start. Each level walks a copy
// of the child list whose references keep the objects alive, so visit may move or remove the
// object it is given. The child's own list is copied after its visit and therefore reflects what
// visit did to it.
void BakerSceneObject::visitBelow(SceneObject& start, const Function<void(SceneObject&)>& visit) {
    for (const SmartReference<SceneObject>& child : std::vector<SmartReference<SceneObject>>(start.children)) {
        if (!child)
            continue;
        visit(*child);
        visitBelow(*child, visit);
    }
}

BakerSceneObject::MeshRole BakerSceneObject::categorizeMeshName(const std::string& meshName, uint32_t mode,
                                                                std::string& groupName) {
    groupName.clear();
    // In this mode the text before the first underscore is the group and the mesh is a low one,
    // whatever follows: "Rock_01_high" goes to "Rock" as Low. A name with no underscore, or
    // starting with one, gets no role.
    if (mode == 1) {
        const size_t cut = meshName.find('_');
        if (cut == std::string::npos)
            return MeshRole::None;
        groupName = meshName.substr(0, cut);
        return groupName.empty() ? MeshRole::None : MeshRole::Low;
    }
    const std::string lower = bakerLowerCase(meshName);
    const BakerSuffixMatch high = bakerSuffixMatch(lower, kBakerHighNames);
    const BakerSuffixMatch low = bakerSuffixMatch(lower, kBakerLowNames);
    const BakerSuffixMatch cage = bakerSuffixMatch(lower, kBakerCageNames);
    MeshRole role = MeshRole::None;
    size_t at = std::string::npos;
    // The lowest rank wins, so "Rock_hi_low" (high 3, low 1) is a low mesh of group "Rock_hi".
    // High also wins ties: "Rock_high_low" is a high mesh of "Rock". Low and cage need a strictly
    // lower rank, so a tie between those two, as in "Rock_low_cage", gives None.
    if (high.rank < 5 && high.rank <= low.rank && high.rank <= cage.rank) {
        role = MeshRole::High;
        at = high.at;
    } else if (low.rank < 5 && low.rank < high.rank && low.rank < cage.rank) {
        role = MeshRole::Low;
        at = low.at;
    } else if (cage.rank < 5 && cage.rank < low.rank && cage.rank < high.rank) {
        role = MeshRole::Cage;
        at = cage.at;
    }
    // The cut is made in the original name to keep its case for display. The result is empty when
    // the marker starts the name, which reloadMeshes treats like None.
    if (role != MeshRole::None)
        groupName = meshName.substr(0, at);
    return role;
}

// Looks at direct children only and ignores case; of several groups with the same name the first
// is returned, and null if there is none.
SceneObject* BakerSceneObject::findBakeGroup(const std::string& groupName) const {
    const std::string wanted = bakerLowerCase(groupName);
    for (const SmartReference<SceneObject>& child : children)
        if (child && child->getType() == GroupSceneObject::kType && bakerLowerCase(child->name) == wanted)
            return child.get();
    return nullptr;
}

// Returns the index of the entry for this file, adding one only if its absolute path is not listed
// yet. Importing the same file twice therefore reloads one entry instead of making a second.
size_t BakerSceneObject::addExternalMesh(const std::string& path) {
    const std::string absolute = FileSystem::makeAbsolutePath(path.c_str());
    for (size_t i = 0; i < modelFiles.size(); ++i)
        if (modelFiles[i].path == absolute)
            return i;
    ModelFile file;
    file.storedPath = FileSystem::makeRelativePath(absolute.c_str());
    file.path = absolute;
    // -1 marks a file that does not exist now. It is lower than a real time, so importModel's
    // maximum ignores it.
    file.modified = FileSystem::fileExists(absolute.c_str()) ? FileSystem::fileModificationTime(absolute.c_str()) : -1;
    modelFiles.push_back(std::move(file));
    return modelFiles.size() - 1;
}

bool BakerSceneObject::importModel(const std::string& path) {
    const size_t entry = addExternalMesh(path);
    if (!reloadMeshes((int32_t)entry))
        return false;
    // Raises modelsModified to the newest file time and never lowers it. The comparison is signed:
    // with 1000 stored and files at 900 and -1 it stays 1000, whereas an unsigned -1 would become
    // the largest value.
    for (const ModelFile& file : modelFiles)
        modelsModified = (uint64_t)std::max<int64_t>((int64_t)modelsModified, file.modified);
    // The outputs follow at once, not only when the reload's event is delivered.
    updateTiles();
    return true;
}

// A negative index reloads all listed files, otherwise just that entry. The order matters: files
// are loaded first, so a failure returns before any group is touched; then groups are detached,
// loaded objects placed, and leftovers put back.
bool BakerSceneObject::reloadMeshes(int32_t index) {
    if (modelFiles.empty() || !scene)
        return false;
    // Taken before clearAssignments below, since it is applied again at the end to the newly
    // loaded meshes.
    const BakerMaterialSwap::Assignment assignment = materialSwap.getAssignment();
    if (geometryMode == 1) {
        onApplyLowToLowMats(BakerMaterialSwap::Source);
        materialSwap.clearAssignments();
    }
    std::vector<SceneObject*> meshesBefore;
    scene->findObjectsByType(meshesBefore, MeshSceneObject::kType);
    // Has to be known before loading; it decides further down whether the cameras are framed.
    const bool sceneHadMeshes = !meshesBefore.empty();

    // Load.
    struct Loaded {
        SmartReference<SceneObject> root;
        std::string path;  // the entry's stored path
    };
    std::vector<Loaded> loaded;
    // A model file that moved is looked for where the locator looks (its folders and the
    // project folder); found, the entry and every object naming it take the new path.
    ResourceLocator::pushEnable();
    for (size_t i = 0; i < modelFiles.size(); ++i) {
        if (index >= 0 && (size_t)index != i)
            continue;
        std::string located = FileSystem::makeAbsolutePath(modelFiles[i].storedPath.c_str());
        if (ResourceLocator::locateAbsolute(located, FileType::MODEL_ALL, true) == ResourceLocator::Located) {
            Log::warning("Quick loader path changed from %s to %s.", modelFiles[i].storedPath.c_str(),
                         located.c_str());
            setExternalMesh(i, located);
        }
        // Bound after setExternalMesh so that the path is rebuilt from the entry as it stands
        // after a relocation.
        ModelFile& file = modelFiles[i];
        file.path = FileSystem::makeAbsolutePath(file.storedPath.c_str());
        // A file that is missing or cannot be read is skipped, and the reload goes on as long as
        // at least one other file loads.
        if (!FileSystem::fileExists(file.path.c_str()) || !Editor::ReadModelHook)
            continue;
        std::string reason;
        const std::string fileName = FileSystem::removeFileExtension(FileSystem::removeDirectory(file.path.c_str()).c_str());
        SmartReference<SceneObject> root = Editor::ReadModelHook(*scene, file.path.c_str(), fileName.c_str(), &reason);
        if (!root) {
            if (!reason.empty())
                Log::warning("%s: %s", file.path.c_str(), reason.c_str());
            continue;
        }
        file.modified = FileSystem::fileModificationTime(file.path.c_str());
        loaded.push_back({root, file.storedPath});
    }
    ResourceLocator::popEnable();
    // An index past the end of the list also lands here, because it loads nothing. That is why the
    // code below can use modelFiles[index] without a check.
    if (loaded.empty()) {
        Log::error("aborting baker mesh reload - some mesh files could not be opened");
        return false;
    }

    // Compares stored paths, the same form that is written to externalMesh when objects are placed
    // below.
    const auto matches = [&](const std::string& externalMesh) {
        if (index >= 0)
            return externalMesh == modelFiles[(size_t)index].storedPath;
        return std::any_of(modelFiles.begin(), modelFiles.end(),
                           [&](const ModelFile& file) { return externalMesh == file.storedPath; });
    };

    // Detach the existing groups.
    SmartReference<GroupSceneObject> parked(new GroupSceneObject(scene));
    std::vector<BakerRetainedGroup> retained;
    std::vector<SceneObject*> groups;
    visitBelow(*this, [&](SceneObject& object) {
        if (object.getType() == GroupSceneObject::kType)
            groups.push_back(&object);
    });
    for (SceneObject* group : groups) {
        // Holds the group while it changes parents, since the list has only raw pointers.
        const SmartReference<SceneObject> keepGroup(group);
        SceneObject* high = nullptr;
        SceneObject* low = nullptr;
        bool highMatched = false, lowMatched = false;
        for (const SmartReference<SceneObject>& child : std::vector<SmartReference<SceneObject>>(group->children)) {
            if (!child)
                continue;
            if (child->getType() == BakerDestinationSceneObject::kType) {
                low = child.get();
                // Destination and cage are matched separately because they can come from different
                // files: reloading just the cage's file empties the cage and leaves the low meshes
                // alone. The cage object itself stays under the destination either way.
                lowMatched = matches(*externalMeshOf(*child));
                for (const SmartReference<SceneObject>& member :
                     std::vector<SmartReference<SceneObject>>(child->children)) {
                    if (!member)
                        continue;
                    if (member->getType() != BakerDestinationCageSceneObject::kType) {
                        if (lowMatched)
                            child->removeChild(member.get());
                    } else if (matches(*externalMeshOf(*member))) {
                        bakerModelsClearChildren(*member);
                    }
                }
            } else if (child->getType() == BakerSourceSceneObject::kType) {
                high = child.get();
                highMatched = matches(*externalMeshOf(*child));
                if (highMatched)
                    bakerModelsClearChildren(*child);
            }
        }
        // A group with neither source nor destination is not parked; it stays where it is.
        if (!high && !low)
            continue;
        // The record must exist before removeChild, as its references keep the source and
        // destination alive. Members that did not match stay in the parked group as well as in the
        // record.
        BakerRetainedGroup record{group->name, SmartReference<SceneObject>(high), SmartReference<SceneObject>(low)};
        if (high && highMatched)
            group->removeChild(high);
        if (low && lowMatched)
            group->removeChild(low);
        retained.push_back(std::move(record));
        parked->addChild(group, true);
    }

    // Collect and sort the loaded objects by name, byte by byte.
    struct Placed {
        SmartReference<SceneObject> object;
        std::string path;
    };
    std::vector<Placed> placed;
    // Nested objects are placed in their own right, not as part of their parent. Sub-meshes and
    // groups are left out here.
    for (const Loaded& file : loaded)
        visitBelow(*file.root, [&](SceneObject& object) {
            if (object.getType() != SubMeshSceneObject::kType && object.getType() != GroupSceneObject::kType)
                placed.push_back({SmartReference<SceneObject>(&object), file.path});
        });
    // With the names sorted, the first one decides how a new group is spelled: "Rock_high" comes
    // before "rock_low", so both go into "Rock".
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.object->name < b.object->name; });

    // The groups by lower-cased name (the first of a name wins, as the lookup by name
    // does) and the retained records by exact name, so placing stays linear.
    std::unordered_map<std::string, SceneObject*> groupsByName;
    for (const SmartReference<SceneObject>& child : children)
        if (child && child->getType() == GroupSceneObject::kType)
            groupsByName.emplace(bakerLowerCase(child->name), child.get());
    std::unordered_map<std::string, std::deque<size_t>> retainedByName;
    for (size_t i = 0; i < retained.size(); ++i)
        retainedByName[retained[i].name].push_back(i);
    std::vector<bool> retainedTaken(retained.size(), false);

    for (const Placed& item : placed) {
        SceneObject* object = item.object.get();
        std::string base;
        const MeshRole role = categorizeMeshName(object->name, geometryMode, base);
        if (role == MeshRole::None || base.empty()) {
            Log::warning("baker autoload: object \"%s\" could not be categorized as a high or low poly mesh, and will be "
                         "omitted",
                         object->name.c_str());
            continue;
        }
        // A missing name is inserted as null and filled in below through this reference, so the
        // next mesh of the group finds it.
        SceneObject*& group = groupsByName[bakerLowerCase(base)];
        if (!group) {
            SmartReference<GroupSceneObject> made = bakerModelsNewGroup(scene, base);
            addChild(made.get(), true);
            group = made.get();
            SmartReference<SceneObject> high, low;
            auto record = retainedByName.find(base);
            if (record != retainedByName.end() && !record->second.empty()) {
                const size_t taken = record->second.front();
                record->second.pop_front();
                retainedTaken[taken] = true;
                high = retained[taken].high;
                low = retained[taken].low;
            }
            // A new source stays shown: the scene traces only shown meshes.
            if (!high) {
                high = SmartReference<SceneObject>(new BakerSourceSceneObject(scene));
                high->name = "High";
            }
            if (!low) {
                low = SmartReference<SceneObject>(new BakerDestinationSceneObject(scene));
                low->name = "Low";
            }
            // A new group gets both objects at once, whichever mesh came first. "Rock_cage" sorts
            // before "Rock_low" and needs the destination to be there already.
            group->addChild(high.get(), true);
            group->addChild(low.get(), true);
        }
        // Cages go to the destination too; it holds the custom cage.
        const uint32_t kind = role == MeshRole::High ? BakerSourceSceneObject::kType : BakerDestinationSceneObject::kType;
        SceneObject* target = bakerModelsFirstOfType(*group, kind);
        if (!target)
            continue;
        if (role == MeshRole::Cage) {
            auto* destination = static_cast<BakerDestinationSceneObject*>(target);
            destination->addCustomCageMesh(object);
            if (SceneObject* cage = destination->getCustomCage()) {
                cage->name = "Cage";
                cage->setHidden(true, true);
                *externalMeshOf(*cage) = item.path;
            }
            continue;
        }
        *externalMeshOf(*target) = item.path;
        // The target keeps one path, that of the last object placed in it, and the next reload
        // matches against that path.
        target->addChild(object, true);
    }

    // A single file's reload keeps the groups it did not name, emptied of its meshes.
    if (index >= 0) {
        // Adding the recorded members here also moves the unmatched ones out of their parked
        // groups, so those groups are not brought back a second time below.
        for (size_t i = 0; i < retained.size(); ++i) {
            if (retainedTaken[i])
                continue;
            BakerRetainedGroup& record = retained[i];
            SmartReference<GroupSceneObject> group = bakerModelsNewGroup(scene, record.name);
            addChild(group.get(), true);
            for (const SmartReference<SceneObject>& member : {record.high, record.low})
                if (member)
                    group->addChild(member.get(), true);
        }
    }
    // After a full reload this drops the emptied sources and destinations whose group name no
    // longer occurs in the files.
    retained.clear();

    if (!sceneHadMeshes) {
        AxisBounds bounds;
        scene->findBounds(bounds);
        std::vector<SceneObject*> cameras;
        scene->findObjectsByType(cameras, CameraSceneObject::kType);
        if (bounds.isValid())
            for (SceneObject* camera : cameras)
                static_cast<CameraSceneObject*>(camera)->frameBounds(bounds);
    }

    // The old groups that still hold meshes come back after the rebuilt ones.
    for (const SmartReference<SceneObject>& group : std::vector<SmartReference<SceneObject>>(parked->children)) {
        // Only sources and destinations that matched no reloaded file are still in a parked group,
        // so a group whose members were all replaced or moved is dropped here.
        bool holdsMeshes = false;
        for (const SmartReference<SceneObject>& member : group->children)
            if (member &&
                (member->getType() == BakerSourceSceneObject::kType ||
                 member->getType() == BakerDestinationSceneObject::kType) &&
                !member->children.empty())
                holdsMeshes = true;
        if (holdsMeshes)
            addChild(group.get(), true);
    }

    // These passes walk the project, so they come after the parked groups have returned.
    onFixMirroredTangents(nullptr, this);
    fixDuplicateMaterialIDs();
    onChangeTangentInterpolation(nullptr, this);
    visitBelow(*this, [](SceneObject& object) {
        if (object.getType() == MeshSceneObject::kType)
            static_cast<MeshSceneObject&>(object).onSubdivChange();
    });
    EventQueue::pushEvent(SmartReference<Event>(new EventUDIMChange()), "UDIM changes due to mesh reload");
    if (geometryMode == 1)
        onApplyLowToLowMats(assignment);
    return true;
}

}  // namespace qorv
