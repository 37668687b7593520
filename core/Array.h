#pragma once
// Growable contiguous array.
//
// Layout: data, count, capacity (24 bytes). An empty array has no storage.
// Growth from empty by single appends gives capacities 1, 2, 3, 4, 6, 9, 13,
// 19, 28, ... (the larger of what is needed and capacity * 1.5, no minimum).
// Trivially copyable elements grow with realloc; other elements are relocated
// (move-construct into the new slot, destroy the old one) into a fresh block.
// Not thread-safe.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

namespace qorv {

// The only source of array storage: the C heap. Running out throws
// std::bad_alloc (a failed realloc keeps the old block, so the array stays
// whole) rather than handing back a null block to be written through.
class ArrayBase {
public:
    static void* alloc(size_t bytes)
    {
        void* p = std::malloc(bytes);
        if (!p && bytes != 0)
            throw std::bad_alloc();
        return p;
    }
    static void* realloc(void* pointer, size_t bytes)
    {
        void* p = std::realloc(pointer, bytes);
        if (!p && bytes != 0)
            throw std::bad_alloc();
        return p;
    }
    static void dealloc(void* pointer) { std::free(pointer); }
};

// Element types may still be incomplete where an Array of them is declared
// (a node holding an Array of nodes), so nothing about T is asked until a
// member is used.
template <class T>
class Array : public ArrayBase {
    template <class U>
    static constexpr bool kTriviallyCopyable = std::is_trivially_copyable_v<U>;

public:
    T* data = nullptr;
    uint64_t count = 0;
    uint64_t capacity = 0;

    Array() = default;
    Array(const Array& other) { *this = other; }
    Array(Array&& other) noexcept : data(other.data), count(other.count), capacity(other.capacity)
    {
        other.data = nullptr;
        other.count = 0;
        other.capacity = 0;
    }
    Array(std::initializer_list<T> list) { assign(list.begin(), list.end()); }
    ~Array() { clear(); }

    // The destination ends with capacity == other.count. The copy is built
    // before the old elements are destroyed, so the source may live inside one
    // of them.
    Array& operator=(const Array& other)
    {
        if (this != &other)
            assign(other.data, other.data + other.count);
        return *this;
    }
    // Takes over the source's storage and leaves the source empty.
    Array& operator=(Array&& other) noexcept
    {
        if (this == &other)
            return *this;
        T* takenData = other.data;
        const uint64_t takenCount = other.count;
        const uint64_t takenCapacity = other.capacity;
        other.data = nullptr;
        other.count = 0;
        other.capacity = 0;
        T* oldData = data;
        const uint64_t oldCount = count;
        data = takenData;
        count = takenCount;
        capacity = takenCapacity;
        destruct(oldData, oldData + oldCount);
        dealloc(oldData);
        return *this;
    }

    // An empty array with room for n elements (no storage when n is 0).
    static Array withCapacity(uint64_t n)
    {
        Array result;
        if (n > 0) {
            result.data = allocate(n);
            result.capacity = n;
        }
        return result;
    }

    // --- Conveniences -------------------------------------------------------
    T& operator[](uint64_t index) { return data[index]; }
    const T& operator[](uint64_t index) const { return data[index]; }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }
    uint64_t size() const { return count; }
    bool empty() const { return count == 0; }
    // Grows the storage to exactly n slots when it holds fewer.
    void reserve(uint64_t n)
    {
        if (n > capacity)
            reserve_unchecked(n);
    }

    // --- Storage ------------------------------------------------------------

    // Makes room for n more elements. Returns null when the storage did not
    // change. Otherwise fresh storage is installed as `data` and the old block
    // is returned: the caller relocates the existing elements out of it and
    // frees it with dealloc. (Also null when the array had no storage.)
    T* embiggen(uint64_t n)
    {
        const uint64_t needed = count + n;
        if (capacity >= needed)
            return nullptr;
        const uint64_t newCapacity = grownCapacity(needed);
        T* old = data;
        data = allocate(newCapacity);
        capacity = newCapacity;
        return old;
    }

    // Makes room for one more element by reallocating in place.
    void embiggen_inplace()
        requires kTriviallyCopyable<T>
    {
        const uint64_t needed = count + 1;
        if (capacity >= needed)
            return;
        const uint64_t newCapacity = grownCapacity(needed);
        data = reallocate(data, newCapacity);
        capacity = newCapacity;
    }

    // Storage of exactly n slots. n must be >= count (not checked).
    void reserve_unchecked(uint64_t n)
    {
        T* fresh = n > 0 ? allocate(n) : nullptr;
        move(fresh, data, count);
        dealloc(data);
        data = fresh;
        capacity = n;
    }

    // Growing sets the capacity to exactly n when it is short and
    // value-initialises the new elements; shrinking destroys from the back and
    // keeps the storage.
    void resize(uint64_t n)
    {
        if (n > count) {
            if (capacity < n)
                reserve_unchecked(n);
            for (T *slot = data + count, *end = data + n; slot < end; ++slot)
                new (slot) T();
            count = n;
        } else {
            while (count > n) {
                --count;
                data[count].~T();
            }
        }
    }

    // Destroys every element (first to last) and frees the storage.
    void clear()
    {
        T* oldData = data;
        const uint64_t oldCount = count;
        data = nullptr;
        count = 0;
        capacity = 0;
        destruct(oldData, oldData + oldCount);
        dealloc(oldData);
    }

    // Destroys every element and keeps the storage.
    void clear_soft()
    {
        const uint64_t oldCount = count;
        count = 0;
        destruct(data, data + oldCount);
    }

    // --- Elements -----------------------------------------------------------

    // The new element is built before the old storage is released, so
    // appending an element of the same array is safe.
    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }

    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        if constexpr (kTriviallyCopyable<T>) {
            // realloc frees the old block at once: build the value aside first.
            alignas(T) unsigned char staged[sizeof(T)];
            new (staged) T(std::forward<Args>(args)...);
            embiggen_inplace();
            std::memcpy(static_cast<void*>(data + count), staged, sizeof(T));
        } else {
            T* old = embiggen(1);
            new (data + count) T(std::forward<Args>(args)...);
            if (old) {
                move(data, old, count);
                dealloc(old);
            }
        }
        ++count;
        return data[count - 1];
    }

    // Does nothing on an empty array.
    void pop_back()
    {
        if (count == 0)
            return;
        --count;
        data[count].~T();
    }

    // Inserts a value built from args before `position`. The value is built
    // before any storage changes. Returns the inserted element.
    template <class... Args>
    T* emplace(const T* position, Args&&... args)
    {
        const uint64_t index = static_cast<uint64_t>(position - data);
        T value(std::forward<Args>(args)...);
        T* old = embiggen(1);
        if (!old) {
            move_back(data + index, data + count, 1);
            new (data + index) T(std::move(value));
        } else {
            move(data, old, index);
            new (data + index) T(std::move(value));
            move(data + index + 1, old + index, count - index);
            dealloc(old);
        }
        ++count;
        return data + index;
    }

    // Inserts copies of [first, last) before `position`; the range may lie in
    // this array. Returns the first inserted element.
    T* insert(const T* position, const T* first, const T* last)
        requires kTriviallyCopyable<T>
    {
        const uint64_t index = static_cast<uint64_t>(position - data);
        const uint64_t n = static_cast<uint64_t>(last - first);
        if (n == 0)
            return data + index;
        T* old = embiggen(n);
        if (old) {
            // The old block is still allocated, so a range inside it stays readable.
            copyBytes(data, old, index);
            copyBytes(data + index, first, n);
            copyBytes(data + index + n, old + index, count - index);
            dealloc(old);
        } else {
            T* staged = nullptr;
            if (count > 0 && first < data + count && last > data) {
                // Shifting the tail would overwrite the range: copy it out first.
                staged = allocate(n);
                copyBytes(staged, first, n);
                first = staged;
            }
            if (count > index)
                std::memmove(static_cast<void*>(data + index + n), data + index, (count - index) * sizeof(T));
            copyBytes(data + index, first, n);
            dealloc(staged);
        }
        count += n;
        return data + index;
    }

    // Removes one element; the later ones keep their order. Returns `position`.
    T* erase(const T* position)
    {
        T* target = data + (position - data);
        target->~T();
        move_forward(target + 1, data + count, 1);
        --count;
        return target;
    }

    // Removes [first, last); nothing happens when first >= last. Returns first.
    T* erase(const T* first, const T* last)
    {
        T* begin = data + (first - data);
        if (first >= last)
            return begin;
        T* finish = data + (last - data);
        const uint64_t n = static_cast<uint64_t>(finish - begin);
        destruct(begin, finish);
        move_forward(finish, data + count, n);
        count -= n;
        return begin;
    }

    // Replaces the contents with copies of [first, last): an empty range frees
    // the storage, otherwise count == capacity == the range length. The range
    // may lie in this array.
    void assign(const T* first, const T* last)
    {
        const uint64_t n = static_cast<uint64_t>(last - first);
        if (n == 0) {
            clear();
            return;
        }
        T* fresh = allocate(n);
        copy(fresh, first, last);
        T* oldData = data;
        const uint64_t oldCount = count;
        data = fresh;
        count = n;
        capacity = n;
        destruct(oldData, oldData + oldCount);
        dealloc(oldData);
    }

    // --- Building blocks ----------------------------------------------------

    // Relocates n elements from src into the raw slots at dest.
    static void move(T* dest, T* src, uint64_t n)
    {
        if constexpr (kTriviallyCopyable<T>) {
            if (n > 0)
                std::memmove(static_cast<void*>(dest), src, n * sizeof(T));
        } else {
            for (uint64_t i = 0; i < n; ++i)
                relocate(dest + i, src + i);
        }
    }
    // Relocates each element of [first, last) k slots down, lowest first.
    static void move_forward(T* first, T* last, uint64_t k)
    {
        if constexpr (kTriviallyCopyable<T>) {
            if (last > first)
                std::memmove(static_cast<void*>(first - k), first, static_cast<size_t>(last - first) * sizeof(T));
        } else {
            for (T* p = first; p < last; ++p)
                relocate(p - k, p);
        }
    }
    // Relocates each element of [first, last) k slots up, highest first.
    static void move_back(T* first, T* last, uint64_t k)
    {
        if constexpr (kTriviallyCopyable<T>) {
            if (last > first)
                std::memmove(static_cast<void*>(first + k), first, static_cast<size_t>(last - first) * sizeof(T));
        } else {
            for (T* p = last; p > first;) {
                --p;
                relocate(p + k, p);
            }
        }
    }
    // Copy-constructs [first, last) into the raw slots at dest.
    static void copy(T* dest, const T* first, const T* last)
    {
        if constexpr (kTriviallyCopyable<T>) {
            copyBytes(dest, first, static_cast<uint64_t>(last - first));
        } else {
            for (; first < last; ++first, ++dest)
                new (dest) T(*first);
        }
    }
    // Destroys [first, last) from the first element on.
    static void destruct(T* first, T* last)
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (; first < last; ++first)
                first->~T();
        }
    }

private:
    uint64_t grownCapacity(uint64_t needed) const
    {
        const uint64_t grown = capacity + capacity / 2;
        return grown > needed ? grown : needed;
    }
    static T* allocate(uint64_t n)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t), "Array storage comes from malloc");
        return static_cast<T*>(alloc(n * sizeof(T)));
    }
    static T* reallocate(T* pointer, uint64_t n)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t), "Array storage comes from malloc");
        return static_cast<T*>(ArrayBase::realloc(pointer, n * sizeof(T)));
    }
    static void relocate(T* dest, T* src)
    {
        new (dest) T(std::move(*src));
        src->~T();
    }
    static void copyBytes(T* dest, const T* src, uint64_t n)
    {
        if (n > 0)
            std::memcpy(static_cast<void*>(dest), src, n * sizeof(T));
    }
};

} // namespace qorv
