// The writers that walk the scene object by object report a step per object on the
// progress panel, in order, so a long export shows it is moving; a listener on the
// panel records the bar values each one reports.

#include "io/export/ExportTestSupport.h"

#include "app/Progress.h"
#include "app/WindowSystem.h"
#include "io/export/SceneExportMap.h"

#include <string>
#include <utility>
#include <vector>

namespace qorv::testing {
namespace {

class ExportProgressTest : public ExportSceneTest {
public:
    void SetUp() override
    {
        ExportSceneTest::SetUp();
        WindowSystem::setHeadless(true);
        Progress::setListener([this](uint32_t row, float value) { heard.emplace_back(row, value); });
    }
    void TearDown() override
    {
        Progress::setListener(nullptr);
        while (Progress::isOpen())
            Progress::close();
        ExportSceneTest::TearDown();
    }

    std::vector<std::pair<uint32_t, float>> heard;
};

TEST_F(ExportProgressTest, EachObjectIsOneStepInOrder)
{
    for (const char* name : {"First", "Second", "Third", "Fourth"})
        meshObject(scene->root.get(), name, test::makeCube24(), {material("Red", 1, 0, 0)});
    // One step per export entry (the four meshes and the entries a new scene holds of
    // its own), each reported as it starts.
    SceneExportMap map;
    ASSERT_TRUE(map.init(scene->root));
    const uint32_t count = map.exportCount();
    ASSERT_GE(count, 4u);
    std::vector<std::pair<uint32_t, float>> steps;
    for (uint32_t e = 0; e < count; ++e)
        steps.emplace_back(0, float(e) / float(count));
    const auto withStart = [&](bool start, bool end) {
        std::vector<std::pair<uint32_t, float>> all;
        if (start)
            all.emplace_back(0, 0.0f);
        all.insert(all.end(), steps.begin(), steps.end());
        if (end)
            all.emplace_back(0, 1.0f);
        return all;
    };
    // OBJ and FBX mark their start at 0, FBX its end at 1; USD only steps.
    const struct {
        const char* file;
        std::vector<std::pair<uint32_t, float>> expected;
    } cases[] = {
        {"scene.obj", withStart(true, false)},
        {"scene.fbx", withStart(true, true)},
        {"scene.usda", withStart(false, false)},
    };
    for (const auto& c : cases) {
        heard.clear();
        // The window's Export button holds the panel open around the writers.
        Progress::open("Exporting...", true);
        EXPECT_TRUE(exportByExtension(folder / c.file)) << c.file;
        Progress::close();
        EXPECT_EQ(heard, c.expected) << c.file;
    }
}

}  // namespace
}  // namespace qorv::testing
