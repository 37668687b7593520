// qorv.Material and qorv.MaterialSubroutine: a material of the editor's scene, found by
// its name on each use, and one shading subroutine of a material slot with its fields
// by name; with the module's material look-ups.
//
// Both wrappers share the scene-object wrapper's layout in front, so the active
// instance's registry clears their valid flag when a scene loads.
#include "python/PyMaterial.h"
#include "python/PythonInstance.h"
#include "python/PyUtils.h"

#include "anim/AnimatedPropertySet.h"
#include "anim/Timeline.h"
#include "core/Log.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "scene/Editor.h"
#include "scene/MaterialWindow.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace qorv {

namespace {

struct PyMaterialObject {
    PySceneObjectWrapper header;
    std::string name;
};

struct PyMaterialSubroutineObject {
    PySceneObjectWrapper header;
    SmartReference<MaterialSubroutine> subroutine;
};

Scene* materialScene() { return Editor::Main ? Editor::Main->getScene() : nullptr; }

MaterialSet* sceneMaterials()
{
    Scene* scene = materialScene();
    return scene ? &scene->materials : nullptr;
}

void registerMaterialWrapper(PySceneObjectWrapper* header)
{
    header->valid = true;
    if (PythonInstance* instance = PythonInstance::getActive())
        instance->registerPyObject(header);
}

template <typename Wrapper>
void materialWrapperDealloc(PyObject* self)
{
    if (PythonInstance* instance = PythonInstance::getActive())
        instance->deregisterPyObject(&reinterpret_cast<Wrapper*>(self)->header);
    PyUtils::objectDealloc<Wrapper>(self);
}

PyObject* wrapMaterial(const Material* material)
{
    if (!material)
        Py_RETURN_NONE;
    PyObject* self = PyUtils::objectAlloc<PyMaterialObject>(&PyMaterialType, 0);
    if (!self)
        return nullptr;
    auto* wrapper = reinterpret_cast<PyMaterialObject*>(self);
    wrapper->name = material->name;
    registerMaterialWrapper(&wrapper->header);
    return self;
}

PyObject* wrapSubroutine(MaterialSubroutine* subroutine)
{
    if (!subroutine)
        Py_RETURN_NONE;
    PyObject* self = PyUtils::objectAlloc<PyMaterialSubroutineObject>(&PyMaterialSubroutineType, 0);
    if (!self)
        return nullptr;
    auto* wrapper = reinterpret_cast<PyMaterialSubroutineObject*>(self);
    wrapper->subroutine = subroutine;
    registerMaterialWrapper(&wrapper->header);
    return self;
}

// The material a wrapper names by lookup alone (the valid flag is not consulted), or
// null with ValueError "invalid material".
Material* findWrappedMaterial(PyObject* self)
{
    MaterialSet* materials = sceneMaterials();
    Material* material = materials ? materials->get(reinterpret_cast<PyMaterialObject*>(self)->name.c_str()) : nullptr;
    if (!material)
        PyUtils::raise(PyExc_ValueError, "invalid material");
    return material;
}

// The conversion: a valid wrapper whose material still exists, else TypeError.
Material* convertMaterial(PyObject* object)
{
    if (!object || !PyObject_TypeCheck(object, &PyMaterialType)) {
        PyUtils::raise(PyExc_TypeError, "The value must be a qorv.Material");
        return nullptr;
    }
    auto* wrapper = reinterpret_cast<PyMaterialObject*>(object);
    MaterialSet* materials = sceneMaterials();
    Material* material = wrapper->header.valid && materials ? materials->get(wrapper->name.c_str()) : nullptr;
    if (!material)
        PyUtils::raise(PyExc_TypeError, "The Material doesn't exist anymore");
    return material;
}

MaterialSubroutine* convertSubroutine(PyObject* object)
{
    if (!object || !PyObject_TypeCheck(object, &PyMaterialSubroutineType)) {
        PyUtils::raise(PyExc_TypeError, "The value must be a qorv.MaterialSubroutine");
        return nullptr;
    }
    auto* wrapper = reinterpret_cast<PyMaterialSubroutineObject*>(object);
    if (!wrapper->header.valid || !wrapper->subroutine) {
        PyUtils::raise(PyExc_TypeError, "The MaterialSubroutine doesn't exist anymore");
        return nullptr;
    }
    return wrapper->subroutine.get();
}

// ---------------------------------------------------------------- qorv.Material

PyObject* newMaterial(PyTypeObject*, PyObject* args, PyObject* keywords)
{
    static const char* kNames[] = {"name", "filepath", nullptr};
    const char* name = "";
    const char* path = "";
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|ss", const_cast<char**>(kNames), &name, &path))
        return nullptr;
    MaterialSet* materials = sceneMaterials();
    if (!materials)
        return PyUtils::raise(PyExc_RuntimeError, "There is no scene");
    std::string chosen = name;
    if (!chosen.empty() && materials->get(chosen.c_str()))
        return PyUtils::raise(PyExc_NameError, "Couldn't create Material, a Material with the same name already "
                                               "exists. Use qorv.findMaterial, to get Existing Materials.");
    if (chosen.empty()) {
        for (uint32_t n = 1;; ++n) {
            chosen = "Material " + std::to_string(n);
            if (!materials->get(chosen.c_str()))
                break;
        }
        Log::warning("Material created without a name parameter, it will be created with the name %s",
                     chosen.c_str());
    }
    SmartReference<Material> material;
    if (*path) {
        material = materials->createFromLQMat(chosen.c_str(), PyUtils::scriptPath(path).c_str(), true);
        if (!material)
            return PyUtils::raise(PyExc_FileNotFoundError, "Couldn't import Material");
    } else {
        material = materials->create(chosen.c_str(), nullptr, true);
        if (!material)
            return PyUtils::raise(PyExc_RuntimeError, "Couldn't create Material");
    }
    return wrapMaterial(material.get());
}

PyObject* getMaterialName(PyObject* self, void*)
{
    return PyUtils::toPyObject(reinterpret_cast<PyMaterialObject*>(self)->name);
}

int setMaterialName(PyObject* self, PyObject* value, void*)
{
    std::string newName;
    if (!PyUtils::fromPyObject(value, &newName))
        return -1;
    Material* material = findWrappedMaterial(self);
    if (!material)
        return -1;
    if (newName.empty() || newName[0] == '_')
        return PyUtils::raiseInt(PyExc_NameError, "Invalid Material Name");
    if (newName == material->name)
        return 0;
    // The set holds one material per name: taking another's name would drop that one
    // from the scene.
    if (sceneMaterials()->get(newName.c_str()))
        return PyUtils::raiseInt(PyExc_NameError, "A Material with that name already exists");
    sceneMaterials()->rename(material, newName.c_str());
    reinterpret_cast<PyMaterialObject*>(self)->name = newName;
    return 0;
}

// Slot names as getSubroutine and setSubroutine accept them (lower case).
int32_t materialSlotOfName(const char* text)
{
    std::string lower = text ? text : "";
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const std::pair<const char*, int32_t> kSlots[] = {
        {"displacement", 0},          {"surface", 1},
        {"albedo", 2},                {"diffusion", 3},
        {"transmission", 4},          {"reflection", 5},
        {"microsurface", 6},          {"reflectivity", 7},
        {"clearcoat reflection", 8},  {"clearcoat microsurface", 9},
        {"clearcoat reflectivity", 10}, {"emission", 11},
        {"emissive", 11},             {"occlusion", 12},
        {"transparency", 13},         {"texture", 14},
        {"merge", 14},
    };
    for (const auto& [name, slot] : kSlots)
        if (lower == name)
            return slot;
    return -1;
}

constexpr const char* kUnknownSlotText = "Unknown subroutine, name must be valid subroutine name in UI.";

PyObject* getSubroutine(PyObject* self, PyObject* args)
{
    const char* slotName = nullptr;
    if (!PyArg_ParseTuple(args, "s", &slotName))
        return nullptr;
    Material* material = findWrappedMaterial(self);
    if (!material)
        return nullptr;
    const int32_t slot = materialSlotOfName(slotName);
    if (slot < 0)
        return PyUtils::raise(PyExc_IndexError, kUnknownSlotText);
    return wrapSubroutine(material->getSubroutine(uint32_t(slot)));
}

PyObject* setSubroutine(PyObject* self, PyObject* args)
{
    const char* slotName = nullptr;
    const char* shader = nullptr;
    if (!PyArg_ParseTuple(args, "ss", &slotName, &shader))
        return nullptr;
    Material* material = findWrappedMaterial(self);
    if (!material)
        return nullptr;
    const int32_t slot = materialSlotOfName(slotName);
    if (slot < 0)
        return PyUtils::raise(PyExc_IndexError, kUnknownSlotText);
    material->setSubroutine(shader, uint32_t(slot), nullptr, true);
    Py_RETURN_NONE;
}

PyObject* getGroup(PyObject* self, PyObject*)
{
    Material* material = findWrappedMaterial(self);
    if (!material)
        return nullptr;
    return PyUtils::toPyObject(material->getGroup() ? material->getGroup()->name : std::string());
}

PyObject* setGroup(PyObject* self, PyObject* args)
{
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name))
        return nullptr;
    Material* material = findWrappedMaterial(self);
    if (!material)
        return nullptr;
    if (!*name) {
        material->setGroup(nullptr);
        Py_RETURN_NONE;
    }
    std::vector<SmartReference<MaterialGroup>>& groups = materialScene()->materialGroups;
    MaterialGroup* group = nullptr;
    for (const SmartReference<MaterialGroup>& g : groups)
        if (g && g->name == name) {
            group = g.get();
            break;
        }
    if (!group) {
        groups.push_back(SmartReference<MaterialGroup>(new MaterialGroup(name)));
        group = groups.back().get();
    }
    material->setGroup(group);
    Py_RETURN_NONE;
}

// Keys every animated property of the material at the timeline's frame, recorded even
// when unchanged; a style name then sets the style of the material's keys at that frame.
PyObject* setKeyframe(PyObject* self, PyObject* args)
{
    const char* lerp = nullptr;
    if (!PyArg_ParseTuple(args, "s", &lerp))
        return nullptr;
    Material* material = findWrappedMaterial(self);
    if (!material)
        return nullptr;
    Timeline* timeline = materialScene()->timeline.get();
    if (!timeline)
        Py_RETURN_NONE;
    const uint32_t frame = timeline->currentFrame;
    AnimatedPropertySet& set = material->getAnimator().propertySet();
    set.autoKeyFrameAllModifiedProperties(frame, true);
    static const char* const kStyleNames[] = {"linear", "spline", "step", "splineBreak"};
    for (uint32_t style = 0; style < 4; ++style) {
        if (std::strcmp(lerp, kStyleNames[style]) != 0)
            continue;
        for (AnimatedProperty* p : set.properties())
            for (uint32_t k = 0; k < p->sequence.numKeyFrames(); ++k) {
                KeyFrame key = p->sequence.keys()[k];
                if (key.frame != frame)
                    continue;
                key.lerptype = KeyFrameInterpolationStyle(style);
                p->sequence.overwriteKeyFrame(k, key);
            }
    }
    Py_RETURN_NONE;
}

// Sets the material on the object when it is a sub-mesh, and with `children` on every
// sub-mesh below it too (the object itself once more).
void assignMaterialTo(SceneObject* object, const SmartReference<Material>& material, bool children)
{
    if (object->getType() == SubMeshSceneObject::kType)
        static_cast<SubMeshSceneObject*>(object)->setMaterial(material, false);
    if (!children)
        return;
    if (object->getType() == SubMeshSceneObject::kType)
        static_cast<SubMeshSceneObject*>(object)->setMaterial(material, false);
    for (const SmartReference<SceneObject>& child : object->children)
        if (child)
            assignMaterialTo(child.get(), material, true);
}

PyObject* assignMaterial(PyObject* self, PyObject* args, PyObject* keywords)
{
    static const char* kNames[] = {"object", "includeChildren", nullptr};
    PyObject* objectArgument = nullptr;
    int includeChildren = 1;
    Material* material = convertMaterial(self);
    if (!material)
        return nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|p", const_cast<char**>(kNames), &objectArgument,
                                     &includeChildren))
        return nullptr;
    SceneObject* object = nullptr;
    if (!PyUtils::fromPyObject(objectArgument, &object))
        return nullptr;
    assignMaterialTo(object, SmartReference<Material>(material), includeChildren != 0);
    Py_RETURN_NONE;
}

void collectAssigned(const SceneObject* object, const Material* material, PyObject* list, bool& failed)
{
    if (failed || !object)
        return;
    if (object->getType() == SubMeshSceneObject::kType &&
        static_cast<const SubMeshSceneObject*>(object)->getMaterial() == material) {
        PyObject* wrapper = PyUtils::toPyObject(object);
        if (!wrapper || PyList_Append(list, wrapper) < 0)
            failed = true;
        Py_XDECREF(wrapper);
    }
    for (const SmartReference<SceneObject>& child : object->children)
        collectAssigned(child.get(), material, list, failed);
}

PyObject* getAssignedObjects(PyObject* self, PyObject*)
{
    Material* material = findWrappedMaterial(self);
    if (!material)
        return nullptr;
    PyObject* list = PyList_New(0);
    if (!list)
        return nullptr;
    bool failed = false;
    collectAssigned(materialScene()->root.get(), material, list, failed);
    if (failed) {
        Py_DECREF(list);
        return nullptr;
    }
    return list;
}

PyObject* duplicateMaterial(PyObject* self, PyObject* args, PyObject* keywords)
{
    static const char* kNames[] = {"name", nullptr};
    const char* name = "";
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|s", const_cast<char**>(kNames), &name))
        return nullptr;
    Material* material = findWrappedMaterial(self);
    if (!material)
        return nullptr;
    SmartReference<Material> copy = MaterialPalette::duplicateMaterial(*sceneMaterials(), material, *name ? name : nullptr);
    if (!copy)
        return PyUtils::raise(PyExc_Exception, "Unable to duplicate Material");
    return wrapMaterial(copy.get());
}

PyObject* destroyMaterial(PyObject* self, PyObject*)
{
    Material* material = findWrappedMaterial(self);
    if (!material)
        return nullptr;
    MaterialPalette::deleteMaterial(*materialScene(), material);
    Py_RETURN_NONE;
}

PyObject* exportFile(PyObject* self, PyObject* args)
{
    const char* path = nullptr;
    if (!PyArg_ParseTuple(args, "s", &path))
        return nullptr;
    Material* material = findWrappedMaterial(self);
    if (!material)
        return nullptr;
    if (!*path)
        return PyUtils::raise(PyExc_TypeError, "Path must not be empty");
    // A file that cannot be written is logged by the export.
    MaterialPalette::exportMaterial(material, PyUtils::scriptPath(path).c_str());
    Py_RETURN_NONE;
}

PyObject* renderPreview(PyObject* self, PyObject* args)
{
    int width = 0, height = 0;
    if (!PyArg_ParseTuple(args, "ii", &width, &height))
        return nullptr;
    Material* material = findWrappedMaterial(self);
    if (!material)
        return nullptr;
    SmartReference<Image> rendered = MaterialPalette::renderThumbnail
                                         ? MaterialPalette::renderThumbnail(SmartReference<Material>(material), width,
                                                                            height)
                                         : SmartReference<Image>();
    if (!rendered)
        Py_RETURN_NONE;
    // Scripts get the device's display format, blue first.
    SmartReference<Image> bgra(
        Image::create(ImageDesc(rendered->getWidth(), rendered->getHeight(), ImageFormat::BGRA8)));
    if (!bgra)
        Py_RETURN_NONE;
    const size_t pixels = size_t(rendered->getWidth()) * rendered->getHeight();
    const uint8_t* from = rendered->getData();
    uint8_t* to = bgra->getData();
    for (size_t i = 0; i < pixels; ++i, from += 4, to += 4)
        to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = from[3];
    return PyUtils::toPyObject(bgra.get());
}

template <int Slot>
PyObject* getSlot(PyObject* self, void*)
{
    Material* material = convertMaterial(self);
    return material ? wrapSubroutine(material->getSubroutine(Slot)) : nullptr;
}

template <int Slot>
int setSlot(PyObject* self, PyObject* value, void*)
{
    MaterialSubroutine* source = convertSubroutine(value);
    Material* material = source ? convertMaterial(self) : nullptr;
    if (!material)
        return -1;
    MaterialSubroutine* current = material->getSubroutine(Slot);
    if (current && current->getClassName() == source->getClassName()) {
        current->copyFields(*source);
    } else {
        material->setSubroutine(nullptr, Slot, nullptr, false);
        bool changed = false;
        material->setSubroutine(source->getClassDisplayName().c_str(), Slot, &changed, false);
        if (MaterialSubroutine* made = material->getSubroutine(Slot))
            made->copyFields(*source);
    }
    material->build();
    return 0;
}

#define QORV_MATERIAL_SLOT(attribute, slot)                                                                      \
    {#attribute, &getSlot<slot>, &setSlot<slot>, #attribute ": qorv.MaterialSubroutine\n\nThe subroutine of the " \
                                                            "slot, None when it is empty.",                       \
     nullptr}

PyGetSetDef sMaterialGetSet[] = {
    {"name", &getMaterialName, &setMaterialName,
     "name: str\n\nThe material's name; setting it renames the material (a taken, empty or \"_\" name raises "
     "NameError).",
     nullptr},
    QORV_MATERIAL_SLOT(displacement, 0),
    QORV_MATERIAL_SLOT(surface, 1),
    QORV_MATERIAL_SLOT(albedo, 2),
    QORV_MATERIAL_SLOT(diffusion, 3),
    QORV_MATERIAL_SLOT(transmission, 4),
    QORV_MATERIAL_SLOT(reflection, 5),
    QORV_MATERIAL_SLOT(microsurface, 6),
    QORV_MATERIAL_SLOT(reflectivity, 7),
    QORV_MATERIAL_SLOT(clearCoatReflection, 8),
    QORV_MATERIAL_SLOT(clearCoatMicrosurface, 9),
    QORV_MATERIAL_SLOT(clearcoatReflectivity, 10),
    QORV_MATERIAL_SLOT(emission, 11),
    QORV_MATERIAL_SLOT(occlusion, 12),
    QORV_MATERIAL_SLOT(transparency, 13),
    QORV_MATERIAL_SLOT(texture, 14),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef QORV_MATERIAL_SLOT

#define QORV_MATERIAL_FN(name, function, flags, doc)                                                             \
    {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&function)), flags, doc}

PyMethodDef sMaterialMethods[] = {
    QORV_MATERIAL_FN("getSubroutine", getSubroutine, METH_VARARGS,
                     "getSubroutine(subroutine: str) -> qorv.MaterialSubroutine\n\nThe subroutine of the named "
                     "slot, None when it is empty."),
    QORV_MATERIAL_FN("setSubroutine", setSubroutine, METH_VARARGS,
                     "setSubroutine(subroutine: str, shader: str)\n\nPuts a subroutine of the shader with that "
                     "display name into the named slot (an unknown shader empties it)."),
    QORV_MATERIAL_FN("getGroup", getGroup, METH_NOARGS,
                     "getGroup() -> str\n\nThe name of the material's group, \"\" when it is in none."),
    QORV_MATERIAL_FN("setGroup", setGroup, METH_VARARGS,
                     "setGroup(name: str)\n\n\"\" takes the material out of its group; another name moves it into "
                     "the group of exactly that name, made when there is none."),
    QORV_MATERIAL_FN("setKeyframe", setKeyframe, METH_VARARGS,
                     "setKeyframe(lerp: str)\n\nKeys every animated property of the material at the current frame; "
                     "a style name (linear, spline, step, splineBreak) sets the style of those keys."),
    QORV_MATERIAL_FN("assign", assignMaterial, METH_VARARGS | METH_KEYWORDS,
                     "assign(object: qorv.SceneObject, includeChildren: bool = True)\n\nSets the material on the "
                     "sub-mesh, and with includeChildren on every sub-mesh below the object."),
    QORV_MATERIAL_FN("duplicate", duplicateMaterial, METH_VARARGS | METH_KEYWORDS,
                     "duplicate(name: str = '') -> qorv.Material\n\nA copy of the material under the name, or under "
                     "\"<name> (1)\", \"<name> (2)\" ... when it is empty."),
    QORV_MATERIAL_FN("destroy", destroyMaterial, METH_NOARGS,
                     "destroy()\n\nDeletes the material; the sub-meshes that used it get the scene's \"Default\"."),
    QORV_MATERIAL_FN("exportFile", exportFile, METH_VARARGS,
                     "exportFile(path: str)\n\nWrites the material to a material file at the path."),
    QORV_MATERIAL_FN("renderPreview", renderPreview, METH_VARARGS,
                     "renderPreview(width: int, height: int)\n\nThe material on the preview ball as a new qorv.Image "
                     "(PIXEL_FORMAT_BGRA8), None when no such image can be made."),
    QORV_MATERIAL_FN("getAssignedObjects", getAssignedObjects, METH_NOARGS,
                     "getAssignedObjects() -> List[qorv.SceneObject]\n\nEvery sub-mesh of the scene that uses the "
                     "material, in the scene's object order."),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject makeMaterialType()
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = "qorv.Material";
    type.tp_basicsize = sizeof(PyMaterialObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = "Material";
    type.tp_alloc = &PyUtils::objectAlloc<PyMaterialObject>;
    type.tp_dealloc = &materialWrapperDealloc<PyMaterialObject>;
    type.tp_new = &newMaterial;
    type.tp_repr = &PyUtils::repr;
    type.tp_getset = sMaterialGetSet;
    type.tp_methods = sMaterialMethods;
    return type;
}

// ---------------------------------------------------------------- qorv.MaterialSubroutine

MaterialSubroutine* heldSubroutine(PyObject* self)
{
    MaterialSubroutine* subroutine = reinterpret_cast<PyMaterialSubroutineObject*>(self)->subroutine.get();
    if (!subroutine)
        PyUtils::raise(PyExc_ReferenceError, "MaterialSubroutine was null");
    return subroutine;
}

PyObject* getSubroutineName(PyObject* self, void*)
{
    MaterialSubroutine* subroutine = heldSubroutine(self);
    return subroutine ? PyUtils::toPyObject(subroutine->getClassDisplayName()) : nullptr;
}

int setSubroutineName(PyObject*, PyObject*, void*)
{
    return PyUtils::raiseInt(PyExc_ValueError, "MaterialSubroutine.name cannot be set.");
}

PyObject* getFieldNames(PyObject* self, PyObject*)
{
    MaterialSubroutine* subroutine = heldSubroutine(self);
    if (!subroutine)
        return nullptr;
    const size_t count = subroutine->getFieldCount(0);
    PyObject* list = PyList_New(0);
    if (!list)
        return PyUtils::raise(PyExc_MemoryError, "Out of Memory");
    for (size_t i = 0; i < count; ++i) {
        MatField* field = subroutine->getField(i, 0);
        if (!field)
            continue;
        PyObject* name = PyUtils::toPyObject(field->label());
        if (!name || PyList_Append(list, name) < 0) {
            Py_XDECREF(name);
            Py_DECREF(list);
            return PyUtils::raise(PyExc_MemoryError, "Out of Memory");
        }
        Py_DECREF(name);
    }
    return list;
}

MatField* namedField(MaterialSubroutine* subroutine, const char* name)
{
    MatField* field = subroutine->getField(name, 0);
    if (!field)
        PyUtils::raise(PyExc_NameError, "MatField not found");
    return field;
}

PyObject* getFieldValue(PyObject* self, PyObject* args)
{
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name))
        return nullptr;
    MaterialSubroutine* subroutine = heldSubroutine(self);
    MatField* field = subroutine ? namedField(subroutine, name) : nullptr;
    if (!field)
        return nullptr;
    switch (field->getType()) {
    case MatField::kBool: return PyUtils::toPyObject(static_cast<MatFieldBool*>(field)->value);
    case MatField::kFloat: return PyUtils::toPyObject(static_cast<MatFieldFloat*>(field)->value);
    case MatField::kInt: return PyUtils::toPyObject(int32_t(static_cast<MatFieldInt*>(field)->value));
    case MatField::kEnum: return PyUtils::toPyObject(int32_t(static_cast<MatFieldEnum*>(field)->value));
    case MatField::kColor: {
        const float* rgb = static_cast<MatFieldColor*>(field)->rgb;
        return Py_BuildValue("[fff]", double(rgb[0]), double(rgb[1]), double(rgb[2]));
    }
    case MatField::kTextures: {
        TextureResourceSet* set = static_cast<MatFieldTextures*>(field)->getTextures();
        return PyUtils::toPyObject(set ? set->firstValidOrDefault(nullptr) : static_cast<TextureResource*>(nullptr));
    }
    default: return PyUtils::raise(PyExc_Exception, "FieldType not supported");
    }
}

// A texture field from a path: a UDIM set when the path names one, else one texture.
void setTextureFieldFromPath(MatFieldTextures* field, const std::string& path)
{
    TextureResourceSet* current = field->getTextures();
    TextureResource* first = current ? current->firstValidOrDefault(nullptr) : nullptr;
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.mipLevels = 1;
    desc.sRGB = first ? first->getDesc().sRGB : false;
    const uint32_t flags = first ? first->getFlags() : 0;
    SmartReference<TextureResourceSet> set = TextureResourceSet::createFromPath(path.c_str(), desc, flags);
    if (set && !set->getEntries().empty()) {
        field->setTextures(set, true);
        return;
    }
    SmartReference<Resource> resource = TextureResource::create(path.c_str(), desc, flags, true);
    if (resource && resource->getType() == TextureResource::kType)
        field->setTexture(SmartReference<TextureResource>(static_cast<TextureResource*>(resource.get())), true);
    else
        field->setTexture(nullptr, true);
}

PyObject* setFieldValue(PyObject* self, PyObject* args)
{
    const char* name = nullptr;
    PyObject* value = nullptr;
    if (!PyArg_ParseTuple(args, "sO", &name, &value))
        return nullptr;
    MaterialSubroutine* subroutine = heldSubroutine(self);
    MatField* field = subroutine ? namedField(subroutine, name) : nullptr;
    if (!field)
        return nullptr;
    switch (field->getType()) {
    case MatField::kBool: {
        bool on = false;
        if (!PyUtils::fromPyObject(value, &on))
            return nullptr;
        static_cast<MatFieldBool*>(field)->value = on;
        break;
    }
    case MatField::kFloat: {
        float number = 0.0f;
        if (!PyUtils::fromPyObject(value, &number))
            return nullptr;
        static_cast<MatFieldFloat*>(field)->value = number;
        break;
    }
    case MatField::kInt:
    case MatField::kEnum: {
        int32_t number = 0;
        if (!PyUtils::fromPyObject(value, &number))
            return nullptr;
        if (field->getType() == MatField::kInt)
            static_cast<MatFieldInt*>(field)->value = number;
        else
            static_cast<MatFieldEnum*>(field)->setValue(number);
        break;
    }
    case MatField::kColor: {
        float rgb[3] = {};
        const bool threeItems = PyList_Check(value) && PyList_Size(value) == 3;
        for (Py_ssize_t i = 0; threeItems && i < 3; ++i) {
            double component = PyFloat_AsDouble(PyList_GetItem(value, i));
            if (PyErr_Occurred()) {
                PyErr_Clear();
                return PyUtils::raise(PyExc_TypeError, "The color must be a list of three numbers");
            }
            rgb[i] = float(std::clamp(component, 0.0, 1.0));
        }
        if (!threeItems)
            return PyUtils::raise(PyExc_TypeError, "The color must be a list of three numbers");
        std::memcpy(static_cast<MatFieldColor*>(field)->rgb, rgb, sizeof(rgb));
        break;
    }
    case MatField::kTextures: {
        auto* textures = static_cast<MatFieldTextures*>(field);
        TextureResource* texture = nullptr;
        if (PyObject_TypeCheck(value, &PyTextureType) && PyUtils::fromPyObject(value, &texture)) {
            textures->setTexture(SmartReference<TextureResource>(texture), true);
            break;
        }
        PyErr_Clear();
        const char* path = PyUnicode_Check(value) ? PyUnicode_AsUTF8(value) : nullptr;
        if (path && *path)
            setTextureFieldFromPath(textures, PyUtils::scriptPath(path));
        else
            textures->setTexture(nullptr, true);
        PyErr_Clear();
        break;
    }
    default: return PyUtils::raise(PyExc_Exception, "FieldType not supported");
    }
    if (field->onChange.function || field->onChange.action || field->onChange.controlAction)
        field->onChange(nullptr);
    Py_RETURN_NONE;
}

PyGetSetDef sSubroutineGetSet[] = {
    {"name", &getSubroutineName, &setSubroutineName, "name: str\n\nThe display name of the subroutine's class.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef sSubroutineMethods[] = {
    QORV_MATERIAL_FN("getFieldNames", getFieldNames, METH_NOARGS,
                     "getFieldNames() -> List[str]\n\nThe display names of the fields, in field order."),
    QORV_MATERIAL_FN("getField", getFieldValue, METH_VARARGS,
                     "getField(name: str) -> Union[None, int, float, str, qorv.Texture]\n\nThe field's value."),
    QORV_MATERIAL_FN("setField", setFieldValue, METH_VARARGS,
                     "setField(name: str, value: Union[int, float, str, qorv.Texture])\n\nSets the field's value; "
                     "a texture field takes a qorv.Texture or a path (\"\" clears it)."),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject makeSubroutineType()
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = "qorv.MaterialSubroutine";
    type.tp_basicsize = sizeof(PyMaterialSubroutineObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_doc = "Material Subroutine";
    type.tp_alloc = &PyUtils::objectAlloc<PyMaterialSubroutineObject>;
    type.tp_dealloc = &materialWrapperDealloc<PyMaterialSubroutineObject>;
    type.tp_repr = &PyUtils::repr;
    type.tp_getset = sSubroutineGetSet;
    type.tp_methods = sSubroutineMethods;
    return type;
}

}  // namespace

PyTypeObject PyMaterialType = makeMaterialType();
PyTypeObject PyMaterialSubroutineType = makeSubroutineType();

PyObject* pyWrapMaterial(const Material* material) { return wrapMaterial(material); }

Material* pyConvertMaterial(PyObject* object) { return convertMaterial(object); }

PyObject* pyFindMaterial(PyObject*, PyObject* args)
{
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name))
        return nullptr;
    MaterialSet* materials = sceneMaterials();
    Material* material = materials ? materials->get(name) : nullptr;
    if (!material)
        return PyUtils::raise(PyExc_ReferenceError, (std::string("Unable to find Material: ") + name).c_str());
    return wrapMaterial(material);
}

PyObject* pyImportMaterial(PyObject*, PyObject* args)
{
    const char* path = nullptr;
    const char* name = "";
    if (!PyArg_ParseTuple(args, "s|s", &path, &name))
        return nullptr;
    if (!*path)
        return PyUtils::raise(PyExc_FileNotFoundError, "invalid path");
    MaterialSet* materials = sceneMaterials();
    if (!materials)
        Py_RETURN_NONE;
    const std::string absolute = PyUtils::scriptPath(path);
    std::string chosen = name;
    if (chosen.empty()) {
        // The file's name without folder and extension, numbered when taken.
        const size_t slash = absolute.find_last_of('/');
        std::string stem = absolute.substr(slash == std::string::npos ? 0 : slash + 1);
        const size_t dot = stem.find_last_of('.');
        if (dot != std::string::npos && dot > 0)
            stem.resize(dot);
        if (stem.empty())
            stem = "Material";
        chosen = stem;
        for (uint32_t n = 2; materials->get(chosen.c_str()); ++n)
            chosen = stem + std::to_string(n);
    }
    SmartReference<Material> material = materials->createFromLQMat(chosen.c_str(), absolute.c_str(), true);
    return wrapMaterial(material.get());
}

namespace {

Material* paletteSelectedMaterial()
{
    MaterialWindow* window = Editor::Main ? Editor::Main->getWindow<MaterialWindow>("material") : nullptr;
    return window ? window->getMaterialPalette().getSelected() : nullptr;
}

}  // namespace

PyObject* pyGetSelectedMaterial(PyObject*, PyObject*) { return wrapMaterial(paletteSelectedMaterial()); }

PyObject* pyGetSelectedMaterialGroup(PyObject*, PyObject*)
{
    Material* selected = paletteSelectedMaterial();
    MaterialGroup* group = selected ? selected->getGroup() : nullptr;
    if (!group || group->members.empty())
        Py_RETURN_NONE;
    PyObject* list = PyList_New(0);
    if (!list)
        return nullptr;
    for (Material* member : group->members) {
        PyObject* wrapper = wrapMaterial(member);
        if (!wrapper || PyList_Append(list, wrapper) < 0) {
            Py_XDECREF(wrapper);
            Py_DECREF(list);
            return nullptr;
        }
        Py_DECREF(wrapper);
    }
    return list;
}

PyObject* pyGetAllMaterials(PyObject*, PyObject*)
{
    PyObject* list = PyList_New(0);
    MaterialSet* materials = sceneMaterials();
    if (!list || !materials)
        return list;
    SmartReference<SmartReferenceObject> cursor;
    while (Material* material = materials->iterate(cursor)) {
        PyObject* wrapper = wrapMaterial(material);
        if (!wrapper || PyList_Append(list, wrapper) < 0) {
            Py_XDECREF(wrapper);
            Py_DECREF(list);
            return nullptr;
        }
        Py_DECREF(wrapper);
    }
    return list;
}

}  // namespace qorv
