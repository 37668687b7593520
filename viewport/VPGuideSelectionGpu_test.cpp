// The selection highlight and outline guides on the device: a grid drawn into a frame
// backing of the test's own, the picture read back.
#include "viewport/VPGuideSelection.h"

#include "render/FrameBacking.h"
#include "render/View.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/GpuEditorTestSupport.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace qorv {
namespace {

constexpr uint16_t kHighlightW = 96, kHighlightH = 64;

// The main colour and depth alone, as a viewport's backing has them.
class HighlightBacking : public FrameBacking {
public:
    rux::Texture* getPrepassDepth() override { return nullptr; }
};

class HighlightGpuTest : public test::GpuEditorTest {
protected:
    void SetUp() override
    {
        test::GpuEditorTest::SetUp();
        if (IsSkipped())
            return;
        scene = editor->getScene();
        grid = addGrid("Grid", vec4(-1.0f, -1.0f, 0.0f, 0.0f));
        rux::TextureDesc color = FrameBacking::targetDesc(kHighlightW, kHighlightH, rux::PIXEL_FORMAT_RGBA8, false);
        ASSERT_TRUE(backing.resize(kHighlightW, kHighlightH, color, true));
        ASSERT_EQ(backing.mainColor.getDesc().format, rux::PIXEL_FORMAT_RGBA8);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            scene->selection.clear();
            grid = nullptr;
            backingStore.reset();
        }
        test::GpuEditorTest::TearDown();
    }

    MeshSceneObject* addGrid(const char* name, const vec4& at)
    {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
        object->name = name;
        scene->addObject(SmartReference<SceneObject>(object.get()));
        EXPECT_TRUE(object->setMesh(testing::gridMesh(2), 0));
        object->setPosition(at);
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
        object->addChild(sub.get(), false);
        sub->setSubMesh(nullptr, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
        return object.get();
    }

    // Clears the main colour to black (and the depth to `depth`), runs `draw` under a
    // camera 5 units up the z axis and reads the main colour back (RGBA8, rows packed).
    std::vector<uint8_t> drawn(const std::function<void()>& draw)
    {
        rux::Render::setOutput(&backing.mainOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0, 0, 0, 1, 1.0f, 0);
        View view;
        view.width = kHighlightW;
        view.height = kHighlightH;
        view.transform.m[14] = 5.0f;
        view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
        view.pushViewMatrix();
        draw();
        for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
            rux::Mat::setMode(mode);
            rux::Mat::pop();
        }
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Render::setOutput(nullptr);
        rux::Render::finish();
        std::vector<uint8_t> bytes(size_t(kHighlightW) * kHighlightH * 4);
        const rux::MappedTexture m = backing.mainColor.map(rux::BUFFER_MAP_READ);
        EXPECT_NE(m.data, nullptr);
        if (!m.data)
            return {};
        for (uint32_t y = 0; y < kHighlightH; ++y)
            std::memcpy(&bytes[size_t(kHighlightW) * 4 * y], static_cast<const uint8_t*>(m.data) + size_t(m.rowPitch) * y,
                        size_t(kHighlightW) * 4);
        backing.mainColor.unmap();
        return bytes;
    }

    // The brightest pixel of the picture (by its green channel).
    static std::array<int, 3> brightestGreen(const std::vector<uint8_t>& bytes)
    {
        std::array<int, 3> best{0, 0, 0};
        for (size_t i = 0; i + 3 < bytes.size(); i += 4)
            if (bytes[i + 1] > best[1])
                best = {bytes[i], bytes[i + 1], bytes[i + 2]};
        return best;
    }

    Scene* scene = nullptr;
    SmartReference<MeshSceneObject> grid;
    std::unique_ptr<HighlightBacking> backingStore = std::make_unique<HighlightBacking>();
    HighlightBacking& backing = *backingStore;
};

TEST_F(HighlightGpuTest, TheSelectionShowsGreenAndFadesOutAfterAChange)
{
    VPGuideSelection guide;
    scene->selection.push_back(SmartReference<SceneObject>(grid.get()));
    struct Step {
        const char* what;
        int behavior;
        double now;
        float strength;  // of the full colour; 0: nothing drawn
    };
    // The selection changes at t = 100 (the first draw sees it).
    const Step steps[] = {
        {"the change", 1, 100.0, 1.0f},
        {"0.1 s later", 1, 100.1, std::pow(1.0f - 0.1f / 1.5f, 4.0f)},
        {"1.7 s later", 1, 101.7, 0.0f},
        {"the same set again does not restart it", 1, 101.8, 0.0f},
        {"always on", 2, 101.9, 1.0f},
        {"none", 0, 102.0, 0.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const std::array<int, 3> c = brightestGreen(drawn([&] { guide.draw(*scene, backing, s.behavior, s.now); }));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c[k], VPGuideSelection::kColor[k] * s.strength, 3.0f) << "channel " << k;
    }
    // Deselecting is a change too; a hidden selected object shows nothing.
    scene->selection.clear();
    drawn([&] { guide.draw(*scene, backing, 1, 200.0); });
    grid->setHidden(true, true);
    scene->selection.push_back(SmartReference<SceneObject>(grid.get()));
    EXPECT_EQ(brightestGreen(drawn([&] { guide.draw(*scene, backing, 1, 200.0); }))[1], 0);
}

TEST_F(HighlightGpuTest, TheOutlineShowsOnlyWhereItsMeshIsVisible)
{
    VPGuideOutline guide;
    scene->addObjectOutline(grid.get());
    // In the open: a yellow outline.
    std::array<int, 3> c = brightestGreen(drawn([&] { guide.draw(*scene, backing); }));
    EXPECT_NEAR(c[0], 255, 2);
    EXPECT_NEAR(c[1], 255, 2);
    EXPECT_NEAR(c[2], 0, 2);
    // Behind a nearer surface (the depth cleared to 0 stands for it): nothing, although
    // its mask is drawn without a depth test.
    c = brightestGreen(drawn([&] {
        rux::Render::setOutput(&backing.mainOutput);
        rux::Render::clear(rux::CLEAR_DEPTH, 0, 0, 0, 1, 0.0f, 0);
        guide.draw(*scene, backing);
    }));
    EXPECT_EQ(c[1], 0);
    scene->removeObjectOutline(grid.get());
}

}  // namespace
}  // namespace qorv
