// Displacement, surface and texture slot records with real device textures and buffers:
// the words that depend on a map holding a texture, on the mesh's smooth adjacency and
// on the device sampler.

#include "geometry/MeshBuffer.h"
#include "geometry/MeshTestShapes.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "image/texture/TextureTestSupport_test.h"
#include "material/subroutines/DisplacementTestSupport.h"
#include "material/subroutines/SRDisplacement.h"
#include "material/subroutines/SRSurface.h"
#include "material/subroutines/SRTexture.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace qorv;
using namespace qorv::testing;

namespace {

// Gives these tests their own suite name while using the shared texture fixture unchanged.
class SlotRecordsGpuTest : public TextureProjectTest {};

// A set around one 4 x 4 black, untiled texture. Only its presence matters, as the tests look at
// handles and flag bits and not at texels. Each call creates a new texture and a new set.
SmartReference<TextureResourceSet> mapSet()
{
    SmartReference<TextureResource> texture = texelTexture(4, 4, 0, [](uint32_t, uint32_t) { return TexelRGB{}; });
    EXPECT_TRUE(texture);
    return TextureResourceSet::create(texture);
}

// Asks for the texture word again from the binder that took the record. Pass that same binder,
// since the comparisons rest on one binder answering alike for the same set and channel; -1 stands
// for the whole texture.
uint32_t handleOf(Binder& binder, const SmartReference<TextureResourceSet>& set, int32_t channel)
{
    return binder.textures(set.get(), channel);
}

TEST_F(SlotRecordsGpuTest, NormalMapWordsWithATexture)
{
    SmartReference<Material> m = materialFromText("@Sub SRSurface = SRSurfaceNormalMap\n    Object Space = 1\n@End\n");
    auto* d = static_cast<SRSurfaceNormalMapData*>(m->getSubroutine(SlotSurface)->getLayerData(0));
    d->map = mapSet();
    Binder binder;
    RenderState state(SceneRenderOptions{});
    // Method 4 sets none of the tangent bits 7 to 9, so the flag word below is just 0x14 | 0x3 =
    // 0x17.
    state.meshTangentMethod = 4;
    const Record r = bindRecord(m->getSubroutine(SlotSurface), MaterialRenderer::Raster, state, 0, &binder);
    EXPECT_NE(r.word(0), 0u);
    EXPECT_EQ(r.word(0), handleOf(binder, d->map, -1));
    EXPECT_EQ(r.word(4), 0x14u | 0x3u);  // object space and "a map is bound"
}

TEST_F(SlotRecordsGpuTest, HeightHandleCarriesItsChannel)
{
    SmartReference<Material> m = materialFromText("@Sub SRDisplacement = SRDisplacementHeight\n    Channel = 2\n@End\n");
    auto* d = static_cast<SRDisplacementHeightData*>(m->getSubroutine(SlotDisplacement)->getLayerData(0));
    d->map = mapSet();
    Binder binder;
    RenderState state(SceneRenderOptions{});
    const Record r = bindRecord(m->getSubroutine(SlotDisplacement), MaterialRenderer::MeshDeform, state, 0, &binder);
    EXPECT_EQ(r.word(0), handleOf(binder, d->map, 2));
    // The channel sits in bits 29 and 30 of the handle, so 2 reads back as binary 10 there.
    EXPECT_EQ((r.word(0) >> 29) & 3u, 2u);
}

// Layer 1 has its own depth and centre, but with Raster and Hybrid its record takes both from
// layer 0, while PaintFill and ComponentView keep layer 1's. The second packed half equals 1 minus
// the centre: 1 - 0.25 = 0.75 for the base layer, 1 - 0.5 = 0.5 for the top one.
TEST_F(SlotRecordsGpuTest, LayeredParallaxTakesTheBaseLayersDepth)
{
    SmartReference<Material> m = materialFromText("@Sub SRDisplacement = SRDisplacementParallaxMap\n    Depth = 0.25\n"
                                              "    Depth Center = 0.25\n@End\n");
    m->setCompositionMode(LayeringMask);
    m->addLayer(1);
    MaterialSubroutine* sub = m->getSubroutine(SlotDisplacement);
    auto* top = static_cast<SRDisplacementParallaxMapData*>(sub->getLayerData(1));
    top->depth = 0.1f;
    top->depthCenter = 0.5f;
    RenderState state(SceneRenderOptions{});

    struct Case {
        MaterialRenderer renderer;
        bool map;
        uint32_t packed;
    };
    const Case cases[] = {
        {MaterialRenderer::Raster, true, halfPairReference(0.25f, 0.75f)},     // the base layer's
        {MaterialRenderer::Hybrid, true, halfPairReference(0.25f, 0.75f)},
        {MaterialRenderer::PaintFill, true, halfPairReference(0.1f, 0.5f)},    // the layer's own
        {MaterialRenderer::ComponentView, true, halfPairReference(0.1f, 0.5f)},
        {MaterialRenderer::Raster, false, 0u},                                 // no map on this layer
    };
    for (const Case& c : cases) {
        // The base layer never gets a map here, so what decides whether the pair is written or
        // left 0 is the map of the layer being bound.
        top->map = c.map ? mapSet() : SmartReference<TextureResourceSet>();
        const Record r = bindRecord(sub, c.renderer, state, 1);
        ASSERT_EQ(r.bytes.size(), 20u);
        EXPECT_EQ(r.word(4), c.packed) << uint32_t(c.renderer) << " map " << c.map;
    }
}

TEST_F(SlotRecordsGpuTest, BevelBindsTheSmoothAdjacencyBuffer)
{
    SmartReference<Mesh> mesh = qorv::test::makeCube24();
    SmartReference<Material> owner(new Material());
    SmartReference<MeshBuffer> buffer = MeshBuffer::create(mesh, owner.get());
    ASSERT_TRUE(buffer);
    // The adjacency has to be in the mesh before the buffer is created from it.
    mesh->extras.smoothAdjacencyMap = {0, 1, 2, 3};
    ASSERT_TRUE(buffer->createSmoothAdjacencyBuffer(mesh.get()));

    SmartReference<Material> m = materialFromText("@Sub SRSurface = SRSurfaceBevel\n@End\n");
    RenderState state(SceneRenderOptions{});
    state.meshTangentMethod = 4;
    state.meshBuffer = buffer.get();
    Binder binder;
    const Record r = bindRecord(m->getSubroutine(SlotSurface), MaterialRenderer::RayTraced, state, 0, &binder);
    ASSERT_EQ(r.bytes.size(), 24u);
    // 8 samples from bit 3 up give 0x40, and bit 16 marks that adjacency is bound, together
    // 0x10040.
    EXPECT_EQ(r.word(16), (8u << 3) | 0x10000u);
    EXPECT_EQ(r.word(20), binder.bindResource(&buffer->mSmoothAdjacencyBuffer));
    EXPECT_NE(r.word(20), 0u);

    // Hard edges off: no adjacency, even with a buffer.
    m->getSubroutine(SlotSurface)->setValueBool("Bevel Hard Edges", false, 0);
    const Record off = bindRecord(m->getSubroutine(SlotSurface), MaterialRenderer::RayTraced, state);
    EXPECT_EQ(off.word(16), 8u << 3);
    EXPECT_EQ(off.word(20), 0u);
    buffer->destroySmoothAdjacencyBuffer();
}

TEST_F(SlotRecordsGpuTest, MaterialSamplerIsMadeOnTheDevice)
{
    SmartReference<Material> m = materialFromText("@Sub SRTexture = SRTextureUv\n    Aniso = 4\n@End\n");
    auto* d = static_cast<SRTextureData*>(m->getSubroutine(SlotTexture)->getLayerData(0));
    const rux::Sampler& a = d->getSampler(-2.0f, FLT_MAX);
    EXPECT_TRUE(a.valid());
    // The field value 4 is not the anisotropy itself: the sampler comes out with 16, which is 2 to
    // the power 4.
    EXPECT_EQ(a.getDesc().maxAnisotropy, 16);
    // Turning the filter off has to override the anisotropy still set in the field, and getSampler
    // must notice the changed field on its next call instead of handing back the earlier sampler.
    d->filter = false;
    const rux::Sampler& b = d->getSampler(-2.0f, FLT_MAX);
    EXPECT_TRUE(b.valid());
    EXPECT_EQ(b.getDesc().minifyFilter, 0);
    EXPECT_EQ(b.getDesc().maxAnisotropy, 1);
}

}  // namespace
