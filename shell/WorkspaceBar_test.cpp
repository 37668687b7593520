#include "shell/WorkspaceBar.h"

#include "app/UserKeys.h"
#include "gui/GUIDraw.h"
#include "gui/docking/TabBar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

TEST(WorkspaceBarTest, TabsOrderCyclingAndCallbacks)
{
    {
        SmartReference<WorkspaceBar> bar(new WorkspaceBar());
        EXPECT_EQ(WorkspaceBar::getInstance(), bar.get());
        bar->setBounds(GUIRect(0, 0, 600, 24));
        std::vector<std::string> chosen;
        bar->onSelect = [&](const std::string& name) { chosen.push_back(name); };
        for (const char* name : {"Classic", "Paint", "Bake"})
            bar->addWorkspace(name);
        bar->setBounds(GUIRect(0, 0, 600, 24));
        EXPECT_EQ(bar->getWorkspaceOrder(), "Classic;Paint;Bake;");
        EXPECT_EQ(bar->getSelected(), "Bake");

        bar->cycleNext();  // wraps to the first
        bar->cyclePrev();
        bar->cyclePrev();
        EXPECT_EQ(chosen, (std::vector<std::string>{"Classic", "Bake", "Paint"}));
        EXPECT_EQ(bar->getSelected(), "Paint");

        bar->removeWorkspace("Classic");
        bar->setBounds(GUIRect(0, 0, 600, 24));
        EXPECT_EQ(bar->getWorkspaceOrder(), "Paint;Bake;");
        EXPECT_EQ(bar->getSelected(), "Paint") << "removing another tab keeps the selection";

        // The workspace keys step through the tabs.
        UserKeys::clear();
        UserKeys::loadDefaultHotkeys();
        Input in;
        in.keys[Input::Ctrl].down = in.keys[Input::RightBracket].down = true;
        in.finalize(0.0);
        bar->globalInputKey(in);
        EXPECT_EQ(bar->getSelected(), "Bake");
        UserKeys::clear();
    }
    EXPECT_EQ(WorkspaceBar::getInstance(), nullptr);
    GUIDraw::destroy();
}

}  // namespace
}  // namespace qorv
