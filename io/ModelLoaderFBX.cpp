/*
 * Turns an FBX file into a subtree of scene objects. The entry point makes the root and finds out
 * where animation can be stored, then has the reader load the file and walks its objects in index
 * order. The builder makes a mesh, light, camera or plain node for an index and attaches it to its
 * parent, after which the loop sets visibility, pivot and placement. Meshes are taken out of the
 * reader as they are built, so a loaded reader serves one pass. Parents must come before their
 * children, because object and world matrix are both looked up by parent index.
 */
#include "io/ModelLoader.h"

#include "anim/ImportedAnimationSet.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/TangentGenerator.h"
#include "io/ExternalSceneObject.h"
#include "io/ModelLoaderShared.h"
#include "io/fbx/FBXDocument.h"
#include "io/fbx/FBXReader.h"
#include "material/MaterialSet.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"

#include <algorithm>

#include <vector>

namespace qorv {

namespace {

// Copies the options by value, so a later change to the loader's params does not reach the reader.
// Any option the reader must obey has to be settled before this call.
FBXImportParams readerParams(const ModelLoader::Params& p)
{
    FBXImportParams r;
    r.tangentMethod = p.tangentMethod;
    r.sceneUnit = p.sceneUnit;
    r.fileUnit = p.fileUnit;
    r.scale = p.scale;
    r.useFileUnits = p.useFileUnits;
    r.absoluteScale = p.absoluteScale;
    r.loadMeshes = p.loadMeshes;
    r.loadLights = p.loadLights;
    r.loadCameras = p.loadCameras;
    r.loadAnimation = p.loadAnimation;
    r.loadMaterials = p.loadMaterials;
    r.loadFullScene = p.loadFullScene;
    r.ignoreVisibility = p.ignoreVisibility;
    return r;
}


// The scene material a sub-mesh section gets, by name: the file material's name, or
// "Default" for a section without one. With materials loaded the file material has
// been made into the scene's material of that name first (an existing one is kept).
const char* sectionMaterialName(const MeshSkinBuffer::SubMesh& sub)
{
    // The pointer belongs to the section's own string, so it is good only while the section lives
    // and its name is unchanged.
    return sub.material && !sub.name.empty() ? sub.name.c_str() : "Default";
}

void addSubMeshes(MeshSceneObject* object, const MeshSkinBuffer& buffer, const Mesh& mesh,
                  const ModelLoader::Params& params, const std::string& fbxFolder)
{
    // A buffer without sections still gets one sub-mesh that spans all triangle and wireframe
    // indices.
    if (buffer.subMeshes.empty()) {
        modelimport::addSubMesh(object, "Default", 0, mesh.indexCount, 0, mesh.wireframeIndexCount, params);
        return;
    }
    for (const MeshSkinBuffer::SubMesh& sub : buffer.subMeshes) {
        // Runs before the sub-mesh is added, because the sub-mesh refers to its material by name
        // only. A section that falls back to "Default" creates nothing here.
        if (params.loadMaterials && params.scene && sub.material && !sub.name.empty())
            params.scene->materials.createFromFBX(*sub.material, fbxFolder, true);
        modelimport::addSubMesh(object, sectionMaterialName(sub), sub.firstIndex, sub.indexCount,
                                sub.firstWireframeIndex, sub.wireframeIndexCount, params);
    }
}

// Moves the geometry by the node's geometric transform (it applies to the mesh only,
// never to children): p' = (R p) * S + T, directions turned by R.
void bakeGeometricTransform(Mesh& mesh, const FBXObject& node)
{
    double t[3], r[3], s[3];
    FBXProperties::getVector(node, "GeometricTranslation", t);
    FBXProperties::getVector(node, "GeometricRotation", r);
    FBXProperties::getVector(node, "GeometricScaling", s);
    // The exact comparison is enough to skip nodes that carry no geometric transform, and leaves
    // their vertices bit for bit as read.
    if (t[0] == 0 && t[1] == 0 && t[2] == 0 && r[0] == 0 && r[1] == 0 && r[2] == 0 && s[0] == 1 && s[1] == 1 &&
        s[2] == 1)
        return;
    // Rotations do not commute, so the axis order 2, 1, 0 is part of the result and must stay.
    matrix rotation;
    rotation.rotate(float(r[2]), 2);
    rotation.rotate(float(r[1]), 1);
    rotation.rotate(float(r[0]), 0);
    if (float* p = mesh.attrib(Mesh::AttribPosition))
        for (uint32_t v = 0; v < mesh.vertexCount; ++v, p += 3) {
            rotation.mulVector3fv(p, p, false);
            // Scale works on the already rotated point, and translation comes last. If R takes
            // (1,0,0) to (0,1,0), then S = (2,3,1) and T = (0,0,5) give (0,3,5): the second scale
            // factor applies, not the first.
            for (int k = 0; k < 3; ++k)
                p[k] = float(p[k] * s[k] + t[k]);
        }
    for (uint32_t slot : {Mesh::AttribTangent, Mesh::AttribBitangent, Mesh::AttribNormal})
        if (float* d = mesh.attrib(slot))
            for (uint32_t v = 0; v < mesh.vertexCount; ++v, d += 3)
                rotation.mulVector3fv(d, d, false);
}

// Objects are added without keeping their world transform: the import sets every
// local transform right after, from the parent's world it keeps.
struct SceneBuilder {
    // Both references point at locals of the calling function, so the builder must not outlive
    // that call.
    FBXReader& reader;
    const ModelLoader::Params& params;
    FBXImportParams readerParams;
    std::string folder;  // the FBX file's, with its trailing slash

    // An object without a node, or with an unnamed one, keeps the name its constructor gave it.
    void name(SceneObject& object, const FBXObjectWrapper& w) const
    {
        if (w.node && !w.node->name.empty())
            object.name = w.node->name;
    }

    // A mesh object that never receives a mesh. It also stands in for meshes without vertices, so
    // their children still have a parent to hang from.
    SmartReference<SceneObject> generic(const FBXObjectWrapper& w, SceneObject* parent) const
    {
        SmartReference<SceneObject> object(new MeshSceneObject(parent->scene));
        name(*object, w);
        parent->addChild(object.get(), false);
        return object;
    }

    // Takes the mesh from the reader, completes its tangent space, decides between static and
    // dynamic, and attaches the finished object last. Null means nothing was attached; the caller
    // then puts the children of this index under the import root.
    SmartReference<SceneObject> mesh(uint32_t i, FBXObjectWrapper& w, SceneObject* parent) const
    {
        SmartReference<Mesh> source = std::move(w.skinBuffer.mesh);
        // Clears the wrapper's reference, so a second call for the same index finds no mesh and
        // returns null.
        w.skinBuffer.mesh = nullptr;
        if (!source) {
            Log::warn("FBXReader::createMeshSceneObject no mesh?");
            return nullptr;
        }
        if (source->vertexCount == 0) {
            Log::info("FBXReader::createMeshSceneObject - Warning: Mesh object %s contains no geometry, creating "
                      "empty reference object",
                      w.node ? w.node->name.c_str() : "");
            return generic(w, parent);
        }
        // A skinned or shape-animated mesh keeps its vertex order and file units: the
        // deformers index its vertices and playback applies the set's scale.
        ImportedAnimationSet* target = reader.animationTarget();
        auto* skeleton =
            target ? static_cast<AnimationDeformerSkeleton*>(target->getAnimationDeformer(i, kSkeletonDeformer)) : nullptr;
        // A skin or blend shape alone does not make a mesh dynamic: animation must be wanted and
        // the file must hold at least one stack. Otherwise the mesh is imported as static
        // geometry.
        const bool dynamic = params.loadAnimation && reader.animationStackCount() > 0 &&
                             (w.skinBuffer.hasSkin || w.skinBuffer.hasBlendShapes);
        MeshEditor::sanitizeTangentSpace(source, true);
        SmartReference<Mesh> result = source;
        // With no generator for the method, or no mesh returned by it, the sanitized source is
        // used as it is.
        if (SmartReference<TangentGenerator> generator = TangentGenerator::create(params.tangentMethod))
            if (SmartReference<Mesh> generated = generator->generate(source, dynamic))
                result = generated;
        bool isStatic = !dynamic;
        if (dynamic && skeleton) {
            if (skeleton->rigid) {
                // A rigid skeleton deforms no vertices, so the mesh takes the static path and is
                // scaled here. Its geometric transform is still not baked below, because that step
                // requires that there is no skeleton.
                isStatic = true;
            } else {
                // Three floats per vertex, counted on the result because the generator may have
                // returned a different mesh: 4 vertices give 12 floats. Both arrays get this size
                // even when an attribute is missing, and then stay zero.
                const size_t n = size_t(result->vertexCount) * 3;
                const float* tangents = result->attrib(Mesh::AttribTangent);
                const float* bitangents = result->attrib(Mesh::AttribBitangent);
                skeleton->restTangents.assign(n, 0.0f);
                skeleton->restBitangents.assign(n, 0.0f);
                if (tangents)
                    std::copy(tangents, tangents + n, skeleton->restTangents.begin());
                if (bitangents)
                    std::copy(bitangents, bitangents + n, skeleton->restBitangents.begin());
                skeleton->tangentMethod = params.tangentMethod;
            }
        } else if (dynamic && !(target && target->getAnimationDeformer(i, kBlendShapeDeformer))) {
            // Only a warning: the mesh goes on as dynamic, unbaked and in file units.
            Log::warn("FBXReader::createMeshSceneObject - Got dynamic mesh - not skinned or blendshape");
        }
        if (isStatic) {
            // Baking precedes scaling because the geometric translation is in file units too. With
            // translation 5 and factor 0.1, a coordinate of 1 becomes (1 + 5) * 0.1 = 0.6; the
            // other order would give 5.1.
            if (w.node && !skeleton)
                bakeGeometricTransform(*result, *w.node);
            MeshEditor::scale(result, reader.sceneScaleFactor());
        }
        result->dynamic = !isStatic;
        SmartReference<MeshSceneObject> object(new MeshSceneObject(parent->scene));
        // The object is not yet attached to its parent, so returning here leaves nothing behind in
        // the scene.
        if (!object->setMesh(result, params.tangentMethod)) {
            Log::error("FBXReader::createMeshSceneObject error setting mesh");
            return nullptr;
        }
        name(*object, w);
        // Section ranges are used as read even when the generator returned a new mesh, so they
        // rely on the index order being kept.
        addSubMeshes(object.get(), w.skinBuffer, *result, params, folder);
        parent->addChild(object.get(), false);
        return object;
    }

    SmartReference<SceneObject> camera(uint32_t i, const FBXObjectWrapper& w, SceneObject* parent) const
    {
        SmartReference<CameraSceneObject> object(new CameraSceneObject(parent->scene));
        FBXReader::CameraSettings settings;
        // When the reader has no settings for this index, the camera is still added, with its
        // constructor's values.
        if (reader.cameraSettings(i, settings)) {
            // Either the focal length or the field of view is set, never both, as the settings say
            // which one counts.
            if (settings.useFocalLength)
                object->setFocalLength(float(settings.focalLength));
            else
                object->fieldOfView = float(settings.verticalFov);
            object->dofMode = settings.dofMode;
            object->dofFocusDistance = float(settings.focusDistance);
            object->dofAutoFocusDistance = float(settings.focusDistance);
        }
        name(*object, w);
        parent->addChild(object.get(), false);
        return object;
    }

    SmartReference<SceneObject> light(uint32_t i, const FBXObjectWrapper& w, SceneObject* parent) const
    {
        SmartReference<LightSceneObject> object(new LightSceneObject(params.scene));
        FBXReader::LightSettings settings;
        // On failure the light record keeps its defaults and the light is added all the same.
        if (reader.lightSettings(i, readerParams, settings)) {
            Light& record = object->getLight();
            record.type = uint32_t(settings.type);
            std::copy(settings.color, settings.color + 3, record.color);
            record.brightness = settings.brightness;
            record.spotAngle = settings.spotAngle;
            record.castShadows = settings.shadows;
        }
        name(*object, w);
        parent->addChild(object.get(), false);
        return object;
    }

    // Picks the builder method by the kind the reader reports for this index under the import
    // options. Null is a normal answer, for an object of no usable kind as well as for a failed
    // mesh.
    SmartReference<SceneObject> create(uint32_t i, SceneObject* parent) const
    {
        FBXObjectWrapper* w = reader.getObject(i);
        if (!w)
            return nullptr;
        switch (reader.objectKind(i, readerParams)) {
        case FBXReader::ObjectKind::Mesh: return mesh(i, *w, parent);
        case FBXReader::ObjectKind::Light: return light(i, *w, parent);
        case FBXReader::ObjectKind::Camera: return camera(i, *w, parent);
        case FBXReader::ObjectKind::Generic: return generic(*w, parent);
        case FBXReader::ObjectKind::None: break;
        }
        return nullptr;
    }
};

}  // namespace

// The whole file is read by path through our FBX reader (the stream is not used).
// A file that does not read gives null, never the empty group.
SmartReference<SceneObject> ModelLoader::readStreamFBX(Stream&, const char* path, Params params)
{
    SmartReference<SceneObject> result = modelimport::makeRoot(path, params);
    // Animation goes to the external-model object the import lands in; without one there
    // is nowhere to keep it.
    ExternalSceneObject* holder =
        result->animator ? static_cast<ExternalSceneObject*>(result->animator->getRootExternalSceneObject()) : nullptr;
    ImportedAnimationSet* target = holder ? &holder->importedAnimationSet() : nullptr;
    // Must come before the builder is made below, since that copies the options for the reader. It
    // changes only this function's own copy, as params is passed by value.
    if (!target)
        params.loadAnimation = false;
    std::string fullPath = FileSystem::makeAbsolutePath(path);
    FileSystem::expandPathVariables(fullPath);

    FBXReader reader;
    SceneBuilder builder{reader, params, readerParams(params), FileSystem::getDirectoryOf(fullPath.c_str())};
    // Checked ahead of the reader so that a path that cannot be opened gets its own message, apart
    // from a file that cannot be read.
    if (!modelimport::regularFile(fullPath)) {
        modelimport::fail("cannot open model file %s", fullPath.c_str());
        return nullptr;
    }
    if (!reader.loadFBXFile(fullPath.c_str(), target, builder.readerParams, true, params.scale, params.loadMaterials)) {
        Log::error("ModelLoader::readStreamFBX - Error opening file %s", fullPath.c_str());
        modelimport::fail("cannot read FBX file %s: %s", fullPath.c_str(),
                          reader.errorText().empty() ? "the file is damaged" : reader.errorText().c_str());
        return nullptr;
    }
    const bool animated = reader.isAnimated() && params.loadAnimation && reader.animationTarget();

    // World transforms are kept per object, so each object's local transform comes from
    // its parent's world without walking the ancestors (files may chain thousands of nodes).
    std::vector<SmartReference<SceneObject>> objects(reader.getNumObjects());
    std::vector<matrix> worlds(reader.getNumObjects());
    const matrix resultWorld = result->getWorldTransform();
    for (uint32_t i = 0; i < reader.getNumObjects(); ++i) {
        const FBXObjectWrapper* w = reader.getObject(i);
        // Only an earlier index can be a parent, as later ones are not built yet. Object 5 with
        // parent 2 goes under object 2, if that was created; with parent 7, or when object 2 came
        // out null, it goes under the import root.
        const bool underParent = w->parentIndex < i && objects[w->parentIndex];
        SceneObject* parent = underParent ? objects[w->parentIndex].get() : result.get();
        objects[i] = builder.create(i, parent);
        SceneObject* object = objects[i].get();
        if (!object)
            continue;
        // Invisible objects are created and hidden rather than skipped, so their children keep
        // their parent.
        if (!params.ignoreVisibility && !reader.isVisible(i)) {
            object->setHidden(true, false);
            object->flags |= SceneObject::FlagHidden;
        }
        double pivot[3];
        reader.rotationPivot(i, pivot);
        if (animated && object->animator) {
            // The record places the object; its own transform stays as it was made.
            const matrix local = object->getLocalTransform();
            // Linking uses the reader's index as the record number, the same one the deformers are
            // looked up by. The local transform is saved before linking and setting the pivot, and
            // written back after both, so neither can leave it changed.
            object->animator->linkToExternalAnimationData(i);
            object->setLocalPivot(vec4(float(pivot[0]), float(pivot[1]), float(pivot[2]), 1.0f));
            object->setLocalTransform(local);
            continue;
        }
        object->setLocalPivot(vec4(float(pivot[0]), float(pivot[1]), float(pivot[2]), 1.0f));
        AffineD transform;
        reader.getDefaultTransform(i, transform, builder.readerParams);
        worlds[i] = transform.toMatrix();
        matrix parentInverse = underParent ? worlds[w->parentIndex] : resultWorld;
        // A parent world that cannot be inverted, for example one with a zero scale, is replaced
        // by identity, and the child's world matrix then serves as its local one.
        if (!parentInverse.invert())
            parentInverse = matrix();
        // Local is the inverse of the parent's world times the object's world. With translations
        // only, a parent at x = 10 and an object at x = 12 give a local x of 2.
        object->setLocalTransform(parentInverse.mul44(worlds[i]));
    }
    if (animated && result->animator)
        result->animator->linkToExternalAnimationData(0);
    // A file that was read but yielded no objects still returns the root, without children.
    return result;
}

}  // namespace qorv
