/*
 * Builds a shadow catcher: its own material, a guide plane for the viewport, three optional
 * texture maps and the panels that edit them. The constructor takes typed pointers into the
 * material's subroutine data, and later code tests them for null before use. A map is kept in maps
 * with its on flag, and its set is also put in the material slot while it is on. Saving goes by
 * maps, so a switched-off map survives, and reading goes back through loadMap.
 * updateViewportOutline picks the guide plane or a plain outline by looking at the child meshes.
 */
#include "scene/ShadowCatcherSceneObject.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "geometry/MeshEditor.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialTypes.h"
#include "material/subroutines/SRDiffusion.h"
#include "material/subroutines/SRMicrosurface.h"
#include "material/subroutines/SRReflectivity.h"
#include "material/subroutines/SRTransparency.h"
#include "material/subroutines/SubroutineRecords.h"
#include "scene/Event.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

namespace qorv {

namespace {

// Shared by the guide mesh and the default plane object. The guide is drawn with that object's
// transform, so the two sizes must stay equal for them to coincide.
constexpr float kPlaneSize = 2.0f;
// Texture loads of the maps: the material's description, flags as the material's own
// texture fields use them.
constexpr uint32_t kMapLoadFlags = 5;
// The position in this list is the stored channel number: R is 0 and A is 3. Reordering the names
// would change what saved scenes mean.
const char* const kChannelNames[] = {"R", "G", "B", "A"};

// Gives the first layer's data of one material slot as the wanted type. A null material, an empty
// slot, a subroutine without layers and data of another type all end as null, so callers need just
// one test.
template <typename Data>
Data* layerZero(Material* material, uint32_t slot)
{
    MaterialSubroutine* subroutine = material ? material->getSubroutine(slot) : nullptr;
    if (!subroutine || subroutine->getLayerDataCount() == 0)
        return nullptr;
    return dynamic_cast<Data*>(subroutine->getLayerData(0));
}

// Queues an event that names both the material and the catcher. A catcher built without a scene
// has no material, and then nothing is sent.
void postMaterialChange(ShadowCatcherSceneObject* catcher)
{
    if (!catcher || !catcher->material)
        return;
    SmartReference<EventMaterialChange> event(new EventMaterialChange());
    event->material = catcher->material.get();
    event->object = catcher;
    EventQueue::pushEvent(event.get(), "Shadow catcher changed");
}

// A map's texture box, bound to the catchers that hold the map's slot, then the
// stretch space before its channel list.
void placeMapRow(AutoWindow* panel, ShadowCatcherSceneObject::MapKind kind,
                 const std::vector<ShadowCatcherSceneObject*>& catchers)
{
    if (ShadowCatcherSceneObject::placeMapBox) {
        std::vector<ShadowCatcherSceneObject*> holders;
        for (ShadowCatcherSceneObject* c : catchers)
            if (c->materialSlot(kind))
                holders.push_back(c);
        // No box is placed when none of the catchers has the slot, but the stretch space still
        // follows, so the channel list keeps its place in the row.
        if (!holders.empty())
            ShadowCatcherSceneObject::placeMapBox(panel, kind, holders);
    }
    panel->addStretchSpace();
}

// Keeps the selection's order and drops null entries and other object types. The type test is what
// makes the static_cast valid.
std::vector<ShadowCatcherSceneObject*> catchersOf(const std::vector<SceneObject*>& selection)
{
    std::vector<ShadowCatcherSceneObject*> out;
    for (SceneObject* object : selection)
        if (object && object->getType() == ShadowCatcherSceneObject::kType)
            out.push_back(static_cast<ShadowCatcherSceneObject*>(object));
    return out;
}

}  // namespace

// The constructor looks up the diffusion, transparency, microsurface and reflectivity data that
// these subroutines provide. If a subroutine is exchanged for one with another data type, its
// pointer becomes null, and its fields drop out of the panels and the saved block.
const char* const ShadowCatcherSceneObject::kMaterialText =
    "@Sub SRDiffusion = SRDiffusionShadowCatcher\n"
    "@End\n"
    "\n"
    "@Sub SRReflection = SRReflectionGGX\n"
    "@End\n"
    "\n"
    "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n"
    "@End\n"
    "\n"
    "@Sub SRReflectivity = SRReflectivitySpecularMap\n"
    "    Channel;specular = 0\n"
    "    Conserve Energy = 1\n"
    "@End\n"
    "\n"
    "@Sub SRTransparency = SRTransparencyShadowCatcher\n"
    "    Use Albedo Alpha = 0\n"
    "@End\n"
    "\n"
    "@Sub SRTexture = SRTextureUv\n"
    "@End\n"
    "@Sub SRMerge = SRMerge\n"
    "@End\n";

// Static, so whether a drawer is open is remembered across all catchers and not per object.
bool ShadowCatcherSceneObject::sShadowCatcherOpen = true;
bool ShadowCatcherSceneObject::sMaterialPropertiesOpen = true;

// The material comes first, because the data pointers, the guide buffers and the guide submesh all
// take it from here. With a null scene there is no material and the four data pointers stay null,
// while the guide mesh is still built.
ShadowCatcherSceneObject::ShadowCatcherSceneObject(Scene* scene) : TransformSceneObject(scene)
{
    // Empty boxes to start with. The local one is filled at the end of the constructor; the world
    // and rest ones wait until updateViewportOutline finds a plane.
    guideMeshRenderable.localBounds = AxisBounds(vec3(0, 0, 0), vec3(0, 0, 0));
    guideMeshRenderable.worldBounds = guideMeshRenderable.localBounds;
    guideMeshRenderable.restBounds = guideMeshRenderable.localBounds;
    if (scene)
        material = scene->materials.create(kMaterialName, kMaterialText, false);
    diffusionData = layerZero<SRDiffusionShadowCatcherData>(material.get(), SlotDiffusion);
    transparencyData = layerZero<SRTransparencyShadowCatcherData>(material.get(), SlotTransparency);
    microsurfaceData = layerZero<SRMicrosurfaceRoughnessMapData>(material.get(), SlotMicrosurface);
    reflectivityData = layerZero<SRReflectivitySpecularMapData>(material.get(), SlotReflectivity);

    guideMesh = MeshEditor::createPlane(kPlaneSize, true);
    buildGuideBuffers();
    guideSubMesh.range = SubMeshIndexRange{0, 6, 0, 8};
    guideSubMesh.material = material;
    guideSubMesh.meshRenderable = &guideMeshRenderable;
    computeGuideBounds();
}

// The scene was given the address of guideSubMesh, which is a member, so it has to be withdrawn
// before the buffers, mesh and material behind it are released.
ShadowCatcherSceneObject::~ShadowCatcherSceneObject()
{
    if (scene) {
        scene->removeObjectOutline(this);
        scene->removeGuideRenderable(&guideSubMesh);
    }
    for (MapState& map : maps)
        map.set = nullptr;
    guideMeshRenderable.freeBuffers();
    guideSubMesh.material = nullptr;
    guideMesh = nullptr;
    material = nullptr;
}

// Makes a new buffer from the mesh as it is now, so it has to run again after each change to the
// guide's vertices.
void ShadowCatcherSceneObject::buildGuideBuffers()
{
    guideMeshRenderable.meshBuffer = guideMesh ? MeshBuffer::create(guideMesh, material.get()) : nullptr;
}

// Updates the local box only; the world box follows in updateViewportOutline. Without a mesh, or
// when no bounds can be computed, the previous box stays.
void ShadowCatcherSceneObject::computeGuideBounds()
{
    float minimum[3], maximum[3];
    if (guideMesh && MeshEditor::computeBounds(guideMesh, minimum, maximum))
        guideMeshRenderable.localBounds =
            AxisBounds(vec3(minimum[0], minimum[1], minimum[2]), vec3(maximum[0], maximum[1], maximum[2]));
}

// The guide mesh is not a child object, so the catcher scales its vertices here, whatever
// importOnly says. For example, a guide made at size 2 and scaled by 0.01 ends at size 0.02. A
// factor of 1 skips the rebuild but still reaches the base class.
void ShadowCatcherSceneObject::scaleUnits(float factor, bool importOnly)
{
    if (factor != 1.0f && guideMesh) {
        MeshEditor::scale(guideMesh, factor);
        computeGuideBounds();
        buildGuideBuffers();
    }
    TransformSceneObject::scaleUnits(factor, importOnly);
}

// Adds a plane mesh with one submesh below this catcher and returns it. The child list holds the
// reference, so the returned pointer is valid only as long as the mesh stays in the tree. A null
// name leaves the names at their defaults.
MeshSceneObject* ShadowCatcherSceneObject::createDefaultMeshObject(const char* name)
{
    SmartReference<Mesh> plane = MeshEditor::createPlane(kPlaneSize, true);
    SmartReference<MeshSceneObject> mesh(new MeshSceneObject(scene));
    if (name)
        mesh->name = name;
    mesh->setMesh(plane, 0);
    // FlagShadowCatcherMesh is the mark findDefaultMeshObject looks for; without it this plane
    // would count as an ordinary mesh and end the search.
    mesh->flags |= FlagCollapsed | FlagShadowCatcherMesh;
    SmartReference<Material> defaultMaterial = scene ? scene->materials.create("Default") : nullptr;
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
    if (name)
        sub->name = name;
    mesh->addChild(sub.get(), false);
    // The one submesh covers the plane's whole triangle and wireframe index ranges, or empty
    // ranges when there is no plane.
    sub->setSubMesh(defaultMaterial, 0, plane ? plane->indexCount : 0, 0, plane ? plane->wireframeIndexCount : 0);
    addChild(mesh.get(), false);
    return mesh.get();
}

// Walks a subtree depth first for the one visible mesh that carries the shadow catcher flag. The
// return value says whether to go on, not whether something was found: false stops the walk at
// every level, and the result is in found, which the caller must set to null beforehand.
bool findDefaultMeshObject(SceneObject* object, MeshSceneObject*& found)
{
    if (!object)
        return true;
    // A catcher nested below this one has its own plane, so its subtree is passed over and the
    // walk goes on.
    if (object->getType() == ShadowCatcherSceneObject::kType)
        return true;
    // A hidden mesh is not judged itself, but its children are still visited below.
    if (object->getType() == MeshSceneObject::kType && !object->hidden) {
        if (!(object->flags & SceneObject::FlagShadowCatcherMesh))
            return false;
        // The plane has to be unique. With two flagged visible planes, the first sets found, the
        // second clears it again and stops the walk, and the caller sees no plane.
        if (found) {
            found = nullptr;
            return false;
        }
        found = static_cast<MeshSceneObject*>(object);
    }
    for (const SmartReference<SceneObject>& child : object->children)
        if (!findDefaultMeshObject(child.get(), found))
            return false;
    return true;
}

// Shows either the guide plane or the object outline, never both: each branch removes what the
// other adds. It can be called repeatedly, and has to be when the children or the plane's
// transform change, since the guide keeps a copy of that transform.
void ShadowCatcherSceneObject::updateViewportOutline()
{
    if (!scene)
        return;
    MeshSceneObject* plane = nullptr;
    for (const SmartReference<SceneObject>& child : children)
        if (!findDefaultMeshObject(child.get(), plane))
            break;
    // No single default plane to follow, so the catcher falls back to the outline of the object
    // itself.
    if (!plane) {
        scene->addObjectOutline(this);
        scene->removeGuideRenderable(&guideSubMesh);
        return;
    }
    scene->removeObjectOutline(this);
    scene->addGuideRenderable(&guideSubMesh);
    // The guide takes the child plane's place and not the catcher's own, so moving the plane below
    // the catcher moves the guide too.
    const matrix world = plane->getWorldTransform();
    guideMeshRenderable.transform = world;
    guideMeshRenderable.worldBounds = world * guideMeshRenderable.localBounds;
    // Keys are not evaluated yet, so the plane's place at time zero is where it is now.
    guideMeshRenderable.restTransform = world;
    guideMeshRenderable.restBounds = world * guideMeshRenderable.localBounds;
}

// Gives the address of the set inside the material data, so that callers can both test and replace
// it. Null means the material has no data for this kind; the pointer must not be kept longer than
// that data.
SmartReference<TextureResourceSet>* ShadowCatcherSceneObject::materialSlot(MapKind kind) const
{
    switch (kind) {
    case FadeMap: return transparencyData ? &transparencyData->alphaMap : nullptr;
    case RoughnessMap: return microsurfaceData ? &microsurfaceData->map : nullptr;
    case SpecularMap: return reflectivityData ? &reflectivityData->map : nullptr;
    default: return nullptr;
    }
}

// Loads a map from its descriptor and records it with its on flag. A kind without a material slot
// is ignored entirely, so maps never gets a set here that the material could not use. A null
// descriptor is treated as an empty one.
void ShadowCatcherSceneObject::loadMap(MapKind kind, const char* descriptor, bool on)
{
    SmartReference<TextureResourceSet>* slot = materialSlot(kind);
    if (!slot)
        return;
    // Goes in as the caller's wish and comes back as the descriptor's own state. A descriptor
    // written with the map off turns true into false here, and that result is what gets stored.
    bool visible = on;
    SmartReference<TextureResource> texture =
        TextureResource::createFromDesc(descriptor ? descriptor : "", materialTextureDesc(false), kMapLoadFlags,
                                        &visible, false);
    // A failed load still gives a set, just an empty one. getMap then finds no texture in it and
    // writeMap writes nothing.
    SmartReference<TextureResourceSet> set =
        texture ? TextureResourceSet::create(texture) : TextureResourceSet::create();
    // A map switched off stays with the catcher; the material sees it only while on.
    if (visible)
        *slot = set;
    maps[kind].set = set;
    maps[kind].on = visible;
}

// Takes a finished set in place of a descriptor. It goes to the material and the catcher together
// and counts as switched on, so both sides agree afterwards.
void ShadowCatcherSceneObject::setMapSet(MapKind kind, const SmartReference<TextureResourceSet>& set)
{
    SmartReference<TextureResourceSet>* slot = materialSlot(kind);
    if (!slot)
        return;
    *slot = set;
    maps[kind].set = set;
    maps[kind].on = true;
}

void ShadowCatcherSceneObject::loadFadeMap(const char* descriptor, bool on) { loadMap(FadeMap, descriptor, on); }
void ShadowCatcherSceneObject::loadRoughnessMap(const char* descriptor, bool on)
{
    loadMap(RoughnessMap, descriptor, on);
}
void ShadowCatcherSceneObject::loadSpecularMap(const char* descriptor, bool on)
{
    loadMap(SpecularMap, descriptor, on);
}

// Returns the first texture in the set, passing over null entries. Without a set, on keeps the
// value the caller gave it; with an empty set, on is written although the result is null. Callers
// therefore have to test the texture before they rely on the flag.
SmartReference<TextureResource> ShadowCatcherSceneObject::getMap(MapKind kind, bool& on) const
{
    const MapState& map = maps[kind];
    if (!map.set)
        return nullptr;
    on = map.on;
    const auto& entries = map.set->getEntries();
    for (const auto& texture : entries)
        if (texture)
            return texture;
    return nullptr;
}

SmartReference<TextureResource> ShadowCatcherSceneObject::getFadeMap(bool& on) const { return getMap(FadeMap, on); }
SmartReference<TextureResource> ShadowCatcherSceneObject::getRoughnessMap(bool& on) const
{
    return getMap(RoughnessMap, on);
}
SmartReference<TextureResource> ShadowCatcherSceneObject::getSpecularMap(bool& on) const
{
    return getMap(SpecularMap, on);
}

// Both hooks start as null and are tested before each use. Until they are set, a map row has only
// its space and channel list, and onFadeChange only sends the event.
ShadowCatcherSceneObject::MapBoxPlacer ShadowCatcherSceneObject::placeMapBox = nullptr;
ShadowCatcherSceneObject::MapBoxToggleReader ShadowCatcherSceneObject::readMapBoxToggle = nullptr;

// Serves the fade map's box and the other fade controls alike. The latter pass a null control,
// which skips reading the toggle and leaves the on flag alone; the change event is posted either
// way.
void ShadowCatcherSceneObject::onFadeChange(Control* control, ShadowCatcherSceneObject* catcher)
{
    bool on = false;
    if (catcher && control && readMapBoxToggle && readMapBoxToggle(control, catcher, on))
        catcher->maps[FadeMap].on = on;
    postMaterialChange(catcher);
}

// Pairs catchers and sets by index and stops at the shorter list: with three catchers and two
// sets, the third is left as it was. A roughness or specular map is also switched on and its
// strength values go to 1, provided the material has that data. A fade map only has its set
// stored, since its flag arrives through onFadeChange.
void ShadowCatcherSceneObject::onMapsChosen(MapKind kind, const std::vector<ShadowCatcherSceneObject*>& catchers,
                                            const std::vector<SmartReference<TextureResourceSet>>& sets)
{
    for (size_t i = 0; i < catchers.size() && i < sets.size(); ++i) {
        ShadowCatcherSceneObject* c = catchers[i];
        c->maps[kind].set = sets[i];
        if (kind == RoughnessMap && c->microsurfaceData) {
            c->maps[kind].on = true;
            c->microsurfaceData->roughness = 1.0f;
        } else if (kind == SpecularMap && c->reflectivityData) {
            c->maps[kind].on = true;
            c->reflectivityData->intensity = 1.0f;
            for (float& channel : c->reflectivityData->color)
                channel = 1.0f;
        }
    }
}

// Drops the set but keeps the on flag. With no set, getMap returns null, so the map is no longer
// saved.
void ShadowCatcherSceneObject::onMapsCleared(MapKind kind, const std::vector<ShadowCatcherSceneObject*>& catchers)
{
    for (ShadowCatcherSceneObject* c : catchers)
        c->maps[kind].set = nullptr;
}

// The fade map is left out because its toggle is read in onFadeChange. For the others, flags are
// matched to catchers by index, up to the shorter list.
void ShadowCatcherSceneObject::onMapsToggled(MapKind kind, const std::vector<ShadowCatcherSceneObject*>& catchers,
                                             const std::vector<bool>& on)
{
    if (kind == FadeMap)
        return;
    for (size_t i = 0; i < catchers.size() && i < on.size(); ++i)
        catchers[i]->maps[kind].on = on[i];
}

// The on flag travels inside the descriptor text, which is how a switched-off map comes back
// switched off. A map without a texture leaves no entry at all.
void ShadowCatcherSceneObject::writeMap(WriteBlock& block, const char* label, MapKind kind) const
{
    bool on = maps[kind].on;
    SmartReference<TextureResource> texture = getMap(kind, on);
    if (texture)
        block.write(label, texture->toStringDesc(on));
}

// Values are written only for the data the material has, while the maps come from the catcher's
// own record and do not depend on it. The labels are the file format: read looks for the same
// ones, so a renamed label needs a fallback there, as the fade channel has.
void ShadowCatcherSceneObject::write(Serializer& serializer) const
{
    TransformSceneObject::write(serializer);
    WriteBlock block("ShadowSO", serializer);
    const SRTransparencyShadowCatcherData* t = transparencyData.get();
    const SRDiffusionShadowCatcherData* d = diffusionData.get();
    const SRMicrosurfaceRoughnessMapData* m = microsurfaceData.get();
    const SRReflectivitySpecularMapData* r = reflectivityData.get();
    if (t) {
        block.write("alpha", t->alpha);
        block.write("alphaChn", (uint32_t)t->channel);
        block.write("edgef", t->fadeout);
        block.write("fadeRad", t->fadeoutRadius);
        block.write("fadeFall", t->fadeoutFalloff);
    }
    writeMap(block, "fadeTex", FadeMap);
    if (d) {
        block.write("sky", d->skyShadow);
        block.write("indirect", d->indirectShadow);
    }
    if (m) {
        block.write("rough", m->roughness);
        block.write("roughInv", m->invert);
        block.write("roughChn", (uint32_t)m->channel);
    }
    writeMap(block, "roughTex", RoughnessMap);
    if (r) {
        block.write("spec", r->intensity);
        block.write("fresn", r->fresnel);
        block.write("specChn", (uint32_t)r->channel);
    }
    writeMap(block, "specTex", SpecularMap);
    block.commit();
}

// The base class reads first, matching the order in write. A map is loaded after its group's
// values and goes through loadMap, so it reaches both the catcher and the material slot.
void ShadowCatcherSceneObject::read(Serializer& serializer)
{
    TransformSceneObject::read(serializer);
    ReadBlock block("ShadowSO", serializer);
    // Becomes true only when the old label fadeChn is present and alphaChn is not. A block with
    // fadeChn 3 alone sets channel 3 and gets a default plane; one with both labels uses alphaChn
    // and gets none.
    bool legacyChannel = false;
    uint32_t channel = 0;
    std::string text;
    if (SRTransparencyShadowCatcherData* t = transparencyData.get()) {
        block.read("alpha", &t->alpha);
        if (block.read("alphaChn", &channel))
            t->channel = (int)channel;
        else if (block.read("fadeChn", &channel)) {
            t->channel = (int)channel;
            legacyChannel = true;
        }
        block.read("edgef", &t->fadeout);
        block.read("fadeRad", &t->fadeoutRadius);
        block.read("fadeFall", &t->fadeoutFalloff);
    } else {
        // Without transparency data the channel has nowhere to go, but the old label must still be
        // noticed so that the plane is added.
        legacyChannel = !block.read("alphaChn", &channel) && block.read("fadeChn", &channel);
    }
    // The true is only the starting value; a descriptor saved with the map off still loads it as
    // off.
    if (block.read("fadeTex", &text))
        loadMap(FadeMap, text.c_str(), true);
    if (SRDiffusionShadowCatcherData* d = diffusionData.get()) {
        block.read("sky", &d->skyShadow);
        block.read("indirect", &d->indirectShadow);
    }
    if (SRMicrosurfaceRoughnessMapData* m = microsurfaceData.get()) {
        block.read("rough", &m->roughness);
        block.read("roughInv", &m->invert);
        if (block.read("roughChn", &channel))
            m->channel = (int)channel;
    }
    if (block.read("roughTex", &text))
        loadMap(RoughnessMap, text.c_str(), true);
    if (SRReflectivitySpecularMapData* r = reflectivityData.get()) {
        block.read("spec", &r->intensity);
        block.read("fresn", &r->fresnel);
        if (block.read("specChn", &channel))
            r->channel = (int)channel;
    }
    if (block.read("specTex", &text))
        loadMap(SpecularMap, text.c_str(), true);
    // Files from before the channel's rename had no default plane object.
    if (legacyChannel)
        createDefaultMeshObject(kDefaultPlaneName);
}

// A single object is treated as a selection of one, so both cases share the same rows.
void ShadowCatcherSceneObject::placeGUI(AutoWindow* window)
{
    placeGUIMultiSelect(window, std::vector<SceneObject*>(1, this));
}

// Builds the two drawers for all selected catchers at once. The base class rows come first, then
// the material slots are brought up to date, and only then are controls bound. The callbacks run
// after this method has returned, so what they need is captured by value or held by reference
// counts.
void ShadowCatcherSceneObject::placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection)
{
    TransformSceneObject::placeGUIMultiSelect(window, selection);
    std::vector<ShadowCatcherSceneObject*> catchers = catchersOf(selection);
    if (catchers.empty())
        catchers.push_back(this);
    // Catchers whose material lacks a slot's data are left out of that slot's rows.
    std::vector<SceneObject*> withT, withD, withM, withR;
    // Decides whether the material panel starts enabled: a single catcher with indirect shadow off
    // is enough to disable it for the whole selection.
    bool allIndirect = true;
    for (ShadowCatcherSceneObject* c : catchers) {
        // Puts the stored set of each switched-on map into the material before the map boxes are
        // placed. Maps that are off stay with the catcher only.
        for (MapKind kind : {FadeMap, RoughnessMap, SpecularMap})
            if (SmartReference<TextureResourceSet>* slot = c->materialSlot(kind))
                if (c->maps[kind].on)
                    *slot = c->maps[kind].set;
        if (c->transparencyData)
            withT.push_back(c);
        if (c->diffusionData) {
            withD.push_back(c);
            allIndirect = allIndirect && c->diffusionData->indirectShadow;
        }
        if (c->microsurfaceData)
            withM.push_back(c);
        if (c->reflectivityData)
            withR.push_back(c);
    }
    // Counted references, copied into the callbacks, keep the catchers alive for as long as the
    // controls can still call back.
    std::vector<SmartReference<ShadowCatcherSceneObject>> kept(catchers.begin(), catchers.end());
    // The null control means no map toggle is read; each catcher just posts its change event.
    auto fadeChanged = [kept] {
        for (const auto& c : kept)
            onFadeChange(nullptr, c.get());
    };
    using C = ShadowCatcherSceneObject;

    AutoWindow* drawer = placeGUIDrawer(window, "Shadow Catcher", &sShadowCatcherOpen, false, nullptr);
    if (!drawer)
        return;
    // Places a slider and a text box that follow the same value, so an edit in either goes through
    // the same setter. get and set are plain function pointers, which means the lambdas passed for
    // them must not capture anything. An exponent of 0 leaves the slider's scale as it is, and an
    // empty changed adds no callback.
    auto sliderRow = [](AutoWindow* panel, const char* label, const char* tooltip, float low, float high,
                        float exponent, const std::vector<SceneObject*>& objects, float (*get)(C*),
                        void (*set)(C*, float), const Function<void()>& changed) {
        auto* slider = panel->emplaceElement<Slider>(label);
        slider->setRange(low, high);
        if (exponent > 0.0f)
            slider->setLogScale(exponent);
        auto* text = panel->emplaceElement<TextBox>();
        for (ValueTracker* control : {(ValueTracker*)slider, (ValueTracker*)text}) {
            control->trackMulti<C, float>(objects, get, set);
            control->setTooltip(tooltip, false);
        }
        if (changed) {
            slider->changeCallback = changed;
            text->changeCallback = changed;
        }
        panel->addReturn();
        return std::pair<Slider*, TextBox*>(slider, text);
    };
    // The item index is the channel number, so the names are added in the order of kChannelNames.
    auto channelList = [](AutoWindow* panel, const char* tooltip, const std::vector<SceneObject*>& objects,
                          int (*get)(C*), void (*set)(C*, int)) {
        auto* list = panel->emplaceElement<ListBox>("Channel");
        for (const char* name : kChannelNames)
            list->addItem(name);
        list->trackMulti<C, int>(objects, get, set);
        list->setTooltip(tooltip, false);
        return list;
    };

    sliderRow(drawer, "Opacity", "scene_shadow_catcher_alpha", 0.0f, 1.0f, 0.0f, withT,
              [](C* c) { return c->transparencyData->alpha; }, [](C* c, float v) { c->transparencyData->alpha = v; },
              fadeChanged);
    placeMapRow(drawer, FadeMap, catchers);
    // The setter ignores an index outside 0 to 3: a value of -1 leaves the channel as it was. The
    // roughness and specular lists below do the same.
    auto* fadeChannel = channelList(
        drawer, "scene_shadow_catcher_fademap_channel", withT, [](C* c) { return c->transparencyData->channel; },
        [](C* c, int v) {
            if (v >= 0 && v < 4)
                c->transparencyData->channel = v;
        });
    fadeChannel->selectCallback = fadeChanged;
    drawer->addReturn();

    auto* edgeFade = drawer->emplaceElement<CheckBox>("Edge Fade");
    edgeFade->trackMulti<C, bool>(
        withT, [](C* c) { return c->transparencyData->fadeout; }, [](C* c, bool v) { c->transparencyData->fadeout = v; });
    edgeFade->setTooltip("scene_shadow_catcher_fadeout", false);
    drawer->addReturn();
    auto radius = sliderRow(drawer, "Fade Radius", "scene_shadow_catcher_fade_radius", 0.0f, 1.0f, 0.0f, withT,
                            [](C* c) { return c->transparencyData->fadeoutRadius; },
                            [](C* c, float v) { c->transparencyData->fadeoutRadius = v; }, fadeChanged);
    auto falloff = sliderRow(drawer, "Fade Falloff", "scene_shadow_catcher_fade_falloff", 0.0f, 10.0f, 3.321928f,
                             withT, [](C* c) { return c->transparencyData->fadeoutFalloff; },
                             [](C* c, float v) { c->transparencyData->fadeoutFalloff = v; }, fadeChanged);
    // Radius and falloff only matter with edge fade on, so their sliders and text boxes are
    // enabled and disabled together.
    Control* fadeRows[] = {radius.first, radius.second, falloff.first, falloff.second};
    const bool fadeOn = transparencyData && transparencyData->fadeout;
    for (Control* control : fadeRows)
        control->setEnabled(fadeOn);
    SmartReference<C> self(this);
    // References to the four controls, since the check box callback uses them long after the local
    // array is gone.
    std::vector<SmartReference<Control>> fadeControls(std::begin(fadeRows), std::end(fadeRows));
    // Reads the state from the material data, not from the check box, then enables the rows to
    // match and posts the change.
    edgeFade->callback = [self, fadeControls] {
        const bool on = self->transparencyData && self->transparencyData->fadeout;
        for (const auto& control : fadeControls)
            control->setEnabled(on);
        onFadeChange(nullptr, self.get());
    };

    auto* sky = drawer->emplaceElement<CheckBox>("Sky Shadow");
    sky->trackMulti<C, bool>(
        withD, [](C* c) { return c->diffusionData->skyShadow; }, [](C* c, bool v) { c->diffusionData->skyShadow = v; });
    sky->setTooltip("scene_shadow_catcher_sky_shadow", false);
    drawer->addStretchSpace();
    auto* indirect = drawer->emplaceElement<CheckBox>("Indirect Shadow");
    indirect->trackMulti<C, bool>(
        withD, [](C* c) { return c->diffusionData->indirectShadow; },
        [](C* c, bool v) { c->diffusionData->indirectShadow = v; });
    indirect->setTooltip("scene_shadow_catcher_indirect_shadow", false);
    indirectCheckBox = indirect;
    drawer->addReturn();

    // Without this drawer there is no panel to switch, so the indirect shadow check box is left
    // without a callback.
    AutoWindow* material = placeGUIDrawer(window, "Material Properties", &sMaterialPropertiesOpen, false, nullptr);
    if (!material)
        return;
    placeMapRow(material, RoughnessMap, catchers);
    channelList(
        material, "material_microsurface_roughnessMapChannel", withM, [](C* c) { return c->microsurfaceData->channel; },
        [](C* c, int v) {
            if (v >= 0 && v < 4)
                c->microsurfaceData->channel = v;
        });
    material->addReturn();
    sliderRow(material, "Roughness", "material_microsurface_roughness", 0.0f, 1.0f, 0.0f, withM,
              [](C* c) { return c->microsurfaceData->roughness; },
              [](C* c, float v) { c->microsurfaceData->roughness = v; }, nullptr);
    auto* invert = material->emplaceElement<CheckBox>("Invert Roughness");
    invert->trackMulti<C, bool>(
        withM, [](C* c) { return c->microsurfaceData->invert; }, [](C* c, bool v) { c->microsurfaceData->invert = v; });
    invert->setTooltip("material_microsurface_roughnessInvert", false);
    material->addReturn(2);
    placeMapRow(material, SpecularMap, catchers);
    channelList(
        material, "material_reflSpecular_channel", withR, [](C* c) { return c->reflectivityData->channel; },
        [](C* c, int v) {
            if (v >= 0 && v < 4)
                c->reflectivityData->channel = v;
        });
    material->addReturn();
    sliderRow(material, "Specular Intensity", "material_reflSpecular_intensity", 0.0f, 1.0f, 2.0f, withR,
              [](C* c) { return c->reflectivityData->intensity; },
              [](C* c, float v) { c->reflectivityData->intensity = v; }, nullptr);
    sliderRow(material, "Specular Fresnel", "material_reflSpecular_fresnelIntensity", 0.0f, 1.0f, 0.0f, withR,
              [](C* c) { return c->reflectivityData->fresnel; }, [](C* c, float v) { c->reflectivityData->fresnel = v; },
              nullptr);
    material->addReturn();
    // Comes after the last row, so that all elements of the panel are in place when it sets their
    // state.
    material->enableElements(allIndirect);
    SmartReference<AutoWindow> materialPanel(material);
    // Works out the state again from the data of every kept catcher. With two selected, one on and
    // one off, the panel is disabled; it is enabled once both are on.
    indirect->callback = [materialPanel, kept] {
        bool on = true;
        for (const auto& c : kept)
            on = on && c->diffusionData && c->diffusionData->indirectShadow;
        materialPanel->enableElements(on);
    };
}

}  // namespace qorv
