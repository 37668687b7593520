/*
 * Stores Python callables for a plug-in's events and exposes them as attributes of one object. An
 * attribute write goes through setSlot to PyCallback::setCallable, which checks the value and
 * takes a reference; a read returns a new reference, and execute runs the callable through the
 * instance its PyCallback is bound to. The getter and setter are templates on the slot number, so
 * each attribute is tied to one entry of the slots array.
 */
#include "python/PyCallbacks.h"

#include "python/PythonInstance.h"

#include <cstddef>

namespace qorv {

PyCallback::PyCallback() : instance(PythonInstance::getActive()) {}

PyCallback::~PyCallback() { Py_CLEAR(callable); }

bool PyCallback::setCallable(PyObject* object)
{
    if (object == Py_None) {
        Py_CLEAR(callable);
        return true;
    }
    // Python passes null when a script deletes the attribute, so del raises the same TypeError as
    // a value that can't be called; only None clears.
    if (!object || !PyCallable_Check(object)) {
        PyErr_SetString(PyExc_TypeError, "Callback function must be a Callable Object");
        return false;
    }
    Py_INCREF(object);
    // Stores the new pointer before releasing the old one, because that release can run Python
    // code that looks at this slot.
    Py_XSETREF(callable, object);
    return true;
}

PyObject* PyCallback::getCallablePyObject() const
{
    if (!callable)
        Py_RETURN_NONE;
    Py_INCREF(callable);
    return callable;
}

void PyCallback::execute()
{
    // Does nothing for an empty slot or when no instance was bound.
    if (callable && instance)
        instance->runCallable(callable);
}

namespace {

template <int32_t Slot>
PyObject* getSlot(PyObject* self, void*)
{
    return reinterpret_cast<PyCallbacksObject*>(self)->slots[Slot].getCallablePyObject();
}

template <int32_t Slot>
int setSlot(PyObject* self, PyObject* value, void*)
{
    return reinterpret_cast<PyCallbacksObject*>(self)->slots[Slot].setCallable(value) ? 0 : -1;
}

#define QORV_CALLBACK(name, slot)                                                                                \
    {                                                                                                             \
        #name, &getSlot<PyCallbacksObject::slot>, &setSlot<PyCallbacksObject::slot>,                              \
            #name ": Callable[[], None]\n\nCalled without arguments; None clears it.", nullptr                    \
    }

PyGetSetDef sCallbacksGetSet[] = {
    QORV_CALLBACK(onSceneLoaded, OnSceneLoaded),
    QORV_CALLBACK(onSceneChanged, OnSceneChanged),
    QORV_CALLBACK(onShutdownPlugin, OnShutdownPlugin),
    QORV_CALLBACK(onRegainFocus, OnRegainFocus),
    QORV_CALLBACK(onPeriodicUpdate, OnPeriodicUpdate),
    QORV_CALLBACK(onFrameUpdate, OnFrameUpdate),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef QORV_CALLBACK

PyTypeObject makeCallbacksType()
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = "qorv.Callbacks";
    type.tp_basicsize = sizeof(PyCallbacksObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_IS_ABSTRACT;
    type.tp_doc = "Callbacks\n\nThe event callables of this plug-in, reached as qorv.callbacks.";
    type.tp_alloc = &PyUtils::objectAlloc<PyCallbacksObject>;
    type.tp_dealloc = &PyUtils::objectDealloc<PyCallbacksObject>;
    type.tp_repr = &PyUtils::repr;
    type.tp_getset = sCallbacksGetSet;
    return type;
}

}  // namespace

PyTypeObject PyCallbacksType = makeCallbacksType();

}  // namespace qorv
