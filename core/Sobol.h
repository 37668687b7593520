#pragma once

// The Sobol quasi-random sequence: points in [0, 1) per dimension, at most 512
// dimensions and 13 bits, produced in Gray-code order from one process-wide state.
// The sequence is meant for one thread: its tables and position are shared statics
// without a lock.

#include <cstdint>

namespace qorv {

inline constexpr int kSobolMaxDimensions = 512;
// Indices 0 .. kSobolPointCount - 1 give points; the next index would need a 14th bit.
inline constexpr uint32_t kSobolPointCount = 8191;

// Writes point *index of the sequence, one value per dimension, into out
// (dimensionCount floats) and increments *index. Consecutive indices cost one XOR per
// dimension; any other index is reached by replaying from a known point.
// Returns false, writing nothing and leaving *index unchanged, for a dimension count
// outside 1..512, null pointers, or an index of 8191 or more.
bool sobolFloat(int dimensionCount, uint32_t* index, float* out);

// 1-based position of the highest set bit of n; 0 for n <= 0.
int getHighBit1(int32_t n);

// 1-based position of the lowest clear bit of n (33 when all 32 bits are set).
int getLowBit0(uint32_t n);

}  // namespace qorv
