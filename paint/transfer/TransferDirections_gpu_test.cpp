// On the device (lavapipe): a clone of a Normal channel between two pieces whose UV
// layouts are turned a quarter against each other keeps the copied tilt pointing the way
// it pointed on the surface: the copy's red and green turn with the layouts (and a
// left-handed channel's green turns the other way); without the turn they are copied as
// they are.
#include "paint/transfer/CloneDeviceStroke.h"

#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;
using TransferDirectionsGpu = rux::test::GpuTest;

constexpr uint32_t kDirectionsTile = 128;

TEST_F(TransferDirectionsGpu, ACopiedTiltTurnsWithTheUVLayouts)
{
    // Piece A: world x -1..0, y -1..1, u 0..0.5 along +x, v along +y. Piece B, the same
    // size: u 0.5..1 along +y (y -1..0), v 0..1 along -x (x 2..0).
    const GBufferTestFace pieceA = {{0.0f, 0.0f}, {0.5f, 1.0f}, {-1.0f, -1.0f, 0.0f},
                                    {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const GBufferTestFace pieceB = {{0.5f, 0.0f}, {1.0f, 1.0f}, {2.0f, -1.0f, 0.0f},
                                    {0.0f, 1.0f, 0.0f}, {-2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    GBufferTestScene scene({pieceA, pieceB}, kDirectionsTile, kDirectionsTile);
    // A's normals lean toward its +u (world +x); B's are flat.
    const auto normals = [](int x, int, float* v) {
        const bool onA = x < int(kDirectionsTile) / 2;
        v[0] = onA ? 0.85f : 0.5f, v[1] = 0.5f, v[2] = onA ? 0.85f : 1.0f, v[3] = 1.0f;
    };
    SurfaceContact source, start;
    source.subMesh = start.subMesh = scene.sub.get();
    source.uv = vec4(0.25f, 0.5f, 0, 0);
    source.hitPos = vec4(-0.5f, 0.0f, 0.0f, 1.0f);
    start.uv = vec4(0.75f, 0.5f, 0, 0);
    start.hitPos = vec4(1.0f, -0.5f, 0.0f, 1.0f);
    StrokePoint dab;
    dab.subMesh = scene.sub.get();
    dab.uvPosition = start.uv;
    dab.surfacePosition = dab.position = start.hitPos;
    dab.radius = 0.05f;  // of UV: 0.1 of the world at the pieces' scale of 2
    dab.hardness = 1.0f;
    // World +x is B's -v: (0, -0.7) in B's u, v.
    const struct {
        const char* what;
        bool rotate;
        bool greenAgainstV;
        std::array<float, 3> want;
    } cases[] = {
        {"copied as it is", false, false, {0.85f, 0.5f, 0.85f}},
        {"turned with the layouts", true, false, {0.5f, 0.15f, 0.85f}},
        {"turned, green against v", true, true, {0.5f, 0.85f, 0.85f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> stack, unused;
        const SmartReference<TextureResource> stackTexture = transfer_test::makeTexture(kDirectionsTile, normals, stack);
        const SmartReference<TextureResource> target =
            transfer_test::makeTexture(kDirectionsTile, normals, unused, true);
        ASSERT_TRUE(stackTexture && target);
        CloneDeviceStroke stroke;
        stroke.setRotateDirections(c.rotate, c.greenAgainstV);
        ASSERT_TRUE(stroke.lay(UDIMTile{0, 0}, {dab}, source, start, 2.0f, 1.0f, stackTexture->getTexture(),
                               target->getTexture()));
        rux::Render::finish();
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(target->getTexture(), false);
        ASSERT_TRUE(back);
        const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
        // Texels within half the dab's radius of its centre (u 0.75, v 0.5).
        int checked = 0;
        for (int y = 0; y < int(kDirectionsTile); ++y)
            for (int x = 0; x < int(kDirectionsTile); ++x) {
                const float u = (float(x) + 0.5f) / float(kDirectionsTile), v = (float(y) + 0.5f) / float(kDirectionsTile);
                if ((u - 0.75f) * (u - 0.75f) + (v - 0.5f) * (v - 0.5f) > 0.025f * 0.025f)
                    continue;
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(float(got[(size_t(y) * kDirectionsTile + size_t(x)) * 4 + size_t(i)]) / 65535.0f,
                                c.want[size_t(i)], 0.02f)
                        << x << " " << y << " component " << i;
                ++checked;
            }
        EXPECT_GT(checked, 20);
    }
}

}  // namespace
}  // namespace qorv
