#pragma once
// A tile's block coverage map: the tile divided into X x Y blocks, one byte per block
// (block i covers column i mod X and row i div X; 1 covered, 0 not), with the summary
// the compositor and the sparse mesh read without scanning the bytes.
//
// Three states, told apart by `partial` and the bounds width:
// - full: not partial, bounds width not 0 (NaN counts as not 0); hash 1, coverage 1,
//   bounds (0, 0, 1, 1). The mask bytes of a full map are never read.
// - empty: not partial, bounds width 0; hash 0, coverage 0, bounds all 0.
// - partial: hash (FNV-1 of the mask bytes), coverage and bounds from calcBounds.
// Whoever writes mask bytes directly sets `partial` and calls calcBounds.

#include "core/Hash.h"

#include <cstdint>

namespace qorv {

// The block map seen without its grid size. No virtual destructor: maps are values,
// never deleted through this interface.
class AnySparseData {
public:
    virtual uint32_t getXCount() const = 0;
    virtual uint32_t getYCount() const = 0;
    virtual uint8_t* getMask() = 0;
    virtual const uint8_t* getMask() const = 0;
    // The indices of the covered blocks in increasing order (every index for a full map)
    // into `indices` (X x Y bytes at least) and their number into `count`.
    virtual void fillIndirectionMask(uint8_t* indices, int& count) const = 0;

protected:
    AnySparseData() = default;
    AnySparseData(const AnySparseData&) = default;
    AnySparseData& operator=(const AnySparseData&) = default;
    ~AnySparseData() = default;
};

template <uint32_t X, uint32_t Y>
class SparseData_t : public AnySparseData {
public:
    static constexpr uint32_t xCount = X;
    static constexpr uint32_t yCount = Y;
    static constexpr uint32_t kBlocks = X * Y;
    static_assert(kBlocks <= 256, "block indices are bytes");

    // The blank map: hash 0, not partial, coverage 1, key 0, bounds 0.
    SparseData_t() = default;
    // From n x m block values (at most X x Y; a null list gives the blank map): a value
    // not 0 covers its block. All 0 is empty; none 0 (or no values) is full.
    SparseData_t(const uint32_t* values, uint32_t n, uint16_t m)
    {
        if (!values)
            return;
        uint32_t total = n * uint32_t(m);
        if (total > kBlocks)
            total = kBlocks;
        uint32_t covered = 0;
        for (uint32_t i = 0; i < total; ++i) {
            mask[i] = values[i] != 0 ? 1 : 0;
            covered += mask[i];
        }
        if (covered != 0 && covered != total) {
            partial = true;
            calcBounds();
        } else if (covered == 0 && total != 0) {
            setEmpty();
        } else {
            setFull();
        }
    }

    uint32_t getXCount() const override { return X; }
    uint32_t getYCount() const override { return Y; }
    uint8_t* getMask() override { return mask; }
    const uint8_t* getMask() const override { return mask; }

    bool isFull() const { return !partial && !(bounds[2] == 0.0f); }
    bool isEmpty() const { return !partial && bounds[2] == 0.0f; }

    // The full state; `key` and the mask bytes stay.
    void setFull()
    {
        partial = false;
        hash = 1;
        coverage = 1.0f;
        bounds[0] = bounds[1] = 0.0f;
        bounds[2] = bounds[3] = 1.0f;
    }
    // The empty state; `key` and the mask bytes stay.
    void setEmpty()
    {
        partial = false;
        hash = 0;
        coverage = 0.0f;
        bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0.0f;
    }

    // Recomputes hash, coverage and bounds of a partial map from its bytes (a map that
    // turns out empty or full takes that state); does nothing unless partial.
    void calcBounds()
    {
        if (!partial)
            return;
        uint32_t minColumn = X, maxColumn = 0, minRow = Y, maxRow = 0, uncovered = 0;
        for (uint32_t row = 0; row < Y; ++row)
            for (uint32_t column = 0; column < X; ++column) {
                if (!mask[row * X + column]) {
                    ++uncovered;
                    continue;
                }
                minColumn = column < minColumn ? column : minColumn;
                maxColumn = column > maxColumn ? column : maxColumn;
                minRow = row < minRow ? row : minRow;
                maxRow = row > maxRow ? row : maxRow;
            }
        if (uncovered == kBlocks) {
            setEmpty();
            return;
        }
        if (uncovered == 0) {
            setFull();
            return;
        }
        bounds[0] = float(minColumn) / float(X);
        bounds[1] = float(minRow) / float(Y);
        bounds[2] = float(maxColumn - minColumn + 1) / float(X);
        bounds[3] = float(maxRow - minRow + 1) / float(Y);
        coverage = 1.0f - float(uncovered) / float(kBlocks);
        hash = Hash().bytes(mask, kBlocks).get();
    }

    // The blocks both maps cover; the key chains this map's key with the other's.
    SparseData_t operator&(const SparseData_t& other) const
    {
        SparseData_t result;
        if (isFull())
            result = other;
        else if (other.isFull())
            result = *this;
        else if (isEmpty())
            result = *this;
        else if (other.isEmpty())
            result = other;
        else {
            result = *this;
            for (uint32_t i = 0; i < kBlocks; ++i)
                result.mask[i] = (mask[i] & other.mask[i]) ? 1 : 0;
            result.partial = true;
            result.calcBounds();
        }
        result.key = Hash(key).mix(other.key).get();
        return result;
    }

    void fillIndirectionMask(uint8_t* indices, int& count) const override
    {
        count = 0;
        if (isFull()) {
            for (uint32_t i = 0; i < kBlocks; ++i)
                indices[count++] = uint8_t(i);
            return;
        }
        if (isEmpty())
            return;
        for (uint32_t i = 0; i < kBlocks; ++i)
            if (mask[i])
                indices[count++] = uint8_t(i);
    }

    uint64_t hash = 0;
    bool partial = false;
    float coverage = 1.0f;
    uint64_t key = 0;
    float bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // x, y, w, h in tile units
    uint8_t mask[kBlocks] = {};
};

} // namespace qorv
