// qorv.Image: a CPU image read from and written to files, converted, compressed and
// flipped; and the two image comparisons of the module.
#include "python/PyUtils.h"

#include "app/WindowSystem.h"
#include "core/Log.h"
#include "image/Image.h"
#include "image/ImageCompare.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"

#include <cstring>
#include <string>

namespace qorv {

// Gives scripts an image object that holds a counted reference to an Image, which may be null, so
// methods test it before they work on it. Format conversion and block compression build a new
// image and swap it into the wrapper only when they succeed; mipmaps, sRGB conversion and flipping
// change the held image itself. Wrapping an existing Image shares it, so in-place changes show
// through other holders too, while duplicate gives a separate copy. The comparison functions
// unwrap their two arguments through the same checked conversion that attribute setters can use.
PyObject* createTextureFromImage(Image* image, PyObject* args);  // PyTexture.cpp

namespace {

// PyObject_HEAD must stay first: the casts between PyObject* and PyImageObject* depend on both
// starting at the same address.
struct PyImageObject {
    PyObject_HEAD
    SmartReference<Image> image;
};

// Put before the bare format name both when a name is reported and when one is matched, so what
// getPixelFormat returns for a valid format can be passed to convertPixelFormat.
constexpr const char* kFormatPrefix = "PIXEL_FORMAT_";

// The integer codes scripts may give instead of a name.
constexpr uint8_t kFormatCodes[] = {
    ImageFormat::BGRA8, ImageFormat::RGBA16, ImageFormat::RGBA_FLOAT16, ImageFormat::RGBA_FLOAT32,
    ImageFormat::BGR5_A1, ImageFormat::RGB10_A2, ImageFormat::DXT1, ImageFormat::DXT3, ImageFormat::DXT5,
    ImageFormat::BC4, ImageFormat::BC5, ImageFormat::BC6, ImageFormat::BC7, ImageFormat::R8, ImageFormat::R16,
    ImageFormat::RG8, ImageFormat::RG16, ImageFormat::R_FLOAT16, ImageFormat::RG_FLOAT16, ImageFormat::R_FLOAT32,
    ImageFormat::RG_FLOAT32, ImageFormat::R11G11B10_FLOAT, ImageFormat::DEPTH16, ImageFormat::DEPTH24_UNUSED8,
    ImageFormat::DEPTH32, ImageFormat::DEPTH24_STENCIL8,
};

// The pointer is borrowed from the wrapper and may be null. The cast is unchecked, so self must
// already be known to be an image wrapper.
Image* heldImage(PyObject* self) { return reinterpret_cast<PyImageObject*>(self)->image.get(); }

// The type is a parameter so that newImage can create an instance of a script's subclass. If the
// allocation fails, null is returned and the image is left alone.
PyObject* wrapImage(PyTypeObject* type, const SmartReference<Image>& image)
{
    PyObject* self = PyUtils::objectAlloc<PyImageObject>(type, 0);
    if (self)
        reinterpret_cast<PyImageObject*>(self)->image = image;
    return self;
}

// A missing path or a file that does not load gives None instead of an exception, so scripts have
// to test the result. Python skips __init__ in that case, because None is not an instance of the
// type.
PyObject* newImage(PyTypeObject* type, PyObject* args, PyObject* keywords)
{
    static const char* kNames[] = {"path", nullptr};
    const char* path = "";
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|s", const_cast<char**>(kNames), &path))
        return nullptr;
    if (!*path)
        Py_RETURN_NONE;
    SmartReference<Image> image = ImageLoader::readFile(PyUtils::scriptPath(path).c_str(), true);
    if (!image)
        Py_RETURN_NONE;
    return wrapImage(type, image);
}

PyObject* getPixelFormat(PyObject* self, PyObject*)
{
    Image* image = heldImage(self);
    // The range test comes before ImageFormat::name is called, so the lookup never sees a value at
    // or beyond COUNT.
    if (!image || image->getFormat() >= ImageFormat::COUNT)
        return PyUnicode_FromString("PIXEL_FORMAT_INVALID");
    return PyUtils::toPyObject(std::string(kFormatPrefix) + ImageFormat::name(image->getFormat()));
}

PyObject* convertPixelFormat(PyObject* self, PyObject* args)
{
    PyObject* argument = nullptr;
    if (!PyArg_ParseTuple(args, "O", &argument))
        return nullptr;
    // Wider than the uint8_t format values, so -1 can mean that nothing matched.
    int32_t format = -1;
    if (PyLong_Check(argument)) {
        // A number too large for long gives -1 and sets OverflowError. The error is cleared so
        // that this case ends in the same "invalid pixel format" message as any other bad code.
        const long code = PyLong_AsLong(argument);
        PyErr_Clear();
        // Code 1 gives RGBA16 and code 6 gives DXT1. sizeof equals the number of entries only
        // because each entry is one byte; a wider element type would let the index run past the
        // end.
        if (code >= 0 && code < long(sizeof(kFormatCodes)))
            format = kFormatCodes[code];
    } else if (PyUnicode_Check(argument)) {
        const char* text = PyUnicode_AsUTF8(argument);
        // The whole name must match exactly, prefix and case included. If the string has no UTF-8
        // form, text is null, the loop does not run and format stays -1.
        for (uint8_t f = 0; text && f < ImageFormat::COUNT; ++f)
            if (std::string(kFormatPrefix) + ImageFormat::name(f) == text)
                format = f;
        PyErr_Clear();
    }
    if (format < 0)
        return PyUtils::raise(PyExc_Exception, "invalid pixel format specified");
    // The result goes into a local first, so after a failed conversion the wrapper still holds its
    // old image.
    SmartReference<Image> converted = heldImage(self) ? ImageEditor::convertPixelFormat(heldImage(self), uint8_t(format)) : nullptr;
    if (!converted)
        return PyUtils::raise(PyExc_Exception, "pixel format conversion failed - format may not be supported");
    reinterpret_cast<PyImageObject*>(self)->image = converted;
    Py_RETURN_NONE;
}

PyObject* compressBCn(PyObject* self, PyObject* args)
{
    int mode = 0;
    if (!PyArg_ParseTuple(args, "i", &mode))
        return nullptr;
    // The order matters: mode - 4 is the index, so mode 6 picks entry 2, encodeBC6H. The range
    // test below has to come before that lookup.
    SmartReference<Image> (*encoders[])(Image*, bool, JobQueue*) = {&ImageEditor::encodeBC4, &ImageEditor::encodeBC5,
                                                                    &ImageEditor::encodeBC6H, &ImageEditor::encodeBC7};
    if (mode < 4 || mode > 7)
        return PyUtils::raise(PyExc_Exception,
                              "invalid or unsupported block encoding - supported values are 4, 5, 6 and 7");
    // No return may be put between the push and the pop, or the cursor would stay changed after
    // the call.
    WindowSystem::pushMouseCursor(9);
    SmartReference<Image> encoded = heldImage(self) ? encoders[mode - 4](heldImage(self), true, nullptr) : nullptr;
    WindowSystem::popMouseCursor();
    if (!encoded)
        return PyUtils::raise(PyExc_Exception, "block encoding failed. ensure the source image is in BGRA8 or R8/RG8 "
                                               "format, or a floating point color format for BC6.");
    reinterpret_cast<PyImageObject*>(self)->image = encoded;
    Py_RETURN_NONE;
}

PyObject* generateMipmaps(PyObject* self, PyObject* args)
{
    PyObject* sRGB = Py_False;
    // "O!" accepts only a real bool, so generateMipmaps(1) raises TypeError. That is why comparing
    // with Py_True is enough further down.
    if (!PyArg_ParseTuple(args, "|O!", &PyBool_Type, &sRGB))
        return nullptr;
    if (!heldImage(self) || !ImageEditor::generateMipmaps(heldImage(self), sRGB == Py_True))
        return PyUtils::raise(PyExc_Exception, "mipmap generation failed. either this image is invalid or this format "
                                               "does not support mip generation.");
    Py_RETURN_NONE;
}

// Works on the held image directly, with no new one to swap in. Calling it twice applies the
// conversion twice, as nothing here records the encoding.
PyObject* linearTosRGB(PyObject* self, PyObject*)
{
    if (!heldImage(self) || !ImageEditor::linearTosRGB(heldImage(self)))
        return PyUtils::raise(PyExc_Exception, "Linear to sRGB conversion failed. either this image is invalid or this "
                                               "format does not support this conversion.");
    Py_RETURN_NONE;
}

PyObject* sRGBToLinear(PyObject* self, PyObject*)
{
    if (!heldImage(self) || !ImageEditor::sRGBToLinear(heldImage(self)))
        return PyUtils::raise(PyExc_Exception, "sRGB to Linear conversion failed. either this image is invalid or this "
                                               "format does not support this conversion.");
    Py_RETURN_NONE;
}

PyObject* flipVertical(PyObject* self, PyObject*)
{
    if (!heldImage(self) || !ImageEditor::flipVertical(heldImage(self)))
        return PyUtils::raise(PyExc_Exception, "image could not be flipped. this pixel format may not be supported.");
    Py_RETURN_NONE;
}

PyObject* writeOut(PyObject* self, PyObject* args)
{
    PyObject* argument = nullptr;
    if (!PyArg_ParseTuple(args, "O", &argument))
        return nullptr;
    if (!PyUnicode_Check(argument))
        return PyUtils::raise(PyExc_Exception, "invalid argument - specified path must be a string");
    // Null means the string could not be encoded as UTF-8. Python has set the exception by then,
    // so it is passed on unchanged.
    const char* path = PyUnicode_AsUTF8(argument);
    if (!path)
        return nullptr;
    if (!*path)
        return PyUtils::raise(PyExc_FileNotFoundError, "invalid path");
    if (!heldImage(self))
        return PyUtils::raise(PyExc_Exception, "image is invalid");
    if (!ImageLoader::writeFile(heldImage(self), PyUtils::scriptPath(path).c_str()))
        return PyUtils::raise(PyExc_Exception, "image file could not be written");
    Py_RETURN_NONE;
}

// The copy is wrapped as a plain qorv.Image even when self is an instance of a subclass. An empty
// wrapper gives None.
PyObject* duplicateImage(PyObject* self, PyObject*)
{
    SmartReference<Image> copy(heldImage(self) ? heldImage(self)->duplicate() : nullptr);
    if (!copy)
        Py_RETURN_NONE;
    return wrapImage(&PyImageType, copy);
}

PyObject* createTexture(PyObject* self, PyObject* args) { return createTextureFromImage(heldImage(self), args); }

PyMethodDef sMethods[] = {
    {"getPixelFormat", &getPixelFormat, METH_NOARGS, "getPixelFormat() -> str\n\nThe pixel format's name, e.g. \"PIXEL_FORMAT_BGRA8\"."},
    {"convertPixelFormat", &convertPixelFormat, METH_VARARGS, "convertPixelFormat(format: str)\n\nConverts to a format given by name or by code 0 to 25."},
    {"compressBCn", &compressBCn, METH_VARARGS, "compressBCn(mode: int)\n\nBlock-compresses the image: 4 BC4, 5 BC5, 6 BC6H, 7 BC7."},
    {"generateMipmaps", &generateMipmaps, METH_VARARGS, "generateMipmaps(sRGB: bool = False)\n\nFills the mip chain."},
    {"linearTosRGB", &linearTosRGB, METH_NOARGS, "linearTosRGB()\n\nColour channels from linear to sRGB encoding."},
    {"sRGBToLinear", &sRGBToLinear, METH_NOARGS, "sRGBToLinear()\n\nColour channels from sRGB to linear encoding."},
    {"flipVertical", &flipVertical, METH_NOARGS, "flipVertical()\n\nTurns the image upside down."},
    {"writeOut", &writeOut, METH_VARARGS, "writeOut(path: str)\n\nWrites the image; the file's extension picks the format."},
    {"createTexture", &createTexture, METH_VARARGS, "createTexture(sRGB: bool = True)\n\nA new qorv.Texture made from the image, or None when the upload fails."},
    {"duplicate", &duplicateImage, METH_NOARGS, "duplicate()\n\nA deep copy of the image, or None."},
    {nullptr, nullptr, 0, nullptr},
};

// tp_basicsize, tp_alloc and tp_dealloc must all refer to the same struct, since instances carry a
// SmartReference beyond the plain Python header. Py_TPFLAGS_BASETYPE lets scripts derive from the
// class, which is why newImage respects the type it is given.
PyTypeObject makeImageType()
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = "qorv.Image";
    type.tp_basicsize = sizeof(PyImageObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = "A CPU-side image. Used for image loading and saving, and pixel manipulations. See qorv.Texture for "
                  "material and rendering uses.";
    type.tp_alloc = &PyUtils::objectAlloc<PyImageObject>;
    type.tp_dealloc = &PyUtils::objectDealloc<PyImageObject>;
    type.tp_repr = &PyUtils::repr;
    type.tp_methods = sMethods;
    type.tp_new = &newImage;
    return type;
}

}  // namespace

PyTypeObject PyImageType = makeImageType();

// The wrapper takes its own reference and shares the image, so the caller may release its own
// afterwards.
PyObject* PyUtils::toPyObject(Image* image)
{
    if (!image)
        Py_RETURN_NONE;
    return wrapImage(&PyImageType, SmartReference<Image>(image));
}

bool PyUtils::fromPyObject(PyObject* object, Image** out)
{
    // A null object is how Python asks a setter to delete the attribute, hence the two messages.
    // Subclasses of qorv.Image pass the check. The pointer written to out is borrowed, may be null
    // and is good only while the wrapper keeps that image.
    if (!object || !PyObject_TypeCheck(object, &PyImageType)) {
        PyErr_SetString(PyExc_TypeError, object ? "The attribute value must be an Image" : "Cannot delete the attribute");
        return false;
    }
    *out = heldImage(object);
    return true;
}

PyObject* compareImages(PyObject*, PyObject* args)
{
    PyObject* left = nullptr;
    PyObject* right = nullptr;
    const char* metric = nullptr;
    if (!PyArg_ParseTuple(args, "OOs", &left, &right, &metric))
        return nullptr;
    Image* a = nullptr;
    Image* b = nullptr;
    if (!PyUtils::fromPyObject(left, &a) || !PyUtils::fromPyObject(right, &b))
        return nullptr;
    // Only the exact text "mse" selects the squared error. Any other word, "MSE" included, falls
    // back to the absolute error without an exception.
    const int32_t kind = std::strcmp(metric, "mse") == 0 ? COMPARISON_MSE : COMPARISON_MAE;
    return PyFloat_FromDouble(computeComparisonMetric(a, b, kind));
}

PyObject* generateDifferenceImage(PyObject*, PyObject* args)
{
    PyObject* left = nullptr;
    PyObject* right = nullptr;
    float fuzziness = 0.0f;
    if (!PyArg_ParseTuple(args, "OOf", &left, &right, &fuzziness))
        return nullptr;
    Image* a = nullptr;
    Image* b = nullptr;
    if (!PyUtils::fromPyObject(left, &a) || !PyUtils::fromPyObject(right, &b))
        return nullptr;
    // The local reference keeps the new image alive until toPyObject has wrapped it with a
    // reference of its own. A null result becomes None.
    SmartReference<Image> difference = ::qorv::generateDifferenceImage(a, b, fuzziness);
    return PyUtils::toPyObject(difference.get());
}

}  // namespace qorv
