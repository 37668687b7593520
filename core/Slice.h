#pragma once
// Non-owning view of contiguous elements: a pointer and an element count.
// Passed by value to functions that take a range; the viewed storage must
// outlive the use.

#include <cstdint>
#include <type_traits>

#include "core/Array.h"

namespace qorv {

template <class T>
class Slice {
    // Only qualification conversions: viewing derived elements as a base
    // would step through memory with the wrong size.
    template <class U>
    static constexpr bool kViewable = std::is_convertible_v<U (*)[], T (*)[]>;

public:
    T* data = nullptr;
    uint64_t count = 0;

    Slice() = default;
    Slice(T* first, uint64_t n) : data(first), count(n) {}
    template <class U, size_t N>
        requires kViewable<U>
    Slice(U (&elements)[N]) : data(elements), count(N)
    {
    }
    template <class U>
        requires kViewable<U>
    Slice(const Slice<U>& other) : data(other.data), count(other.count)
    {
    }
    template <class U>
        requires kViewable<U>
    Slice(Array<U>& array) : data(array.data), count(array.count)
    {
    }
    template <class U>
        requires kViewable<const U>
    Slice(const Array<U>& array) : data(array.data), count(array.count)
    {
    }
    // Any contiguous standard container (std::vector, std::array, std::span, std::string).
    template <class Container>
        requires requires(Container& c) {
            { c.data() };
            { c.size() };
        } && kViewable<std::remove_pointer_t<decltype(std::declval<Container&>().data())>>
    Slice(Container& container) : data(container.data()), count(container.size())
    {
    }

    T& operator[](uint64_t index) const { return data[index]; }
    T* begin() const { return data; }
    T* end() const { return data + count; }
    uint64_t size() const { return count; }
    bool empty() const { return count == 0; }
};

} // namespace qorv
