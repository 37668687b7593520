// On the device (lavapipe): the smudge sticker buffer's vertices as the device holds them
// (seven slots at their offsets, packed or float mesh UVs), and what its island values do
// in a stroke: with "UV Island" a dab beside a UV seam leaves the island across it as it
// was.
#include "paint/transfer/SmudgeStickerBuffer.h"

#include "paint/TransferToolSettings.h"
#include "paint/transfer/CloneDeviceStroke.h"
#include "paint/transfer/SmudgeTool.h"
#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/MeshSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestScene;
using SmudgeStickerBufferGpu = rux::test::GpuTest;

// Builds a triangle whose corners differ in each coordinate that varies, so a swapped corner or
// component shows up in the bytes. Positions and UVs are sums of powers of two, which floats hold
// exactly; that is what lets the test compare with EXPECT_EQ. The three corners lie on one line,
// so the triangle serves for reading bytes back, not for drawing.
UVTri smudgeTestTriangle(float shift, bool leftHanded)
{
    UVTri t;
    for (int c = 0; c < 3; ++c) {
        const float k = float(c);
        t.worldPos[c] = vec4(shift + k, 2.0f * k, -k, 1.0f);
        t.normal[c] = vec4(0.0f, 0.0f, 1.0f, 0.0f);
        t.tangent[c] = vec4(1.0f, 0.0f, 0.0f, 0.0f);
        // Normal +z crossed with tangent +x gives +y, so a bitangent of -y makes the frame
        // left-handed; the test expects 1 in the tangent's fourth float for the right-handed frame
        // and 0 for this one.
        t.bitangent[c] = vec4(0.0f, leftHanded ? -1.0f : 1.0f, 0.0f, 0.0f);
        t.stickerUV[c] = vec4(0.25f * k, 0.5f + 0.125f * k, 0.0f, 1.0f);
        t.meshUV[c] = vec4(0.5f + 0.25f * k, 0.75f - 0.25f * k, 0.0f, 1.0f);
    }
    return t;
}

// Copies the four bytes out, since a byte pointer need not be aligned for a float and reading
// through a cast pointer would break the aliasing rules.
float floatAt(const uint8_t* bytes, size_t at)
{
    float v;
    std::memcpy(&v, bytes + at, 4);
    return v;
}

TEST_F(SmudgeStickerBufferGpu, EachVertexHoldsItsSevenSlotsAtTheirOffsets)
{
    const std::vector<UVTri> triangles = {smudgeTestTriangle(0.0f, false), smudgeTestTriangle(10.0f, true)};
    MeshBuffer::TexCoordOffsets offsets;
    // Giving both offsets a number selects the packed format; the default-constructed offsets of
    // the other case select floats.
    offsets.u = 0.25f;
    offsets.v = 0.0f;
    const struct {
        const char* what;
        MeshBuffer::TexCoordOffsets offsets;
        uint32_t size;
    } cases[] = {{"float mesh UVs", MeshBuffer::TexCoordOffsets(), 64}, {"packed mesh UVs", offsets, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TransferStickerBuffer::StickerBufferPaintData data;
        data.offsets = c.offsets;
        // One (island, tile) pair per vertex: the first triangle gets island 3, stored as 3.1, the
        // second island 7, stored as 7.1. The tile slot carries the vertex's own number, so
        // vertices written out of order would be caught.
        for (int v = 0; v < 6; ++v) {
            data.values.push_back(SmudgeStickerBuffer::islandValue(v < 3 ? 3 : 7));
            data.values.push_back(float(v));
        }
        SmudgeStickerBuffer buffer(triangles, matrix(), &data);
        ASSERT_EQ(buffer.getVertexSize(), c.size);
        ASSERT_EQ(buffer.vertexCount(), 6u);
        ASSERT_TRUE(buffer.mLayout.valid(false));
        const void* mapped = buffer.mBuffer.map(rux::BUFFER_MAP_READ);
        ASSERT_TRUE(mapped);
        // The bytes are copied while the buffer is mapped, because the pointer may not be used
        // after unmap.
        std::vector<uint8_t> bytes((const uint8_t*)mapped, (const uint8_t*)mapped + 6 * c.size);
        buffer.mBuffer.unmap();
        for (int v = 0; v < 6; ++v) {
            SCOPED_TRACE(v);
            const UVTri& t = triangles[size_t(v / 3)];
            const int k = v % 3;
            const uint8_t* at = bytes.data() + size_t(v) * c.size;
            const float want[] = {t.worldPos[k].x, t.worldPos[k].y, t.worldPos[k].z,  // 0
                                  0.0f, 0.0f, 1.0f,                                   // 12
                                  1.0f, 0.0f, 0.0f, v < 3 ? 1.0f : 0.0f,              // 24
                                  t.stickerUV[k].x, t.stickerUV[k].y,                 // 40
                                  v < 3 ? 3.1f : 7.1f, float(v)};                     // 48, 52
            // The 14 floats cover bytes 0 to 55, which both formats share; only the mesh UV from
            // byte 56 on differs and is checked apart.
            for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i)
                EXPECT_EQ(floatAt(at, 4 * i), want[i]) << "byte " << 4 * i;
            if (c.size == 60) {
                uint32_t packed;
                std::memcpy(&packed, at + 56, 4);
                EXPECT_EQ(packed, TransferStickerBuffer::PackableModelUV::pack(t.meshUV[k].x, t.meshUV[k].y, offsets));
            } else {
                EXPECT_EQ(floatAt(at, 56), t.meshUV[k].x);
                EXPECT_EQ(floatAt(at, 60), t.meshUV[k].y);
            }
        }
    }
    // Nothing to draw: no device buffer.
    SmudgeStickerBuffer empty({}, matrix(), nullptr);
    // The constructor returns before the upload when the list is empty, so neither a count nor a
    // device buffer is set.
    EXPECT_EQ(empty.vertexCount(), 0u);
    EXPECT_FALSE(empty.mBuffer.valid(false));
}

// Two faces side by side on the surface (x -0.5..0 on UV island 0, 0..0.5 on island 1)
// that lie apart in the texture. A drag on island 1 (white) toward the seam reaches over
// it with its last dabs' footprints: with "All Meshes" they drag the white onto island 0
// (black) beside the seam, with "UV Island" they lay nothing there.
TEST_F(SmudgeStickerBufferGpu, WithUVIslandADabBesideASeamLeavesTheOtherIslandAsItWas)
{
    constexpr uint32_t kSide = 64;
    // Each face spans 0.5 in x from x0 and maps it to u0..u1. The faces meet at x = 0 on the
    // surface, but in the texture a gap from u 0.45 to 0.55 parts them.
    const auto face = [](float u0, float u1, float x0) {
        return testing::GBufferTestFace{{u0, 0.25f}, {u1, 0.75f}, {x0, -0.5f, 0.0f},
                                        {0.5f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    };
    GBufferTestScene scene({face(0.05f, 0.45f, -0.5f), face(0.55f, 0.8f, 0.0f)}, kSide, kSide);
    std::vector<StrokePoint> drag;
    for (int i = 0; i <= 14; ++i) {
        StrokePoint dab;
        dab.subMesh = scene.sub.get();
        // The centres run from x = 0.3 down to 0.02 and so stay on island 1. With a radius of 0.08
        // only the last dabs, at 0.06, 0.04 and 0.02, reach past the seam at x = 0.
        const float x = 0.3f - 0.02f * float(i);
        dab.surfacePosition = dab.position = vec4(x, 0.0f, 0.0f, 1.0f);
        // Must match the second face's mapping: x 0..0.5 goes to u 0.55..0.8, hence 0.55 + 0.5x.
        // The last dab, at x = 0.02, lies at u 0.56.
        dab.uvPosition = vec4(0.55f + 0.5f * x, 0.5f, 0, 0);
        dab.triangle = 2;
        dab.radius = 0.08f;
        dab.hardness = 0.5f;
        drag.push_back(dab);
    }
    // Island 0 black, island 1 white.
    const auto fill = [](int x, int, float* v) {
        // The colour changes at u = 0.5, inside the gap between the islands, so each island starts
        // in a single colour and white in the left half can only have been dragged there.
        v[0] = v[1] = v[2] = (float(x) + 0.5f) / float(kSide) > 0.5f ? 1.0f : 0.0f;
        v[3] = 1.0f;
    };
    const struct {
        const char* what;
        int32_t over;
        bool islandZeroChanges;
    } cases[] = {{"All Meshes", SmudgeOverAllMeshes, true}, {"UV Island", SmudgeOverUVIsland, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> start;
        // Each case gets a fresh texture; smearing the same one twice would let the first case's
        // white count against the second.
        const SmartReference<TextureResource> tile = transfer_test::makeTexture(kSide, fill, start, true);
        ASSERT_TRUE(tile);
        SmudgeTool smudge;
        smudge.setSmudgeDistance(1.0f);
        smudge.setSmudgeOver(c.over);
        ASSERT_TRUE(smudge.lay(UDIMTile{0, 0}, drag, 1.0f, 1.0f, tile->getTexture()));
        // The stroke's device work has to be finished before its result is read back.
        rux::Render::finish();
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(tile->getTexture(), false);
        ASSERT_TRUE(back);
        const auto* texels = reinterpret_cast<const uint16_t*>(back->getData());
        float islandZero = 0.0f;
        for (size_t i = 0; i < size_t(kSide) * kSide; ++i) {
            // Texels are four 16-bit channels and only red is compared. Black reads back as
            // exactly 0, so the untouched case can ask for a difference of exactly 0.
            const float d = std::fabs(float(texels[i * 4]) / 65535.0f - start[i * 4]);
            const float u = (float(i % kSide) + 0.5f) / float(kSide);
            // Takes in the whole left half, columns 0 to 31 of 64, so the empty texels round
            // island 0 must stay unchanged too.
            if (u < 0.5f)
                islandZero = std::max(islandZero, d);
        }
        if (c.islandZeroChanges)
            EXPECT_GT(islandZero, 0.3f);
        else
            EXPECT_EQ(islandZero, 0.0f);
    }
}

}  // namespace
}  // namespace qorv
