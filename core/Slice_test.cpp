/*
 * Checks that slices made from an Array, a vector, a plain array or a pointer and count see the
 * right elements, and that writes reach the original.
 */
#include "core/Slice.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

int sum(Slice<const int> values)
{
    int total = 0;
    for (int v : values)
        total += v;
    return total;
}

TEST(Slice, ViewsTheStorageOfTheContainersItIsMadeFrom)
{
    Array<int> array = {1, 2, 3};
    std::vector<int> vector = {10, 20};
    int plain[] = {100, 200, 300, 400};

    EXPECT_EQ(sum(array), 6);
    EXPECT_EQ(sum(vector), 30);
    EXPECT_EQ(sum(plain), 1000);
    EXPECT_EQ(sum(Slice<const int>(plain + 1, 2)), 500);
    EXPECT_EQ(sum(Slice<const int>()), 0);

    // No elements are copied: the slice writes into the array's own storage.
    Slice<int> writable = array;
    writable[1] = 40;
    EXPECT_EQ(array[1], 40);
    Slice<const int> readOnly = writable;
    EXPECT_EQ(readOnly.data, array.data);
    EXPECT_EQ(readOnly.count, 3u);
}

} // namespace
} // namespace qorv
