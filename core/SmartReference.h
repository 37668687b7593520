#pragma once
// Intrusive reference counting.
//
// Every shared object of the program derives from SmartReferenceObject and is
// owned through SmartReference handles. The count is a plain int32_t changed
// without atomics: the acquires and releases of one object must never run on
// two threads at once.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qorv {

class SmartReferenceObject {
public:
    SmartReferenceObject() = default;
    // A copy is a new object: nobody holds it yet.
    SmartReferenceObject(const SmartReferenceObject&) {}
    SmartReferenceObject& operator=(const SmartReferenceObject&) { return *this; }
    virtual ~SmartReferenceObject() = default;

    void acquireRef() { ++refCount; }
    // Deletes the object when the last holder lets go. A count that was never
    // taken (0) also deletes, so a freshly made object handed to a single
    // release does not leak.
    void releaseRef()
    {
        const int32_t previous = refCount;
        refCount = previous - 1;
        if (previous <= 1)
            delete this;
    }

    // Number of SmartReference handles holding the object.
    int32_t refCount = 0;
};

// Owning handle. T derives from SmartReferenceObject (T may be const).
template <class T>
class SmartReference {
public:
    SmartReference() = default;
    SmartReference(std::nullptr_t) {}
    SmartReference(T* object) : mObject(object) { acquire(mObject); }
    SmartReference(const SmartReference& other) : mObject(other.mObject) { acquire(mObject); }
    SmartReference(SmartReference&& other) noexcept : mObject(other.mObject) { other.mObject = nullptr; }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    SmartReference(const SmartReference<U>& other) : mObject(other.get())
    {
        acquire(mObject);
    }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    SmartReference(SmartReference<U>&& other) noexcept : mObject(other.mObject)
    {
        other.mObject = nullptr;
    }
    ~SmartReference()
    {
        T* held = mObject;
        mObject = nullptr;
        release(held);
    }

    // Holds `object` instead of the current one. Holding the same pointer again
    // changes no count. The new object is acquired before the old one is
    // released, so assigning an object that only the old one keeps alive
    // (ref.assign(ref->child)) is safe.
    void assign(T* object)
    {
        if (object == mObject)
            return;
        acquire(object);
        T* old = mObject;
        mObject = object;
        release(old);
    }

    SmartReference& operator=(const SmartReference& other)
    {
        assign(other.mObject);
        return *this;
    }
    // Takes over the source's pointer and leaves the source null. The source is
    // detached before the old object is released, so moving from a handle that
    // lives inside the old object is safe.
    SmartReference& operator=(SmartReference&& other) noexcept
    {
        if (this == &other)
            return *this;
        T* taken = other.mObject;
        other.mObject = nullptr;
        T* old = mObject;
        mObject = taken;
        release(old);
        return *this;
    }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    SmartReference& operator=(const SmartReference<U>& other)
    {
        assign(other.get());
        return *this;
    }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    SmartReference& operator=(SmartReference<U>&& other) noexcept
    {
        T* taken = other.mObject;
        other.mObject = nullptr;
        T* old = mObject;
        mObject = taken;
        release(old);
        return *this;
    }
    SmartReference& operator=(T* object)
    {
        assign(object);
        return *this;
    }
    SmartReference& operator=(std::nullptr_t)
    {
        assign(nullptr);
        return *this;
    }

    T* get() const { return mObject; }
    T* operator->() const { return mObject; }
    T& operator*() const { return *mObject; }
    operator T*() const { return mObject; }

private:
    template <class U>
    friend class SmartReference;

    static void acquire(T* object)
    {
        if (object)
            base(object)->acquireRef();
    }
    static void release(T* object)
    {
        if (object)
            base(object)->releaseRef();
    }
    static SmartReferenceObject* base(T* object)
    {
        return const_cast<SmartReferenceObject*>(static_cast<const SmartReferenceObject*>(object));
    }

    T* mObject = nullptr;
};

} // namespace qorv
