// Option hashes, the memory report and the memory print-out.
#include "texproject/LayerProject.h"

#include "geometry/ProjectVRAMDetails.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

TEST(OptionsHash, WhatEachChannelDependsOn)
{
    // Expected values from texproject/tools/hash_oracle.py.
    LayerProject::ProjectOptions o;
    // A fixed start value, so that the "thands" case below, which sets 1, is a real change.
    o.thands = 0;
    EXPECT_EQ(o.getHash(0), 0x0b03f23e3bb62568ull);
    EXPECT_EQ(o.getHash(2), 0xd49b2b47e6bf747aull);
    EXPECT_EQ(o.getHash(24), 0x8eb3712e6522646dull);
    // Both numbers lie past the last channel and so ask for the hash over all formats.
    EXPECT_EQ(o.getHash(30), o.getHash(24));

    // `mask` says whether the change must show in the hash of channel 0, `paint` whether it must
    // show in that of channel 2. The roughness format expects neither, because a single channel
    // mixes in its own format alone, and 5 is not 0 or 2.
    struct Case {
        const char* name;
        void (*change)(LayerProject::ProjectOptions&);
        bool mask, paint;
    } cases[] = {
        {"uvpad", [](LayerProject::ProjectOptions& x) { x.uvpad = 8; }, false, true},
        {"methc", [](LayerProject::ProjectOptions& x) { x.methc = 0.5f; }, false, true},
        {"thicc", [](LayerProject::ProjectOptions& x) { x.thicc = false; }, false, true},
        {"thands", [](LayerProject::ProjectOptions& x) { x.thands = 1; }, false, true},
        {"width", [](LayerProject::ProjectOptions& x) { x.width = 2048; }, true, true},
        {"usampL", [](LayerProject::ProjectOptions& x) { x.usampL = 4; }, true, true},
        {"a tile", [](LayerProject::ProjectOptions& x) { x.tiles.push_back(PaintingTileDesc()); }, true, true},
        {"Roughness format", [](LayerProject::ProjectOptions& x) { x.finalFormats[5] = 7; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that the changes do not add up and hide one another.
        LayerProject::ProjectOptions changed = o;
        c.change(changed);
        EXPECT_EQ(changed.getHash(0) != o.getHash(0), c.mask);
        EXPECT_EQ(changed.getHash(2) != o.getHash(2), c.paint);
        // Every channel's format reaches the all-channel hash.
        EXPECT_NE(changed.getHash(24), o.getHash(24));
    }
    LayerProject::ProjectOptions padded = o;
    padded.uvpad = 8;
    // A literal value also pins the order in which the options are mixed; comparing two computed
    // hashes would miss a reordering.
    EXPECT_EQ(padded.getHash(2), 0x4b554b0b4d812812ull);
    LayerProject project;
    project.options = padded;
    EXPECT_EQ(project.getOptionsHash(2), padded.getHash(2));
}

TEST(ProjectVRAMDetails, ReportText)
{
    ProjectVRAMDetails details;
    // Nothing to count without a texture on the device.
    EXPECT_FALSE(details.countTexture(nullptr, 2, false));
    rux::Texture none;
    // A texture object that was default-constructed counts as little as a null pointer.
    EXPECT_FALSE(details.countTexture(&none, 2, true));

    std::istringstream empty(details.toString());
    std::vector<std::string> lines;
    for (std::string line; std::getline(empty, line);)
        lines.push_back(line);
    // Sixteen categories, 0 to 15, followed by the total and the maximum.
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "Texture Refs:       \t\t0.0     \tMB");
    EXPECT_EQ(lines[15], "Other:              \t\t0.0     \tMB");
    EXPECT_EQ(lines[16], "Total: \t\t\t\t\t0.0\t MB");
    EXPECT_EQ(lines[17], "Max: \t\t\t\t\t0.0\t MB");

    // 3 MB and 512 KB make 3.5 MB. Only this category and maxBytes are written, so the total of
    // 3.5 expected below has to be summed from the categories.
    details.categoryBytes[9] = 3 * 1048576 + 512 * 1024;
    details.maxBytes = 8 * 1048576;
    const std::string text = details.toString();
    EXPECT_NE(text.find("Layer Cache:        \t\t3.5     \tMB\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Total: \t\t\t\t\t3.5\t MB\n"), std::string::npos);
    EXPECT_NE(text.find("Max: \t\t\t\t\t8.0\t MB\n"), std::string::npos);
    EXPECT_STREQ(ProjectVRAMDetails::getUsageName(12), "G-Buffers");
    // 16 is the first number past the last category.
    EXPECT_STREQ(ProjectVRAMDetails::getUsageName(16), "Unknown");
}

// The remembered figures live as long as the process, so the blanks expected in the first text
// need that no earlier test has called formatVRAMRows.
TEST(PrintVRAM, ChangesSinceThePreviousPrintOut)
{
    constexpr uint64_t MB = 1048576;
    // Images are the textures less the targets: 4 - 1 = 3 of them, and 8 MB 4 KB less 2 MB leaves
    // 6 MB 4 KB.
    const std::string first = LayerProject::formatVRAMRows(10, 5 * MB, 4, 8 * MB + 4096, 1, 2 * MB, 0, 0);
    EXPECT_EQ(first, "\n"
                     "rux::Buffer:    10       \t   5 MB                           \n"
                     "rux::Texture:    4       \t   8 MB    4 KB                   \n"
                     " - Images:       3       \t   6 MB    4 KB                   \n"
                     " - Targets:      1       \t   2 MB                           \n"
                     "Pool::Buffer:    0       \t   0 MB                           \n\n");
    // Buffers go from 10 to 12, hence +2. Textures lose 1 MB and 4 KB while the targets stay, so
    // the whole loss shows up in the images row too.
    const std::string second = LayerProject::formatVRAMRows(12, 5 * MB, 4, 7 * MB, 1, 2 * MB, 0, 0);
    EXPECT_EQ(second, "\n"
                      "rux::Buffer:    12 (  +2)\t   5 MB                           \n"
                      "rux::Texture:    4       \t   7 MB         (   -1 MB   -4 KB)\n"
                      " - Images:       3       \t   5 MB         (   -1 MB   -4 KB)\n"
                      " - Targets:      1       \t   2 MB                           \n"
                      "Pool::Buffer:    0       \t   0 MB                           \n\n");
    // Unchanged figures: blanks again.
    const std::string third = LayerProject::formatVRAMRows(12, 5 * MB, 4, 7 * MB, 1, 2 * MB, 0, 0);
    // Compared with the second print-out, not the first; against the first the differences would
    // appear again.
    EXPECT_EQ(third.find('('), std::string::npos) << third;
}

}  // namespace
}  // namespace qorv
