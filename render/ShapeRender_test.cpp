/*
 * Draws a known square with ShapeRender on the GPU and checks the pixels read back, and also
 * checks the flags that MeshBuffer derives from a mesh's streams. The fixture's prepare() makes
 * the square and two renderables, one of them without a buffer. Its draw() fills new targets,
 * renders both renderables under a test camera and returns the first target. The second target
 * stays attached to mOutput, so a test can read it after draw() has returned.
 */
#include "render/ShapeRender.h"

#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "material/Material.h"
#include "render/PassTestSupport.h"
#include "render/SceneRenderTypes.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kShapeSize = 64;

struct AnyMaterial : SmartReferenceObject {};

// A 2 x 2 square at z = -5 facing the camera: two triangles and its four edges.
SmartReference<MeshBuffer> square(bool texCoords = false, bool colors = false)
{
    // The three counts match the loops below: six triangle indices, four vertices and eight edge
    // indices.
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{6, 4, 8});
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int v = 0; v < 4; ++v) {
        p[3 * v] = corners[v][0];
        p[3 * v + 1] = corners[v][1];
        p[3 * v + 2] = -5.0f;
    }
    if (texCoords) {
        float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
        // Half of i picks the corner and its lowest bit the axis, and -1 to 1 becomes 0 to 1: i =
        // 5 reads corners[2][1] = 1 and stores 1.
        for (int i = 0; i < 8; ++i)
            uv[i] = (corners[i / 2][i % 2] + 1.0f) * 0.5f;
    }
    if (colors) {
        float* c = mesh->allocAttrib(Mesh::AttribColor, 4);
        for (int i = 0; i < 16; ++i)
            c[i] = 1.0f;
    }
    const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3}, edges[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    for (int i = 0; i < 6; ++i)
        mesh->indices[i] = triangles[i];
    for (int i = 0; i < 8; ++i)
        mesh->wireframeIndices[i] = edges[i];
    AnyMaterial material;
    return MeshBuffer::create(mesh, &material);
}

TEST(MeshBufferFlags, UnpackableRangesAreQuietNaNs)
{
    for (float v : MeshBuffer::TexCoordOffsets::UNPACKABLE_RANGES) {
        uint32_t bits;
        // A NaN compares unequal even to itself, so the bit patterns are compared instead of the
        // floats.
        std::memcpy(&bits, &v, 4);
        EXPECT_EQ(0x7FC00000u, bits);
    }
}

class ShapeGpu : public passtest::PassGpuTest {
protected:
    void prepare() override
    {
        mBuffer = square();
        ASSERT_TRUE(mBuffer);
        mMesh.meshBuffer = mBuffer;
        mMesh.transform.translate(0.5f, 0.5f, 0.0f);
        mSub.meshRenderable = &mMesh;
        // Covers the whole buffer: six triangle indices and eight edge indices, both from 0.
        mSub.range = {0, 6, 0, 8};
        mEmpty.meshRenderable = &mNoBuffer;
        // Has the same range as the real square, so the missing buffer is the one reason for it to
        // be skipped.
        mEmpty.range = mSub.range;
    }

    void clearFrame()
    {
        // Blue shows wherever a red or green shape did not draw, and zeros in the second target
        // let its alpha mark the pixels that were covered.
        const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f}, zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        ASSERT_TRUE(passtest::makeFilledTarget(mColor, kShapeSize, kShapeSize, blue));
        ASSERT_TRUE(passtest::makeFilledTarget(mSecond, kShapeSize, kShapeSize, zero));
        rux::OutputDesc desc;
        desc.attachments[0].texture = &mColor;
        desc.attachments[1].texture = &mSecond;
        ASSERT_TRUE(mOutput.create(desc));
    }

    std::vector<float> draw(ShapeRender& shapes, const ShapeRender::Options& options)
    {
        clearFrame();
        const SubMeshRenderable* list[] = {&mEmpty, &mSub};
        rux::Render::setOutput(&mOutput);
        {
            // The camera holds just within this scope. ShapeRender::render pushes model matrices
            // alone and needs the view and projection in place.
            passtest::CameraScope camera(passtest::cameraView(kShapeSize, kShapeSize));
            shapes.render(list, options);
        }
        rux::Render::setOutput(nullptr);
        return passtest::readBack<float>(mOutput, kShapeSize, kShapeSize, 4);
    }

    static const float* at(const std::vector<float>& img, uint32_t x, uint32_t k)
    {
        // Rows of kShapeSize pixels with four floats each: x = 50, k = 20 starts at (20 * 64 + 50)
        // * 4 = 5320.
        return &img[(size_t(k) * kShapeSize + x) * 4];
    }

    SmartReference<MeshBuffer> mBuffer;
    MeshRenderable mMesh, mNoBuffer;
    SubMeshRenderable mSub, mEmpty;
    rux::Texture mColor, mSecond;
    rux::Output mOutput;
};

// Bit 31 is set for all three meshes; texture coordinates add bits 27 and 30, and vertex colours
// add bit 29.
TEST_F(ShapeGpu, MeshFlagsDescribeTheStreams)
{
    struct Case {
        const char* name;
        bool texCoords, colors;
        uint32_t flags;
    };
    const Case cases[] = {
        {"positions only", false, false, 1u << 31},
        {"packed coordinates", true, false, 1u << 27 | 1u << 30 | 1u << 31},
        {"vertex colours", false, true, 1u << 29 | 1u << 31},
    };
    for (const Case& c : cases) {
        SmartReference<MeshBuffer> mb = square(c.texCoords, c.colors);
        ASSERT_TRUE(mb) << c.name;
        EXPECT_EQ(c.flags, mb->getFlags()) << c.name;
    }
}

// The square moved right and up by 0.5 spans x and y from -0.5 to 1.5 at depth 5:
// normalised device coordinates -0.24 to 0.72, pixels 24 to 55 from the left and, in
// read-back rows, from the bottom.
TEST_F(ShapeGpu, FilledShapesFollowTheModelMatrixAndBlendOnlyBelowOpaque)
{
    SmartReference<ShapeRender> shapes = new ShapeRender();
    struct Case {
        const char* name;
        float alpha;
        bool blends;
    };
    // The middle case pins the limit: an alpha of 0.999 must already blend and leave about 0.001
    // of the blue background.
    const Case cases[] = {{"opaque", 1.0f, false}, {"almost opaque", 0.999f, true}, {"half", 0.5f, true}};
    for (const Case& c : cases) {
        ShapeRender::Options o;
        o.color[0] = 1.0f;
        o.color[1] = o.color[2] = 0.0f;
        o.color[3] = c.alpha;
        const std::vector<float> out = draw(*shapes, o);
        EXPECT_EQ(c.blends, shapes->getLastBlended()) << c.name;
        EXPECT_EQ(1u, shapes->getLastDrawCount()) << c.name;  // the renderable without a buffer is skipped
        passtest::writeJudgedImage(out, kShapeSize, kShapeSize, c.blends ? "shape_blended" : "shape_opaque");
        // Pixel 50 lies within the square's span of 24 to 55 on both axes, and pixel 20 lies
        // outside it.
        const float* inside = at(out, 50, 50);
        const float* left = at(out, 20, 50);
        const float* below = at(out, 50, 20);
        // Blending red over blue leaves alpha in red and 1 - alpha in blue, so the half case gives
        // 0.5 in both.
        const float expectedRed = c.blends ? c.alpha : 1.0f;
        EXPECT_NEAR(expectedRed, inside[0], 1e-6f) << c.name;
        EXPECT_NEAR(c.blends ? 1.0f - c.alpha : 0.0f, inside[2], 1e-6f) << c.name;
        if (!c.blends)
            EXPECT_EQ(0.0f, inside[2]) << c.name;
        else
            EXPECT_GT(inside[2], 0.0f) << c.name;
        for (const float* outside : {left, below}) {
            EXPECT_EQ(0.0f, outside[0]) << c.name;
            EXPECT_EQ(1.0f, outside[2]) << c.name;
        }
    }
}

TEST_F(ShapeGpu, WireframeDrawsEdgesOnlyAndSecondaryMarksCoverage)
{
    SmartReference<ShapeRender> shapes = new ShapeRender();
    ShapeRender::Options o;
    o.color[0] = 0.0f;
    o.color[1] = 1.0f;
    o.color[2] = 0.0f;
    o.wireframe = 1;
    o.secondaryOutput = 1;
    const std::vector<float> out = draw(*shapes, o);
    passtest::writeJudgedImage(out, kShapeSize, kShapeSize, "shape_wireframe");
    const std::vector<float> second = passtest::readBack<float>(mOutput, kShapeSize, kShapeSize, 4, 1);
    uint32_t edge = 0;
    for (uint32_t k = 0; k < kShapeSize; ++k)
        for (uint32_t x = 0; x < kShapeSize; ++x) {
            // The colour is opaque and the target holds floats, so a covered pixel has a green of
            // exactly 1 and the background exactly 0.
            const bool green = at(out, x, k)[1] == 1.0f;
            edge += green;
            EXPECT_EQ(green ? 1.0f : 0.0f, at(second, x, k)[3]) << x << "," << k;
        }
    EXPECT_EQ(0.0f, at(out, 40, 40)[1]) << "the inside of the square stays empty";
    // Each side is about 32 pixels long, so the outline has about 128. The bounds of 100 and 160
    // allow for corners and rounding, but not for a filled square of about 1024.
    EXPECT_GT(edge, 4u * 25u);
    EXPECT_LT(edge, 4u * 40u);
    // Lines run along the square's left and bottom edges near pixel 24.
    int leftEdge = 0, bottomEdge = 0;
    // A line on a pixel boundary may fall on either side of it, so five pixels across each edge
    // are searched and one hit is enough.
    for (uint32_t d = 22; d <= 26; ++d) {
        leftEdge += at(out, d, 40)[1] == 1.0f;
        bottomEdge += at(out, 40, d)[1] == 1.0f;
    }
    EXPECT_GE(leftEdge, 1);
    EXPECT_GE(bottomEdge, 1);
}

}  // namespace
}  // namespace qorv
