// Stored project options cut short or damaged: reading never crashes, never sizes
// anything from an unchecked value, and leaves options within their limits.
#include "texproject/LayerProject.h"

#include "core/MemoryStream.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace qorv {
namespace {

// Writes three records back to back: project options, sync point options, composite options.
// readAndCheck has to read them in this same order.
std::vector<uint8_t> storedOptions()
{
    LayerProject::ProjectOptions o;
    o.width = 2048;
    o.usampP = 2;
    o.tmode = LayerProject::kTileModeUDIM;
    // Four named tiles, (0, 1) to (3, 1), give the stored form a list and strings, so that cuts
    // and flips can land in counts and lengths as well as in plain numbers.
    for (int32_t i = 0; i < 4; ++i) {
        PaintingTileDesc d;
        d.tile = {i, 1};
        d.matname = "Material " + std::to_string(i);
        o.tiles.push_back(d);
    }
    MemoryWriteStream out(4096, 4096);
    Serializer s(&out);
    o.write(s);
    SyncPointOptions().write(s);
    LayerProject::CompositeOptions().write(s);
    const auto* p = static_cast<const uint8_t*>(out.data);
    return std::vector<uint8_t>(p, p + out.length());
}

// Reads all three records without stopping at a failure, so the later ones are also tried on a
// stream that has already run out or gone wrong. The limits are checked with EXPECT, which lets
// one call report each broken limit.
void readAndCheck(const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer s(&in);
    LayerProject::ProjectOptions o;
    o.read(s, "damaged");
    SyncPointOptions sync;
    sync.read(s);
    LayerProject::CompositeOptions compo;
    compo.read(s);
    EXPECT_GE(o.width, 1u);
    EXPECT_LE(o.width, LayerProject::kMaxSize);
    EXPECT_GE(o.height, 1u);
    EXPECT_LE(o.height, LayerProject::kMaxSize);
    EXPECT_GE(o.usampP, 1u);
    EXPECT_LE(o.usampP, LayerProject::kMaxUndersample);
    EXPECT_GE(o.usampL, 1u);
    EXPECT_LE(o.usampL, LayerProject::kMaxUndersample);
    EXPECT_LE(o.tiles.size(), size_t(LayerProject::kMaxTiles));
    for (const PaintingTileDesc& d : o.tiles) {
        EXPECT_GE(d.tile.u, 0);
        EXPECT_GE(d.tile.v, 0);
        EXPECT_LE(d.width, PaintingTileDesc::kMaxSize);
        EXPECT_LE(d.height, PaintingTileDesc::kMaxSize);
    }
    for (uint32_t f : o.finalFormats)
        EXPECT_LE(f, uint32_t(LayerProject::kGray16Linear));
    // What was read builds tiles without trouble.
    LayerProject project;
    project.options = o;
    project.buildPaintingTiles();
    EXPECT_LE(project.getPaintingTiles().size(), size_t(LayerProject::kMaxTiles));
}

TEST(ProjectOptionsHostile, CutAtEveryByte)
{
    const std::vector<uint8_t> whole = storedOptions();
    // The bound is inclusive: cut 0 reads an empty stream and the last pass reads the whole,
    // undamaged one.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        readAndCheck(std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(cut)));
        // The checks do not end the loop themselves, so it stops at the first bad cut and the
        // trace names that one alone.
        if (testing::Test::HasFailure())
            break;
    }
}

TEST(ProjectOptionsHostile, FlippedBytes)
{
    const std::vector<uint8_t> whole = storedOptions();
    // The seed is fixed and the standard defines this generator's sequence, so a failing i fails
    // again on the next run.
    std::mt19937 random(42);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> bytes = whole;
        // One to four flips per round: i = 0 makes one, i = 3 makes four. Two flips may hit the
        // same bit and cancel out.
        for (int k = 0; k < 1 + i % 4; ++k)
            bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
        SCOPED_TRACE(i);
        readAndCheck(bytes);
        if (testing::Test::HasFailure())
            break;
    }
}

}  // namespace
}  // namespace qorv
