// On the device, through the editor: a stroke of the painter after the device was
// released and started again (the editor closed before, a new one opened after) lays the
// paint layer's texels the same stroke laid before the restart. What the painting road
// keeps from first use (programs, zero chunks, copy programs) goes with the old device.
#include "effects/EffectPaint.h"
#include "effects/PaintEditorGpuTest.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "material/Material.h"
#include "paint/VPToolPaintBase.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintSurfaceData.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <cstring>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kRestartEditorSide = 64;

// The plane z = 0 over x, y in -1..1, u along +x and v along +y.
const testing::GBufferTestFace kRestartEditorPlane = {{0.0f, 0.0f},       {1.0f, 1.0f},       {-1.0f, -1.0f, 0.0f},
                                                      {2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

class PaintDeviceRestartEditorGpu : public testing::PaintEditorGpuTest {
protected:
    // The plane under a paint project on a blue ground, one stroke of the painter across
    // it, and the paint layer's Albedo texels after it (empty when it holds none).
    std::vector<uint8_t> strokeOnAPlane()
    {
        testing::GBufferTestScene plane({kRestartEditorPlane}, kRestartEditorSide, kRestartEditorSide, 0,
                                        editor->getScene());
        Material* material = plane.sub->getMaterial();
        EXPECT_TRUE(material);
        if (!material)
            return {};
        addPaintProject(material, kRestartEditorSide, vec4(0.0f, 0.0f, 1.0f, 1.0f));
        tool.animate();
        // The tool's brush is the process's: the stroke's own settings are given back.
        Brush& brush = tool.paintSettings().brush;
        const Brush kept = brush;
        brush.setValue(BrushSlot::Hardness, 0.5f);
        brush.setValue(BrushSlot::Size, 60.0f);
        SurfaceContact at;
        at.uv = vec4(0.3f, 0.4f, 0, 0);
        EXPECT_TRUE(tool.strokePress(&at, mouse));
        at.uv = vec4(0.7f, 0.6f, 0, 0);
        tool.strokeMove(&at, mouse);
        tool.strokeRelease();
        brush = kept;
        editor->forceHistory();
        EffectPaint* paint = paintLayer();
        PaintSurfaceData* surface = paint ? paint->getSurfaceOrNull(kAlbedo, UDIMTile{0, 0}) : nullptr;
        if (!surface)
            return {};
        if (surface->hasSparseArray())
            surface->desparsify(kAlbedo, UDIMTile{0, 0});
        if (!surface->buffer)
            surface->reloadFromCPU();
        SmartReference<Image> image =
            surface->buffer ? LayerPaintSupport::downloadTexture(surface->buffer.get(), false) : nullptr;
        if (!image)
            return {};
        std::vector<uint8_t> texels(image->getDataSize());
        std::memcpy(texels.data(), image->getData(), texels.size());
        return texels;
    }
};

TEST_F(PaintDeviceRestartEditorGpu, AStrokeAfterARestartLaysTheTexelsOfTheStrokeBefore)
{
    const std::vector<uint8_t> before = strokeOnAPlane();
    ASSERT_EQ(before.size(), size_t(4 * kRestartEditorSide * kRestartEditorSide));
    size_t painted = 0;
    for (size_t i = 3; i < before.size(); i += 4)
        painted += before[i] > 0 ? 1 : 0;
    ASSERT_GT(painted, 0u) << "the stroke laid nothing";

    tool.strokeRelease();
    stopEditor();
    ASSERT_NO_FATAL_FAILURE(rux::test::restartDevice());
    // Closing the editor let go of the painter's hooks: the services give them again.
    registerTexProjectServices();
    registerEffectServices();
    startEditor();
    EXPECT_EQ(strokeOnAPlane(), before);
}

}  // namespace
}  // namespace qorv
