/*
 * Checks the stored form of the options by writing blocks to memory and reading them into a
 * default object. Complete, absent and partial blocks go through the same helper, so a field that
 * was not stored shows up as its default.
 */
#include "texproject/SyncPointOptions.h"

#include "core/MemoryStream.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qorv {
namespace {

// Exact float comparison, since the values should come back unchanged. A new option has to be
// added here too, or the tests cannot notice its loss.
bool operator==(const SyncPointOptions& a, const SyncPointOptions& b)
{
    return a.curvatureContrast == b.curvatureContrast && a.curvatureScale == b.curvatureScale &&
           a.heightContrast == b.heightContrast && a.heightScale == b.heightScale &&
           a.occlusionContrast == b.occlusionContrast && a.occlusionScale == b.occlusionScale &&
           a.occlusionQuality == b.occlusionQuality;
}

SyncPointOptions readFrom(const std::function<void(Serializer&)>& writer)
{
    MemoryWriteStream out(256, 256);
    Serializer ws(&out);
    writer(ws);
    MemoryReadStream in(out.data, out.length());
    Serializer rs(&in);
    SyncPointOptions options;
    options.read(rs);
    return options;
}

TEST(SyncPointOptions, StoredFormAndOlderFiles)
{
    // Each value differs from its default and the floats differ from one another, so a dropped or
    // swapped field is caught.
    SyncPointOptions changed;
    changed.curvatureContrast = 2;
    changed.curvatureScale = 3;
    changed.heightContrast = 4;
    changed.heightScale = 5;
    changed.occlusionContrast = 6;
    changed.occlusionScale = 7;
    changed.occlusionQuality = 2;
    EXPECT_TRUE(readFrom([&](Serializer& s) { changed.write(s); }) == changed);

    // Written before the block existed: the defaults.
    const SyncPointOptions none = readFrom([](Serializer& s) {
        WriteBlock other("LProjMtl", s);
        other.write("count", uint32_t(0));
        other.commit();
    });
    EXPECT_TRUE(none == SyncPointOptions());
    EXPECT_FLOAT_EQ(none.occlusionScale, 0.25f);
    EXPECT_EQ(none.occlusionQuality, 1u);

    SyncPointOptions qualityOnly;
    // Differs from the default of 1, which shows that the lone field was read.
    qualityOnly.occlusionQuality = 0;
    EXPECT_TRUE(readFrom([](Serializer& s) {
                    WriteBlock block("SyncOpt", s);
                    block.write("amocQl", uint32_t(0));
                    block.commit();
                }) == qualityOnly);
}

}  // namespace
}  // namespace qorv
