#include "spline/GeodesicSpline.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Older files named one mesh for the whole spline in "GeoSpl"; it binds only the shapes
// stored without a mesh of their own.
TEST(GeodesicSplineFile, TheSplinesOldMeshBindsOnlyShapesWithoutOne)
{
    for (bool legacy : {false, true}) {
        GeodesicSpline source;
        source.addShape().meshID = 0;
        source.addShape().meshID = 7;
        MemoryWriteStream out(1024, 1024);
        Serializer writer(&out, Serializer::HintSceneFile);
        if (legacy) {
            source.SplineBase::write(writer);
            WriteBlock block("GeoSpl", writer);
            block.write("meshID", uint64_t(42));
            block.commit();
        } else {
            ASSERT_TRUE(source.write(writer));
        }
        // Whatever follows the spline is still there for the next reader.
        {
            WriteBlock after("Next", writer);
            after.write("value", 5);
            after.commit();
        }
        const std::vector<uint8_t> bytes(out.data, out.data + out.length());
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer reader(&in, Serializer::HintSceneFile);
        GeodesicSpline read;
        ASSERT_TRUE(read.read(reader));
        ASSERT_EQ(read.getShapeCount(), 2);
        EXPECT_EQ(read.getShape(0).meshID, legacy ? 42u : 0u);
        EXPECT_EQ(read.getShape(1).meshID, 7u);
        EXPECT_EQ(read.getSplineType(), SplineType::Geodesic);
        EXPECT_TRUE(reader.nextBlockIs("Next"));
    }
}

}  // namespace
}  // namespace qorv
