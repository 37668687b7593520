// What a re-import gives back to the new children of an external-model object: the
// records of the old children and their return by name and type.

#include "io/ExternalSceneObject.h"

#include "scene/HairSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"

namespace qorv {

namespace {

// The flag bits a re-import keeps: collapsed in the outline and locked.
constexpr uint32_t kKeptChildFlags = SceneObject::FlagCollapsed | SceneObject::FlagLocked;

// Searches in list order and returns the first match, so two siblings named Bolt of one type both
// get the first Bolt's record. The pointer belongs to the list and is valid as long as the list
// holds the record.
const ExternalSceneObject::ChildSettings* findChildRecord(const ExternalSceneObject::ChildSettingsList& records,
                                                          const SceneObject& child)
{
    // Names compare by their bytes; a record of another type is passed over.
    for (const SmartReference<ExternalSceneObject::ChildSettings>& record : records)
        if (record && record->name == child.name && record->type == child.getType())
            return record.get();
    // Null tells the caller that the child was not there before under this name and type.
    return nullptr;
}

// Copies plain values, so the record no longer depends on the old mesh.
void storeMeshSettings(const MeshSceneObject& mesh, ExternalSceneObject::ChildSettings& record)
{
    record.tangentMethod = mesh.getRenderable().tangentMode;
    record.castShadows = mesh.getRenderable().castShadows;
    record.backFaceCull = mesh.getRenderable().cullBackFaces;
    // A mesh without a descriptor leaves the record's defaults in place: subdivision off, level 1.
    if (const MeshSubdivisionDescriptor* s = mesh.subdivision.get()) {
        record.sdEnable = s->enabled;
        record.sdMode = int32_t(s->mode);
        record.sdLevel = s->level;
        record.sdWireframeMode = int32_t(s->wireframeMode);
        record.sdReduction = s->reduction;
        record.sdPNSmoothing = s->pnSmoothing;
        record.sdPNTessellation = s->pnTessellation;
        record.sdSaveEdges = s->saveEdges;
        record.sdSharpEdges = s->sharpEdges;
        record.sdSharpenCorners = s->sharpenCorners;
    }
}

// The tangent mode is assigned only when it differs and mesh data exists, which saves remaking
// tangents that are already right.
void applyMeshSettings(MeshSceneObject& mesh, const ExternalSceneObject::ChildSettings& record)
{
    // The user's tangent method: the new mesh's tangents are made again with it.
    if (record.tangentMethod != mesh.getRenderable().tangentMode && mesh.getMesh())
        mesh.assignTangentMode(record.tangentMethod);
    mesh.setCastShadows(record.castShadows);
    mesh.setCullBackFaces(record.backFaceCull);
    // Settings are written into a descriptor the new mesh already has; none is created, so
    // otherwise the recorded subdivision is dropped. Only values change here, and onReload
    // refreshes the state of enabled meshes afterwards.
    if (MeshSubdivisionDescriptor* s = mesh.subdivision.get()) {
        s->enabled = record.sdEnable;
        s->mode = uint32_t(record.sdMode);
        s->level = record.sdLevel;
        s->wireframeMode = uint32_t(record.sdWireframeMode);
        s->reduction = record.sdReduction;
        s->pnSmoothing = record.sdPNSmoothing;
        s->pnTessellation = record.sdPNTessellation;
        s->saveEdges = record.sdSaveEdges;
        s->sharpEdges = record.sdSharpEdges;
        s->sharpenCorners = record.sdSharpenCorners;
    }
}

}  // namespace

// Must run while the old children are still attached. It reads them without changing them and
// appends to the list, so the caller passes an empty one to get exactly one subtree.
void ExternalSceneObject::storeChildSettings(SceneObject* parent, ChildSettingsList& records)
{
    if (!parent)
        return;
    for (const SmartReference<SceneObject>& childReference : parent->children) {
        SceneObject* child = childReference.get();
        SmartReference<ChildSettings> record(new ChildSettings());
        record->name = child->name;
        record->type = child->getType();
        // The other bits are masked off. With bits 0 and 4 kept, flags of 0x13 are stored as 0x11.
        record->flags = child->flags & kKeptChildFlags;
        // Hidden is kept apart from the flags because it is applied in one direction only, through
        // setHidden.
        record->hidden = (child->flags & FlagHidden) != 0;
        if (child->animator) {
            // The property set is cloned first and the key frames are then copied into the clone,
            // so the keys survive the old child. The destination is the first argument of the
            // copy.
            record->properties = std::make_shared<AnimatedPropertySet>();
            child->animator->properties.cloneExportProperties(*record->properties, false);
            AnimatedPropertySet::copyKeyFramesFromDuplicate(record->properties.get(), &child->animator->properties);
        }
        // Both are recorded whatever the object's options say; whether they are used is decided
        // when the records are applied.
        record->transform = child->getLocalTransform();
        record->pivot = child->getLocalPivot();
        switch (record->type) {
        case CameraSceneObject::kType:
            record->safeFrame = static_cast<const CameraSceneObject*>(child)->safeFrame;
            break;
        case HairSceneObject::kType: {
            const auto* hair = static_cast<const HairSceneObject*>(child);
            record->strandTessellation = hair->strandTessellation;
            record->strandWidth = hair->strandWidth;
            record->strandDensity = hair->strandDensity;
            record->rootScale = hair->hairRootScale;
            record->tipScale = hair->hairTipScale;
            break;
        }
        case MeshSceneObject::kType:
            storeMeshSettings(*static_cast<const MeshSceneObject*>(child), *record);
            break;
        case SubMeshSceneObject::kType:
            // The counted reference keeps the user's material alive while the old sub-mesh goes
            // away.
            record->material = static_cast<const SubMeshSceneObject*>(child)->getMaterial();
            break;
        default:
            break;
        }
        // The child's own children go into its record, so names need to be distinct only among
        // siblings, not across the whole model.
        storeChildSettings(child, record->children);
        records.push_back(record);
    }
}

// Walks the new children and looks up a record for each, so a record whose child is gone from the
// file is simply not used.
void ExternalSceneObject::applyChildSettings(ExternalSceneObject* external, SceneObject* parent,
                                             const ChildSettingsList& records, bool keepTransforms)
{
    if (!parent)
        return;
    for (const SmartReference<SceneObject>& childReference : parent->children) {
        SceneObject* child = childReference.get();
        const ChildSettings* record = findChildRecord(records, *child);
        // Skipping also leaves out everything below this child, because its descendants could be
        // matched only through the record that is missing.
        if (!record)
            continue;  // renamed or new in the file: what the file gave it
        // Clears the kept bits and then sets the recorded ones, so a bit the user turned off goes
        // off again. With kept bits 0x11, new flags 0x12 and a record of 0x01 give 0x03.
        child->flags = (child->flags & ~kKeptChildFlags) | (record->flags & kKeptChildFlags);
        // A recorded visible state does not unhide what the file hides.
        if (record->hidden)
            child->setHidden(true, true);
        // Otherwise the pivot and transform read from the file stay, which is how a part moved in
        // the modelling program arrives at its new place.
        if (keepTransforms) {
            child->setLocalPivot(record->pivot);
            child->setLocalTransform(record->transform);
        }
        // Needs both sides: a child without an animator, now or when it was recorded, keeps what
        // the import gave it.
        if (record->properties && child->animator)
            AnimatedPropertySet::copyKeyFramesFromDuplicate(&child->animator->properties, record->properties.get());
        // The record matched the child by type, so the record's type makes each cast below valid.
        switch (record->type) {
        case CameraSceneObject::kType:
            static_cast<CameraSceneObject*>(child)->safeFrame = record->safeFrame;
            break;
        case HairSceneObject::kType: {
            auto* hair = static_cast<HairSceneObject*>(child);
            hair->setStrandTessellation(record->strandTessellation);
            hair->setStrandWidth(record->strandWidth);
            hair->setStrandDensity(record->strandDensity);
            hair->setHairRootScale(record->rootScale);
            hair->setHairTipScale(record->tipScale);
            // Called once after all five setters, so that the groom is refreshed with the complete
            // set of values.
            hair->onReload();
            break;
        }
        case MeshSceneObject::kType:
            applyMeshSettings(*static_cast<MeshSceneObject*>(child), *record);
            break;
        case SubMeshSceneObject::kType:
            // A record without a material leaves the one assigned by the import.
            if (record->material)
                static_cast<SubMeshSceneObject*>(child)->setMaterial(record->material, false);
            break;
        default:
            break;
        }
        // Goes down with this child's own records, not the whole list, which keeps parts of the
        // same name under different parents apart.
        applyChildSettings(external, child, record->children, keepTransforms);
    }
}

// Empties the records and everything nested in them but leaves the list at its length. The records
// must not be applied after this, since their key frames and materials are gone.
void ExternalSceneObject::releaseChildSettings(ChildSettingsList& records)
{
    for (const SmartReference<ChildSettings>& record : records) {
        if (!record)
            continue;
        // The data is freed before the pointer is reset, while the set can still be reached
        // through it.
        if (record->properties)
            record->properties->freeAllData();
        record->properties.reset();
        record->material = nullptr;
        releaseChildSettings(record->children);
    }
}

}  // namespace qorv
