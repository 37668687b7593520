#pragma once

// A stored Python callable (PyCallback) and the object behind qorv.callbacks, which
// holds the six event callables of one interpreter instance. Include only from
// python/*.cpp.

#include "python/PyUtils.h"

namespace qorv {

class PythonInstance;

class PyCallback {
public:
    // Bound to the instance active now.
    PyCallback();
    explicit PyCallback(PythonInstance* instance) : instance(instance) {}
    virtual ~PyCallback();
    PyCallback(const PyCallback&) = delete;
    PyCallback& operator=(const PyCallback&) = delete;

    // None clears; a callable replaces the held one; anything else raises TypeError
    // "Callback function must be a Callable Object" and keeps the old one.
    bool setCallable(PyObject* object);
    // New reference: the callable, or None.
    PyObject* getCallablePyObject() const;
    // Drops the callable (the interpreter lock is held).
    void clear() { Py_CLEAR(callable); }
    // Runs the callable in its own instance.
    virtual void execute();

    PythonInstance* instance = nullptr;
    PyObject* callable = nullptr;
};

struct PyCallbacksObject {
    enum Slot : int32_t {
        OnSceneLoaded = 0,
        OnSceneChanged,
        OnShutdownPlugin,
        OnRegainFocus,
        OnPeriodicUpdate,
        OnFrameUpdate,
        SlotCount
    };

    PyObject_HEAD
    PyCallback slots[SlotCount];

    bool anySet() const
    {
        for (const PyCallback& slot : slots)
            if (slot.callable)
                return true;
        return false;
    }
    void clearAll()
    {
        for (PyCallback& slot : slots)
            slot.clear();
    }
};

}  // namespace qorv
