#pragma once
// Buffer of N elements held inline, moving to the heap only for larger sizes.
// Keeps short text and small header lists on the stack or inside their owner.

#include <cstddef>
#include <cstdint>

namespace qorv {

template <size_t N, class T>
class AutoBuffer {
    static_assert(N > 0, "AutoBuffer needs inline storage");

public:
    static constexpr size_t kInlineLength = N;

    // Starts on the inline storage with all N elements usable.
    AutoBuffer() : data(mInline), size(static_cast<uint32_t>(N)) {}
    explicit AutoBuffer(uint32_t n) : AutoBuffer() { resize(n, false); }
    // `data` may point into the object itself: copying would alias it.
    AutoBuffer(const AutoBuffer&) = delete;
    AutoBuffer& operator=(const AutoBuffer&) = delete;
    virtual ~AutoBuffer()
    {
        if (data != mInline)
            delete[] data;
    }

    // Makes the buffer hold n elements; with `keep` the leading elements
    // survive (as many as fit). n <= N returns to the inline storage; a larger
    // n always allocates a fresh heap array, even when already on the heap.
    // Always returns true.
    bool resize(uint32_t n, bool keep)
    {
        if (n <= N) {
            if (data != mInline) {
                if (n > 0 && keep) {
                    for (uint32_t i = 0; i < n; ++i)
                        mInline[i] = data[i];
                }
                delete[] data;
                data = mInline;
            }
            size = n;
            return true;
        }
        T* fresh = new T[n];
        if (keep) {
            const uint32_t kept = size < n ? size : n;
            for (uint32_t i = 0; i < kept; ++i)
                fresh[i] = data[i];
        }
        if (data != mInline)
            delete[] data;
        data = fresh;
        size = n;
        return true;
    }

    bool usesInlineStorage() const { return data == mInline; }
    T& operator[](uint32_t index) { return data[index]; }
    const T& operator[](uint32_t index) const { return data[index]; }
    T* begin() { return data; }
    T* end() { return data + size; }

    T* data;       // the inline storage or a heap array
    uint32_t size; // elements the buffer currently holds

private:
    T mInline[N];
};

} // namespace qorv
