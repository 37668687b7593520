// The selected project and new project options.
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Three projects stand in for the scene. The hooks they need are statics of LayerProject, shared
// by the whole test program, so each test installs them and takes them away again.
class ProjectSwitching : public testing::Test {
protected:
    void SetUp() override
    {
        LayerProject::environment = {[] { return uint64_t(0); }, [] { return false; }, [] { return true; }};
        // This hook and the next capture the fixture, so they must not outlive it.
        LayerProject::forEachSceneProject = [this](const std::function<void(LayerProject*)>& visit) {
            for (auto& p : projects)
                visit(p.get());
        };
        LayerProject::selectedProjectChanged = [this] { ++notifications; };
        for (int i = 0; i < 3; ++i)
            projects.push_back(std::make_unique<LayerProject>());
    }
    void TearDown() override
    {
        // The projects are destroyed with the fixture, after TearDown has run, so the static
        // pointer is dropped while they still exist.
        LayerProject::selected = nullptr;
        LayerProject::forEachSceneProject = nullptr;
        LayerProject::selectedProjectChanged = nullptr;
        LayerProject::clearRecompositePile();
        LayerProject::environment = LayerProject::kDefaultEnvironment;
    }
    static size_t count(const Compositor* c, const std::string& call)
    {
        // Matches whole recorded strings, so a call with any other argument is not counted.
        return size_t(std::count(c->calls.begin(), c->calls.end(), call));
    }

    std::vector<std::unique_ptr<LayerProject>> projects;
    int notifications = 0;
};

TEST_F(ProjectSwitching, SelectingLoadsOnceAndCleansTheOthers)
{
    LayerProject* a = projects[0].get();
    LayerProject* b = projects[1].get();
    EXPECT_TRUE(a->isUnloaded());
    LayerProject::setSelectedProject(a);
    EXPECT_EQ(LayerProject::selected, a);
    EXPECT_FALSE(a->isUnloaded());
    // Its first selection composites through the final compositor once.
    EXPECT_EQ(count(a->getFinalCompositor(), "render 0x1 target=0 flags=0x0 interactive=0"), 1u);
    // A project that was never selected is also told to clear its caches when another one is
    // chosen.
    EXPECT_EQ(count(projects[2]->getFinalCompositor(), "clearCaches"), 1u);
    EXPECT_EQ(notifications, 1);

    // Selecting it again does nothing, not even the notification.
    LayerProject::setSelectedProject(a);
    EXPECT_EQ(notifications, 1);

    // Another follows: the left project's caches go deeply.
    LayerProject::setSelectedProject(b);
    EXPECT_TRUE(a->isUnloaded());
    EXPECT_FALSE(b->isUnloaded());
    // None follows: the caches go, the heavy data stays.
    LayerProject::setSelectedProject(nullptr);
    EXPECT_EQ(LayerProject::selected, nullptr);
    EXPECT_FALSE(b->isUnloaded());
    // Three changes were announced: to the first project, to the second and to none. The repeated
    // selection added nothing.
    EXPECT_EQ(notifications, 3);
}

TEST_F(ProjectSwitching, NewOptionsRequestWhatTheyChange)
{
    // One row per change of options. A null reason means that no request may be left pending, and
    // flags is then 0.
    struct Case {
        const char* name;
        uint32_t width, height, usampP, uvpad;
        bool addTile;
        uint32_t flags;
        const char* reason;
        uint32_t paddingAfter;
    } cases[] = {
        {"nothing", 4096, 4096, 1, 16, false, 0, nullptr, 16},
        {"undersample only", 4096, 4096, 2, 16, false, 0x0A0, "Project Options undersample change.", 16},
        {"undersample 0 is 1", 4096, 4096, 0, 16, false, 0, nullptr, 16},
        {"double size", 8192, 8192, 1, 16, false, 0x2A0, "Project Options size change.", 32},
        {"half width", 2048, 4096, 1, 16, false, 0x2A0, "Project Options size change.", 11},
        {"both", 2048, 2048, 4, 16, false, 0x2A0, "Project Options size change.", 8},
        {"a tile", 4096, 4096, 1, 16, true, 0x2A0, "Project Options size change.", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerProject project;
        // Starts from the project's own options, so a row differs from them only in the fields set
        // below.
        LayerProject::ProjectOptions o = project.options;
        o.width = c.width;
        o.height = c.height;
        o.usampP = c.usampP;
        o.uvpad = c.uvpad;
        o.tmode = LayerProject::kTileModeUDIM;
        if (c.addTile)
            o.tiles.push_back(PaintingTileDesc());
        // Set on the project as well, so that the tile mode is equal on both sides and cannot
        // cause a request of its own.
        project.options.tmode = LayerProject::kTileModeUDIM;
        project.setProjectOptions(o);
        const LayerProject::CompositeRequest* request = LayerProject::findRequest(&project);
        if (c.reason) {
            // The lines below dereference the request, so a missing one has to end the test here.
            ASSERT_NE(request, nullptr);
            EXPECT_EQ(request->flags, c.flags);
            EXPECT_EQ(request->text, c.reason);
        } else {
            EXPECT_EQ(request, nullptr);
        }
        // Padding follows the size: 16 at 4096 square becomes 32 at 8192 and 8 at 2048. The 11 for
        // 2048 by 4096 fits the geometric mean, 16 * 0.707 = 11.3 rounded down.
        EXPECT_EQ(project.options.uvpad, c.paddingAfter);
        // An undersampling of 0 must be stored as at least 1, since sizes are divided by it.
        EXPECT_GE(project.options.usampP, 1u);
        if (c.flags & LayerProject::RequestInputMaps) {
            ASSERT_FALSE(project.getPaintingTiles().empty());
            // Tile width is the project width divided by the undersampling, for instance 2048 / 4
            // = 512.
            EXPECT_EQ(project.getPaintingTiles()[0].width, c.addTile ? 4096u : c.width / std::max(c.usampP, 1u));
        }
        // Requests are found by project address, and this project dies at the end of the pass. The
        // next one may get the same address and must not find an old request.
        LayerProject::clearRecompositePile();
    }
}

}  // namespace
}  // namespace qorv
