// Casting a UV position onto the painted sub-meshes: the contact lies where the UV
// triangle holding the position lies in the world (an object moved and scaled), on the
// sub-mesh asked for only, with its reference normal as the brush orients its dabs.
#include "image/texture/LayerPaintSupport.h"

#include "paint/Brush.h"
#include "paint/StrokePoint.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

// Two faces of one object, each its own sub-mesh: a quad in z = 0 (u 0..0.5) whose vertex
// normals lean toward +y, and one in y = 0 facing -y (u 0.5..1). The object is scaled by 2
// and moved by (1, 2, 3).
struct TwoFaces {
    TwoFaces()
        : scene({GBufferTestFace{{0.0f, 0.0f}, {0.5f, 1.0f}, {-1, -1, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0.6f, 0.8f}},
                 GBufferTestFace{{0.5f, 0.0f}, {1.0f, 1.0f}, {-1, 0, -1}, {2, 0, 0}, {0, 0, 2}, {0, -1, 0}}},
                64, 64, 1)
    {
        matrix world;
        world.m[0] = world.m[5] = world.m[10] = 2.0f;
        world.m[12] = 1.0f, world.m[13] = 2.0f, world.m[14] = 3.0f;
        scene.object->setWorldTransform(world);
    }
    GBufferTestScene scene;
};

void expectNear(const vec4& got, const vec4& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

TEST(LayerPaintUVCastTest, AUVPositionCastsToTheWorldPlaceOfTheTriangleHoldingIt)
{
    TwoFaces faces;
    SubMeshSceneObject* first = faces.scene.sub.get();
    SubMeshSceneObject* second = faces.scene.second.get();
    struct Hit {
        SubMeshSceneObject* subMesh;
        int64_t triangle;
        vec4 position, weights, normal, faceNormal;
    };
    struct Case {
        const char* what;
        vec4 uv;
        SubMeshSceneObject* only;
        std::optional<Hit> hit;
    };
    const vec4 leaning(0.0f, 0.6f, 0.8f, 0.0f);
    const Case cases[] = {
        {"the first face, above its diagonal", vec4(0.125f, 0.75f, 0, 0), first,
         Hit{first, 1, vec4(0, 3, 3, 1), vec4(0.25f, 0.25f, 0.5f, 0), leaning, vec4(0, 0, 1, 0)}},
        {"the second face: the triangle counts over the whole mesh", vec4(0.75f, 0.25f, 0, 0), second,
         Hit{second, 2, vec4(1, 2, 2, 1), vec4(0.5f, 0.25f, 0.25f, 0), vec4(0, -1, 0, 0), vec4(0, -1, 0, 0)}},
        {"held by the other sub-mesh only", vec4(0.75f, 0.25f, 0, 0), first, std::nullopt},
        {"outside every triangle", vec4(1.5f, 0.5f, 0, 0), second, std::nullopt},
        {"no sub-mesh asked for and no project selected", vec4(0.75f, 0.25f, 0, 0), nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SurfaceContact contact;
        contact.triIndex = 77;
        ASSERT_EQ(LayerPaintSupport::UVCast(c.uv, contact, nullptr, c.only), c.hit.has_value());
        if (!c.hit) {
            EXPECT_EQ(contact.triIndex, 77) << "untouched";
            EXPECT_EQ(contact.subMesh, nullptr);
            continue;
        }
        EXPECT_EQ(contact.subMesh, c.hit->subMesh);
        EXPECT_EQ(contact.triIndex, c.hit->triangle);
        expectNear(contact.hitPos, c.hit->position, "world position");
        expectNear(contact.hitBary, c.hit->weights, "weights");
        expectNear(contact.normal, c.hit->normal, "interpolated normal (world, unit)");
        expectNear(contact.faceN, c.hit->faceNormal, "face normal");
        expectNear(contact.refNorm, c.hit->normal, "without a brush: the normal");
        expectNear(contact.frameRow(3), c.hit->position, "the frame's origin");
        EXPECT_NEAR(contact.uv.x, c.uv.x, 1e-5f);
        EXPECT_NEAR(contact.uv.y, c.uv.y, 1e-5f);
    }
}

TEST(LayerPaintUVCastTest, TheReferenceNormalIsTheOneTheBrushOrientsItsDabsBy)
{
    TwoFaces faces;
    struct Case {
        const char* what;
        BrushNormalMode mode;
        vec4 want;
    };
    const Case cases[] = {
        {"face", BrushNormalMode::Face, vec4(0, 0, 1, 0)},
        {"surface", BrushNormalMode::Surface, vec4(0, 0.6f, 0.8f, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brush brush;
        brush.projection.refNormal = uint8_t(c.mode);
        SurfaceContact contact;
        ASSERT_TRUE(LayerPaintSupport::UVCast(vec4(0.125f, 0.75f, 0, 0), contact, &brush, faces.scene.sub.get()));
        expectNear(contact.refNorm, c.want, "reference normal");
    }
}

}  // namespace
}  // namespace qorv
