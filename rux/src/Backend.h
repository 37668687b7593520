#pragma once

// How a front-end object holds its backend half: an owning pointer to a type that stays
// incomplete in the front end's headers, so code above the device layer sees neither the
// backend nor the graphics API. The half is allocated when the object is constructed and
// lives as long as it; it is never null, so the front end reaches it with one indirection
// and no check. Moving an object moves the halves' contents (the backend's own move), as
// holding them by value did.
//
// The members are defined in BackendImpl.h, which only the device layer's own sources
// include; each source that holds a half instantiates Backend<ThatHalf> once there.

namespace rux {

template <class T>
class Backend {
public:
    Backend();
    ~Backend();
    Backend(Backend&& other) noexcept;
    Backend& operator=(Backend&& other) noexcept;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // Constness carries through, as it did for a half held by value.
    T& operator*() { return *mHalf; }
    const T& operator*() const { return *mHalf; }
    T* operator->() { return mHalf; }
    const T* operator->() const { return mHalf; }

private:
    T* mHalf;
};

} // namespace rux
