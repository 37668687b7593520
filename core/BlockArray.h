#pragma once
// Array of fixed-size blocks whose elements never move.
//
// Element i lives in block i / N at slot i % N. Growing adds blocks and copies
// only the block table, so element addresses stay valid. Blocks are raw C-heap
// storage, hence plain element types only. Not thread-safe.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace qorv {

template <class T, uint64_t N>
class BlockArray {
    static_assert(N > 0, "BlockArray needs a block length");
    static_assert(std::is_trivially_copyable_v<T>, "BlockArray blocks are raw storage");
    static_assert(alignof(T) <= alignof(std::max_align_t), "BlockArray blocks come from malloc");

public:
    static constexpr uint64_t kBlockLength = N;

    uint64_t size = 0;       // elements stored
    uint64_t blockCount = 0; // blocks allocated
    T** blocks = nullptr;    // table of blockCount block pointers

    BlockArray() = default;
    BlockArray(const BlockArray&) = delete;
    BlockArray& operator=(const BlockArray&) = delete;
    BlockArray(BlockArray&& other) noexcept : size(other.size), blockCount(other.blockCount), blocks(other.blocks)
    {
        other.size = 0;
        other.blockCount = 0;
        other.blocks = nullptr;
    }
    BlockArray& operator=(BlockArray&& other) noexcept
    {
        if (this != &other) {
            clear();
            size = other.size;
            blockCount = other.blockCount;
            blocks = other.blocks;
            other.size = 0;
            other.blockCount = 0;
            other.blocks = nullptr;
        }
        return *this;
    }
    ~BlockArray() { clear(); }

    // Ensures blocks for n elements: the table grows to exactly ceil(n / N)
    // entries and each missing block is allocated. Never shrinks.
    void reserve(uint64_t n)
    {
        const uint64_t needed = n / N + (n % N != 0 ? 1 : 0);
        if (blockCount >= needed)
            return;
        T** table = static_cast<T**>(std::malloc(needed * sizeof(T*)));
        if (blockCount > 0)
            std::memcpy(table, blocks, blockCount * sizeof(T*));
        std::free(blocks);
        blocks = table;
        for (uint64_t b = blockCount; b < needed; ++b)
            blocks[b] = static_cast<T*>(std::malloc(N * sizeof(T)));
        blockCount = needed;
    }

    // Appends one element; blocks are added only when an element needs one.
    void push_back(const T& value)
    {
        reserve(size + 1);
        blocks[size / N][size % N] = value;
        ++size;
    }

    T& operator[](uint64_t index) { return blocks[index / N][index % N]; }
    const T& operator[](uint64_t index) const { return blocks[index / N][index % N]; }

    // Writes the `size` elements in order into dest, which has room for them.
    void copyTo(T* dest) const
    {
        const uint64_t fullBlocks = size / N;
        const uint64_t remainder = size % N;
        for (uint64_t b = 0; b < fullBlocks; ++b, dest += N)
            std::memcpy(static_cast<void*>(dest), blocks[b], N * sizeof(T));
        if (remainder > 0)
            std::memcpy(static_cast<void*>(dest), blocks[fullBlocks], remainder * sizeof(T));
    }

    // Frees every block and the table.
    void clear()
    {
        for (uint64_t b = 0; b < blockCount; ++b)
            std::free(blocks[b]);
        std::free(blocks);
        blocks = nullptr;
        blockCount = 0;
        size = 0;
    }
};

} // namespace qorv
