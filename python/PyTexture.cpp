// qorv.Texture: a GPU texture resource as scripts see it (its file and sampling
// settings), and the conversions between texture resources and Python.
#include "python/PyUtils.h"

#include "core/Log.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"

#include <cstring>

namespace qorv {

// The device-drawn preview of a texture (PyPreview.cpp).
PyObject* pyRenderTexturePreview(TextureResource* texture, PyObject* args);

namespace {

// Lets Python hold a GPU texture through a small object that owns a counted reference to the
// resource. Textures come from a file in newTexture, from an image in createTextureFromImage, or
// from C++ through toPyObject, and all three end in wrapTexture. Getters read the resource's
// current description, while the sampling setters change a copy and pass it to apply, which logs a
// failed reload instead of raising. PyObject_HEAD has to stay the first member, because the code
// casts between PyObject and this struct.
struct PyTextureObject {
    PyObject_HEAD
    SmartReference<TextureResource> texture;
};

// The position is the sampler's wrap value, so "repeat" is 1. getWrapping and setWrapping both use
// this order and the length 3.
constexpr const char* kWrapNames[] = {"clamp", "repeat", "mirror"};

// Casts without checking the type and sets no error on null, so the caller must already know that
// self is a texture wrapper.
TextureResource* heldTexture(PyObject* self) { return reinterpret_cast<PyTextureObject*>(self)->texture.get(); }

// Returns a new reference, or null if the allocation failed. The type is a parameter because a
// Python subclass arrives here through newTexture with its own type.
PyObject* wrapTexture(PyTypeObject* type, TextureResource* texture)
{
    PyObject* self = PyUtils::objectAlloc<PyTextureObject>(type, 0);
    if (self)
        reinterpret_cast<PyTextureObject*>(self)->texture = texture;
    return self;
}

// What new textures start from; the image or file decides the size and format.
rux::TextureDesc placeholderDesc(bool sRGB)
{
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.sRGB = sRGB;
    return desc;
}

// Applies a changed description and flags. A texture loaded from a file is read again;
// one made from an image in memory has no file to read, so it takes only the new
// sampler (a change of sRGB or mips needs pixels and fails there, logged).
void apply(TextureResource* texture, const rux::TextureDesc& desc, uint32_t flags)
{
    // A failure is just logged, so the assignment in the script still succeeds. Reading the
    // attribute back shows what the texture really uses.
    const bool ok = *texture->getName() ? texture->reload(desc, flags) : texture->reloadOrUpdateSampler(desc, flags);
    if (!ok)
        Log::error("could not reload the texture '%s'", texture->getName());
}

PyObject* newTexture(PyTypeObject* type, PyObject* args, PyObject* keywords)
{
    static const char* kNames[] = {"path", nullptr};
    const char* path = "";
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|s", const_cast<char**>(kNames), &path))
        return nullptr;
    // With no path the constructor yields None instead of raising. Python then skips __init__,
    // since the result is not an instance of the type.
    if (!*path)
        Py_RETURN_NONE;
    SmartReference<Resource> resource =
        TextureResource::create(PyUtils::scriptPath(path).c_str(), placeholderDesc(false), 0, true);
    // create hands back a general Resource, so its type is compared before the static_cast below
    // relies on it. A failed load also ends in None, and a script has to test for that.
    if (!resource || resource->getType() != TextureResource::kType)
        Py_RETURN_NONE;
    return wrapTexture(type, static_cast<TextureResource*>(resource.get()));
}

// Every attribute needs the texture; a wrapper never lacks one, but stay safe.
TextureResource* texture(PyObject* self)
{
    // This local hides the function heldTexture within the body. In contrast to that function, a
    // null here raises, so getters and setters can simply return their failure value.
    TextureResource* heldTexture = reinterpret_cast<PyTextureObject*>(self)->texture.get();
    if (!heldTexture)
        PyUtils::raise(PyExc_Exception, "invalid texture reference");
    return heldTexture;
}

PyObject* getPath(PyObject* self, void*)
{
    TextureResource* t = texture(self);
    return t ? PyUtils::toPyObject(t->getName()) : nullptr;
}

// The assigned value is ignored. The assignment normally succeeds with a warning, but when
// Python's warning filter turns warnings into errors, PyErr_WarnEx returns a negative number and
// the setter fails with that exception.
int setPath(PyObject*, PyObject*, void*)
{
    static const char* kText = "You cannot set the path of a qorv.Texture. Instead of setting the path, you should "
                               "create a new `qorv.Texture(path='your/path/')` and use that.";
    Log::warning("%s", kText);
    return PyErr_WarnEx(PyExc_ResourceWarning, kText, 1) < 0 ? -1 : 0;
}

PyObject* getSRGB(PyObject* self, void*)
{
    TextureResource* t = texture(self);
    return t ? PyUtils::toPyObject(t->getDesc().sRGB) : nullptr;
}

int setSRGB(PyObject* self, PyObject* value, void*)
{
    TextureResource* t = texture(self);
    bool sRGB = false;
    if (!t || !PyUtils::fromPyObject(value, &sRGB))
        return -1;
    // Assigning the current value does nothing, which spares a reload.
    if (sRGB != t->getDesc().sRGB) {
        rux::TextureDesc desc = t->getDesc();
        desc.sRGB = sRGB;
        apply(t, desc, t->getFlags());
    }
    return 0;
}

PyObject* getUseMipmaps(PyObject* self, void*)
{
    TextureResource* t = texture(self);
    return t ? PyUtils::toPyObject(t->getDesc().mipLevels > 1) : nullptr;
}

int setUseMipmaps(PyObject* self, PyObject* value, void*)
{
    TextureResource* t = texture(self);
    bool mips = false;
    if (!t || !PyUtils::fromPyObject(value, &mips))
        return -1;
    // Compares with the real number of levels, not with the flag: 1 level counts as False, 5
    // levels as True. On a change, MipFull is cleared and then set again if wanted, so the other
    // flag bits pass through untouched.
    if (mips != (t->getDesc().mipLevels > 1)) {
        const uint32_t flags = (t->getFlags() & ~TextureFlags::MipFull) | (mips ? TextureFlags::MipFull : 0);
        apply(t, t->getDesc(), flags);
    }
    return 0;
}

PyObject* getUseFiltering(PyObject* self, void*)
{
    TextureResource* t = texture(self);
    if (!t)
        return nullptr;
    const rux::SamplerDesc& s = t->getDesc().sampler;
    // True needs all three filters to be linear, so a sampler with linear minify and magnify but a
    // nearest mip filter reads as False.
    return PyUtils::toPyObject(s.minifyFilter == 1 && s.magnifyFilter == 1 && s.mipFilter == 1);
}

int setUseFiltering(PyObject* self, PyObject* value, void*)
{
    TextureResource* t = texture(self);
    bool linear = false;
    if (!t || !PyUtils::fromPyObject(value, &linear))
        return -1;
    rux::TextureDesc desc = t->getDesc();
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = linear ? 1 : 0;
    // Applied without comparing to the old state, so even an unchanged value goes through a reload
    // or sampler update.
    apply(t, desc, t->getFlags());
    return 0;
}

PyObject* getAnisotropy(PyObject* self, void*)
{
    TextureResource* t = texture(self);
    return t ? PyUtils::toPyObject(int32_t(t->getDesc().sampler.maxAnisotropy)) : nullptr;
}

int setAnisotropy(PyObject* self, PyObject* value, void*)
{
    TextureResource* t = texture(self);
    int64_t anisotropy = 0;
    if (!t || !PyUtils::fromPyObject(value, &anisotropy))
        return -1;
    // Takes even values from 2 to 16 and silently leaves the setting alone for others, such as 5
    // or 32. The test runs on the wide integer before the cast to uint8_t, because 258 would
    // otherwise shrink to 2 and pass.
    if (anisotropy >= 2 && anisotropy <= 16 && anisotropy % 2 == 0) {
        rux::TextureDesc desc = t->getDesc();
        desc.sampler.maxAnisotropy = uint8_t(anisotropy);
        apply(t, desc, t->getFlags());
    }
    return 0;
}

PyObject* getWrapping(PyObject* self, void*)
{
    TextureResource* t = texture(self);
    if (!t)
        return nullptr;
    // Reads the first axis on behalf of all three, which setWrapping keeps equal. The bound check
    // stops an unlisted mode from indexing past the names.
    const uint8_t mode = t->getDesc().sampler.wrap[0];
    return PyUtils::toPyObject(mode < 3 ? kWrapNames[mode] : "");
}

int setWrapping(PyObject* self, PyObject* value, void*)
{
    TextureResource* t = texture(self);
    std::string text;
    if (!t || !PyUtils::fromPyObject(value, &text))
        return -1;
    rux::TextureDesc desc = t->getDesc();
    uint8_t mode = desc.sampler.wrap[0];
    // The match is case-sensitive, so "repeat" selects 1 but "Repeat" matches nothing. Without a
    // match the first axis keeps its mode, which is still copied to the other two and applied.
    for (uint8_t m = 0; m < 3; ++m)
        if (text == kWrapNames[m])
            mode = m;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = mode;
    apply(t, desc, t->getFlags());
    return 0;
}

PyGetSetDef sTextureGetSet[] = {
    {"path", &getPath, &setPath, "path: str\n\nThe texture's file; read-only (make a new qorv.Texture for another file).", nullptr},
    {"sRGB", &getSRGB, &setSRGB, "sRGB: bool\n\nWhether the pixels are sampled as sRGB.", nullptr},
    {"useMipmaps", &getUseMipmaps, &setUseMipmaps, "useMipmaps: bool\n\nWhether the texture has a mip chain.", nullptr},
    {"useFiltering", &getUseFiltering, &setUseFiltering, "useFiltering: bool\n\nLinear (True) or nearest (False) filtering.", nullptr},
    {"anisotropicFiltering", &getAnisotropy, &setAnisotropy, "anisotropicFiltering: int\n\nThe anisotropy: an even value from 2 to 16, or 1.", nullptr},
    {"wrapping", &getWrapping, &setWrapping, "wrapping: str\n\n\"clamp\", \"repeat\" or \"mirror\".", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* renderTexturePreview(PyObject* self, PyObject* args)
{
    return pyRenderTexturePreview(heldTexture(self), args);
}

PyMethodDef sTextureMethods[] = {
    {"renderPreview", &renderTexturePreview, METH_VARARGS,
     "renderPreview(width: int, height: int, name = '')\n\nThe texture drawn into a new BGRA8 qorv.Image of that "
     "size; a name with a frame count (\"sheet_4x\") draws only the sheet's first cell."},
    {nullptr, nullptr, 0, nullptr},
};

// The size, allocator and deallocator must all refer to PyTextureObject, since its smart reference
// has to be set up and released with the object. Py_TPFLAGS_BASETYPE lets scripts derive from the
// type.
PyTypeObject makeTextureType()
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = "qorv.Texture";
    type.tp_basicsize = sizeof(PyTextureObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = "GPU Texture";
    type.tp_alloc = &PyUtils::objectAlloc<PyTextureObject>;
    type.tp_dealloc = &PyUtils::objectDealloc<PyTextureObject>;
    type.tp_repr = &PyUtils::repr;
    type.tp_getset = sTextureGetSet;
    type.tp_new = &newTexture;
    type.tp_methods = sTextureMethods;
    return type;
}

}  // namespace

PyTypeObject PyTextureType = makeTextureType();

// Null becomes None. Each call with a texture builds a fresh wrapper, so converting one texture
// twice gives two Python objects that share the resource.
PyObject* PyUtils::toPyObject(TextureResource* texture)
{
    if (!texture)
        Py_RETURN_NONE;
    return wrapTexture(&PyTextureType, texture);
}

bool PyUtils::fromPyObject(PyObject* object, TextureResource** out)
{
    // The order matters: the type check must pass before heldTexture casts the object. A null
    // object is how Python asks a setter to delete an attribute, hence the separate message. On
    // success the caller gets a borrowed pointer with no reference added, and on failure out is
    // not written.
    if (!object || !PyObject_TypeCheck(object, &PyTextureType) || !heldTexture(object) ||
        heldTexture(object)->getType() != TextureResource::kType) {
        PyErr_SetString(PyExc_TypeError, object ? "The attribute value must be a Texture" : "Cannot delete the attribute");
        return false;
    }
    *out = heldTexture(object);
    return true;
}

// qorv.Image.createTexture lives here, beside the texture it makes.
PyObject* createTextureFromImage(Image* image, PyObject* args)
{
    // Both this default and the parsed value are borrowed references. The "O!" format accepts real
    // bools alone, so passing 1 is rejected, and comparing with Py_True by address is enough.
    PyObject* sRGB = Py_True;
    if (!PyArg_ParseTuple(args, "|O!", &PyBool_Type, &sRGB)) {
        PyErr_Clear();
        return PyUtils::raise(PyExc_Exception, "invalid argument");
    }
    SmartReference<TextureResource> texture =
        image ? TextureResource::create(placeholderDesc(sRGB == Py_True), SmartReference<Image>(image), 0, 1001)
              : nullptr;
    if (texture)
        texture->markMemoryOnly();
    // A null image or a failed creation arrives here as null and becomes None. Otherwise the
    // wrapper takes its own reference before the local one is released.
    return PyUtils::toPyObject(texture.get());
}

}  // namespace qorv
