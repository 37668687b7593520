// On the device: a stroke painted on the Anisotropic Dir. channel of a paint layer lays
// the stroke's own direction where it covers (encoded 0.5 + 0.5 (x, y, 0), x along u,
// y along v) when the tool's surface has no texture of that channel, and the surface's
// own texture when it has one, or its material's when it takes the channel from its material.
#include "effects/EffectPaintStroke.h"

#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectPaint.h"
#include "effects/EffectPaintStrokeSurface.h"
#include "texproject/PaintSurfaceData.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace qorv::testing {
namespace {

constexpr int kDirectionSide = 128;
constexpr uint32_t kDirectionChannel = 16;

// The plane z = 0 over x, y in -1..1, u along +x and v along +y.
const GBufferTestFace kDirectionPlane = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                         {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

class EffectPaintDirectionGpu : public EffectProjectGpu {
protected:
    void SetUp() override
    {
        EffectProjectGpu::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        project->channels = ChannelBitmask(1u << kEffectGpuAlbedo | 1u << kDirectionChannel);
        project->getRootLayer()->channels = project->channels;
        paint = SmartReference<EffectPaint>(new EffectPaint());
        addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
        SmartReference<Image> image =
            Image::create(ImageDesc(kDirectionSide, kDirectionSide, ImageFormat::BGRA8), "direction");
        std::memset(image->getData(), 0, size_t(image->getDataSize()));
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kDirectionSide, kDirectionSide, false, true);
        desc.loadStore = false;
        paint->getSurface(kDirectionChannel, UDIMTile{0, 0})->buffer = TextureResource::create(desc, image, 0, 1001);
    }

    // A hard brush of radius 0.1 UV dragged from `from` to `to` over the plane, painting
    // the direction channel with `surface` (none: a flat colour, grey so that it is no
    // direction along u or v).
    void drag(const vec2& from, const vec2& to, const MaterialSurface* surface = nullptr)
    {
        GBufferTestScene scene({kDirectionPlane}, kDirectionSide, kDirectionSide);
        PaintLayerStrokeTarget target(paint, kDirectionChannel, vec4(0.2f, 0.2f, 0.2f, 1.0f), 1.0f);
        if (surface)
            target.setSurface(std::make_shared<StrokeSurfaceContent>(*surface));
        LayerPainter painter;
        painter.setDeviceStrokes(true);
        painter.setMeshStrokes(true);
        painter.setPaintableMeshes({scene.sub.get()}, scene.project);
        painter.setActiveChannels(ChannelBitmask(1u << kDirectionChannel));
        target.setDevicePainter(&painter);
        painter.setTarget(kDirectionSide, kDirectionSide, target.sink());
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
        painter.getActiveBrush().setValue(BrushSlot::Size, 200.0f);
        painter.getActiveBrush().setValue(BrushSlot::Spacing, 0.1f);
        const Input::StylusState mouse{};
        // The plane's contact at UV `uv`: its frame, its world point, its sub-mesh.
        const auto touch = [&](const vec2& uv) {
            SurfaceContact& contact = painter.getContact();
            contact = SurfaceContact();
            contact.uv = vec4(uv.x, uv.y, 0, 0);
            contact.subMesh = scene.sub.get();
            contact.normal = vec4(0, 0, 1, 0);
            contact.setFrameRow(2, contact.normal);
            contact.hitPos = vec4(-1.0f + 2.0f * uv.x, -1.0f + 2.0f * uv.y, 0, 1);
            contact.setFrameRow(3, contact.hitPos);
        };
        touch(from);
        painter.on3DClick(mouse, false);
        for (int i = 1; i <= 8; ++i) {
            const float t = float(i) / 8.0f;
            touch(vec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
            painter.on3DDrag(mouse, false);
        }
        painter.on3DRelease();
        EXPECT_GT(target.deviceComposites(), 0) << "laid on the device";
    }

    // The layer's texel at UV (u, v) as RGBA 0..1.
    vec4 texel(float u, float v)
    {
        TextureResource* buffer = paint->getSurface(kDirectionChannel, UDIMTile{0, 0})->buffer.get();
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(buffer, false);
        if (!image)
            return vec4(-1, -1, -1, -1);
        const int x = int(u * kDirectionSide), y = int(v * kDirectionSide);
        const uint8_t* p = image->getData() + uint64_t(y) * image->getRowSize() + uint64_t(x) * 4;
        return vec4(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f);  // BGRA in memory
    }

    SmartReference<EffectPaint> paint;
};

// A drag along +u, then one along +v crossing elsewhere: each lays its own direction.
TEST_F(EffectPaintDirectionGpu, ADragLaysItsDirectionWhereItCovers)
{
    drag(vec2(0.1f, 0.25f), vec2(0.9f, 0.25f));
    drag(vec2(0.75f, 0.45f), vec2(0.75f, 0.95f));
    const struct Case {
        const char* what;
        vec2 at;
        float angle;  // degrees from +u toward +v
    } cases[] = {
        {"the drag along u", vec2(0.4f, 0.25f), 0.0f},
        {"the drag along v", vec2(0.75f, 0.7f), 90.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vec4 got = texel(c.at.x, c.at.y);
        EXPECT_GT(got.w, 0.95f) << "covered";
        const float angle = std::atan2(got.y - 0.5f, got.x - 0.5f) * 180.0f / 3.14159265f;
        EXPECT_NEAR(angle, c.angle, 3.0f);
        EXPECT_NEAR(std::hypot(got.x - 0.5f, got.y - 0.5f), 0.5f, 0.02f) << "a unit direction";
        EXPECT_NEAR(got.z, 0.5f, 0.01f);
    }
    EXPECT_LT(texel(0.3f, 0.7f).w, 0.01f) << "nothing where no drag went";
}

// A surface with a texture of its own on the channel lays that texture, not the stroke's
// direction.
TEST_F(EffectPaintDirectionGpu, ASurfacesOwnDirectionTextureIsLaidAsItStands)
{
    SmartReference<Image> own = Image::create(ImageDesc(4, 4, ImageFormat::BGRA8), "own direction");
    for (uint64_t i = 0; i < 16; ++i) {
        uint8_t* t = own->getData() + i * 4;
        t[0] = 128, t[1] = 64, t[2] = 200, t[3] = 255;  // BGRA: (200, 64, 128)
    }
    rux::TextureDesc desc;
    desc.width = desc.height = 4;
    const SmartReference<TextureResource> texture = TextureResource::create(desc, own, 0, 1001);
    ASSERT_TRUE(texture);
    MaterialSurface surface;
    surface.projector.mode = Projector::UV;
    surface.setTexture(int32_t(kDirectionChannel), texture);
    ASSERT_EQ(surface.whatMethod(int32_t(kDirectionChannel)), MaterialSurface::Channel::Texture);
    drag(vec2(0.1f, 0.25f), vec2(0.9f, 0.25f), &surface);
    const vec4 got = texel(0.4f, 0.25f);
    EXPECT_GT(got.w, 0.95f);
    EXPECT_NEAR(got.x, 200.0f / 255.0f, 0.03f);
    EXPECT_NEAR(got.y, 64.0f / 255.0f, 0.03f);
    EXPECT_NEAR(got.z, 128.0f / 255.0f, 0.03f);
}

// Which surfaces leave the channel to the stroke's direction: those with no texture of it
// for the tile that do not take it from their material.
TEST_F(EffectPaintDirectionGpu, TheStrokesDirectionIsLaidUnlessTheSurfaceGivesItsOwn)
{
    SmartReference<Image> own = Image::create(ImageDesc(4, 4, ImageFormat::BGRA8), "own direction");
    std::memset(own->getData(), 128, size_t(own->getDataSize()));
    rux::TextureDesc desc;
    desc.width = desc.height = 4;
    const SmartReference<TextureResource> texture = TextureResource::create(desc, own, 0, 1001);
    ASSERT_TRUE(texture);
    const int32_t c = int32_t(kDirectionChannel);
    MaterialSurface flat;
    MaterialSurface textured;
    textured.setTexture(c, texture);
    MaterialSurface fromMaterial{SmartReference<Material>(new Material())};
    fromMaterial.channel(c).chMode = 1;
    MaterialSurface solid{SmartReference<Material>(new Material())};
    solid.solidMat = true;
    const struct Case {
        const char* what;
        const MaterialSurface& surface;
        MaterialSurface::Channel::RenderMethod method;
        bool stroke;
    } cases[] = {
        {"a flat colour", flat, MaterialSurface::Channel::Color, true},
        {"its own texture", textured, MaterialSurface::Channel::Texture, false},
        {"its material's channel", fromMaterial, MaterialSurface::Channel::MaterialValue, false},
        {"a solid material without a texture", solid, MaterialSurface::Channel::SolidMaterial, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(k.surface.whatMethod(c), k.method);
        EXPECT_EQ(StrokeSurfaceContent(k.surface).laysStrokeDirection(UDIMTile{0, 0}), k.stroke);
    }
}

}  // namespace
}  // namespace qorv::testing
