// The plug-in system and interpreter instances inside this process: discovery, command
// ids, the shared store, stops deferred while a script runs, and many start/stop/refresh
// cycles of plug-ins that hold callbacks and threads.
#include "python/PluginSystem.h"
#include "python/PythonInstance.h"

#include "app/InputCommand.h"
#include "app/KeyBind.h"
#include "app/UserKeys.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "gui/GuiTestSupport.h"
#include "gui/Menu.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace qorv {
namespace {

void writeFile(const std::string& path, const std::string& text)
{
    // The stream closes when the function returns, so the text is on disk before the next step
    // looks for the file.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A private per-user folder for this test process, then the interpreter.
class PluginSystemTest : public ::testing::Test {
protected:
    // Runs before each test and gives each one a new folder, so files of one test are not
    // discovered by another. The environment variable must be set before a PluginSystem is made,
    // since its constructor already searches the folders.
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        std::string pattern = std::string(home && *home ? home : "/tmp") + "/pluginsXXXXXX";
        // mkdtemp replaces the trailing X characters in place, so pattern holds the real folder
        // name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        setenv("XDG_DATA_HOME", mRoot.c_str(), 1);
        mPlugins = mRoot + "/Quorvane Lantrix 5/plugins";
        mkdir((mRoot + "/Quorvane Lantrix 5").c_str(), 0700);
        mkdir(mPlugins.c_str(), 0700);
        ASSERT_TRUE(PythonInstance::init({}, ""));
        Log::clearLastError();
        // Measured last, so messages logged while the interpreter starts do not count as errors of
        // the test.
        mErrorsBefore = Log::getBufferLength(true);
    }

    std::string newErrors() const
    {
        std::string all;
        Log::getBuffer(all, true);
        // The size is compared first because substr throws when the start lies past the end, as it
        // would had the log been shortened since SetUp.
        return all.size() > mErrorsBefore ? all.substr(mErrorsBefore) : std::string();
    }

    // Ticks until no instance of the system runs or the time is up.
    static bool tickUntilStopped(PluginSystem& system, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // The clock has to move for the periodic callbacks to fall due, since update compares
            // its due time with AppClock::Current.
            AppClock::tick(-1.0f);
            system.update();
            bool running = false;
            for (const auto& entry : system.getEntries())
                running = running || entry->instance->isRunning();
            // Stopped entries are not enough: retryAbandoned must also have nothing left.
            // Instances destroyed by a refresh no longer have an entry through which they could be
            // seen.
            if (!running && PythonInstance::retryAbandoned() == 0)
                return true;
            // Gives the scripts' own threads time to finish between two attempts.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::string mRoot;
    std::string mPlugins;
    uint32_t mErrorsBefore = 0;
};

// Covers each rule of the folder walk: "Tools" is one plug-in and hides helper.py, "Sub" is a
// submenu, "Empty" leaves nothing, the two reserved folder names are skipped, and notes.txt is no
// Python file. Folders come before files, so "Sub" and "Tools" precede "Tool".
TEST_F(PluginSystemTest, DiscoveryOrderAndCommandIds)
{
    mkdir((mPlugins + "/Tools").c_str(), 0700);
    writeFile(mPlugins + "/Tools/__main__.py", "x = 1\n");
    writeFile(mPlugins + "/Tools/helper.py", "x = 2\n");
    mkdir((mPlugins + "/Sub").c_str(), 0700);
    writeFile(mPlugins + "/Sub/A.py", "x = 3\n");
    mkdir((mPlugins + "/Empty").c_str(), 0700);
    mkdir((mPlugins + "/__pycache__").c_str(), 0700);
    writeFile(mPlugins + "/__pycache__/Cached.py", "x = 4\n");
    mkdir((mPlugins + "/site-packages").c_str(), 0700);
    writeFile(mPlugins + "/site-packages/Package.py", "x = 5\n");
    writeFile(mPlugins + "/Tool.py", "x = 6\n");
    writeFile(mPlugins + "/notes.txt", "not a plug-in\n");

    PluginSystem system;
    std::vector<std::string> found;
    // Leaves out plug-ins of the application's own folder, whose contents this test does not
    // control.
    for (const auto& entry : system.getEntries())
        if (entry->commandId.find("_User_") != std::string::npos)
            found.push_back(entry->menu + "|" + entry->name + "|" + entry->commandId);
    const std::vector<std::string> expected = {
        "Sub|A|edit_plugins_run_User_A",
        "|Tools|edit_plugins_run_User_Tools",
        "|Tool|edit_plugins_run_User_Tool",
    };
    EXPECT_EQ(found, expected);
    for (const auto& entry : system.getEntries())
        if (entry->name == "Tool") {
            // Pins the hash of "edit_plugins_run_User_Tool", so a change to the hash function that
            // would give commands other keys is noticed.
            EXPECT_EQ(entry->key, 0xaf15d6bc1edf96a9ull);
        }
    EXPECT_TRUE(newErrors().empty()) << newErrors();
}

// One instance writes and another reads, which shows that the store lies outside the single
// interpreters. A failed assert inside a script appears only in the log, so the empty error text
// at the end is what makes the Python checks count.
TEST_F(PluginSystemTest, StoreIsSharedAndHoldsPlainValuesOnly)
{
    PythonInstance first(nullptr, "");
    PythonInstance second(nullptr, "");
    first.start();
    second.start();
    ASSERT_TRUE(first.isRunning());
    // Storing None leaves the earlier value in place, so 'n' is still 1 for the reader. An
    // unsuitable value is refused with TypeError even when it is nested in a list, and nothing is
    // stored under its name.
    first.runString("import qorv\n"
                    "qorv.setStoreItem('k', [1, 'x', {'a': b'z', 2: (1.5, None, True)}, {3}])\n"
                    "qorv.setStoreItem('n', 1)\n"
                    "qorv.setStoreItem('n', None)\n"
                    "class C: pass\n"
                    "try:\n"
                    "    qorv.setStoreItem('bad', C())\n"
                    "    raise AssertionError('an object was stored')\n"
                    "except TypeError:\n"
                    "    pass\n"
                    "try:\n"
                    "    qorv.setStoreItem('bad', [len])\n"
                    "    raise AssertionError('a function was stored')\n"
                    "except TypeError:\n"
                    "    pass\n");
    // The list read back is a copy: after the append to v the stored one still has its 4 elements.
    second.runString("import qorv\n"
                     "v = qorv.getStoreItem('k')\n"
                     "assert v == [1, 'x', {'a': b'z', 2: (1.5, None, True)}, {3}], v\n"
                     "assert qorv.getStoreItem('n') == 1\n"
                     "assert qorv.getStoreItem('') is None\n"
                     "assert qorv.getStoreItem('bad') is None\n"
                     "assert qorv.getStoreItem('never') is None\n"
                     "v.append(5)\n"
                     "assert len(qorv.getStoreItem('k')) == 4\n");
    EXPECT_TRUE(newErrors().empty()) << newErrors();
}

TEST_F(PluginSystemTest, RunsReportWhenPythonIsNotRunningAndStopWaitsForTheScript)
{
    PythonInstance console(nullptr, "");
    // The instance was made but not started, so the command is refused and its text appears in the
    // log.
    EXPECT_FALSE(console.runString("x = 1"));
    EXPECT_NE(newErrors().find("Unable to run command, Python isn't running\nCommand was:\nx = 1"), std::string::npos)
        << newErrors();
    console.start();
    // shutdownPlugin from inside the script: the rest of the script still runs.
    console.runString("import qorv\nqorv.shutdownPlugin()\nqorv.setStoreItem('after', 'ran')\n");
    // The deferred stop has been carried out by the time runString returns; no tick is needed for
    // a script without threads.
    EXPECT_FALSE(console.isRunning());
    // A second instance has to look for 'after', since the console has stopped. The value can be
    // there only if the line after shutdownPlugin was executed.
    PythonInstance reader(nullptr, "");
    reader.start();
    reader.runString("import qorv\nassert qorv.getStoreItem('after') == 'ran'\n");
    // The log already holds the message provoked at the start of this test, so it searches for a
    // failed assert instead of expecting no errors.
    EXPECT_EQ(newErrors().find("AssertionError"), std::string::npos) << newErrors();
}

// Four scripts cover the ways a plug-in can be busy when it is stopped: registered callbacks, a
// daemon thread, an ordinary thread, and a callback that raises.
TEST_F(PluginSystemTest, StartStopAndRefreshCyclesWithCallbacksAndThreads)
{
    writeFile(mPlugins + "/Frames.py",
              "import qorv\n"
              "count = [0]\n"
              "def frame():\n"
              "    count[0] += 1\n"
              "qorv.callbacks.onFrameUpdate = frame\n"
              "qorv.callbacks.onShutdownPlugin = lambda: None\n");
    writeFile(mPlugins + "/Daemon.py",
              "import threading, time, qorv\n"
              "threading.Thread(target=time.sleep, args=(0.02,), daemon=True).start()\n"
              "qorv.callbacks.onPeriodicUpdate = lambda: None\n");
    writeFile(mPlugins + "/Worker.py",
              "import threading, time\n"
              "threading.Thread(target=time.sleep, args=(0.01,)).start()\n");
    // Dividing by zero logs an error whenever the callback runs, so this test makes no claim about
    // the log.
    writeFile(mPlugins + "/Fails.py", "import qorv\nqorv.callbacks.onFrameUpdate = lambda: 1 / 0\n");

    PluginSystem system;
    for (int cycle = 0; cycle < 100; ++cycle) {
        // The item is a toggle: a plug-in left running by the cycle before is stopped here, one
        // that has ended is started.
        for (const auto& entry : system.getEntries())
            system.onRunPlugin(*entry);
        AppClock::tick(-1.0f);
        system.update();
        if (cycle % 3 == 0) {
            for (const auto& entry : system.getEntries())
                if (entry->instance->isRunning())
                    system.onRunPlugin(*entry);  // stop from the menu item
        }
        // The two conditions mix over six cycles: 0 stops and refreshes, 1 does neither, 2 only
        // refreshes, 3 only stops, 4 only refreshes, 5 does neither. Over 100 cycles that is 34
        // rounds of stops and 50 refreshes, some of them while threads are still alive.
        if (cycle % 2 == 0)
            system.refresh();
    }
    for (const auto& entry : system.getEntries())
        if (entry->instance->isRunning())
            system.stopPlugin(entry->instance);
    // The stops above may be waiting for threads, so update has to be called until they succeed.
    EXPECT_TRUE(tickUntilStopped(system, 30.0));
    // A stop completed later must clear the mark as well, not only one that succeeds at once.
    for (const auto& entry : system.getEntries())
        EXPECT_FALSE(entry->checked) << entry->name;
}

// The menu as text: items by caption, "-" for separators, submenus as "Name[...]",
// checked items with a leading "*".
std::string describe(const Menu& menu, unsigned first = 0)
{
    // Submenus are described from their first item; first applies to the outer menu alone, where
    // the tests use it to leave out the fixed head.
    std::string text;
    for (unsigned i = first; i < menu.getItemCount(); ++i) {
        const Menu::MenuItem* item = menu.getItem(int(i));
        if (!text.empty())
            text += ",";
        // Asks the item's own function for the mark, so the text shows the plug-in's present state
        // without rebuilding the menu.
        if (item->checkedFunc && item->checkedFunc(int(i)))
            text += "*";
        text += item->caption.empty() ? "-" : item->caption;
        if (item->submenu)
            text += "[" + describe(*item->submenu) + "]";
    }
    return text;
}

// Searches the top level only; an item inside a submenu gives -1, as does an unknown caption.
int findItem(const Menu& menu, const std::string& caption)
{
    for (unsigned i = 0; i < menu.getItemCount(); ++i)
        if (menu.getItem(int(i))->caption == caption)
            return int(i);
    return -1;
}

// The plug-in menu built from the system's data on a headless GUI: its fixed head, the
// folder layout, check marks that follow the plug-ins, the hotkey of "Run Again", a
// deferred refresh, and items that outlive their plug-in.
TEST_F(PluginSystemTest, MenuFollowsThePlugins)
{
    test::HeadlessGui gui;
    gui.startPlatform();
    // Emptied and loaded before the system is made: the plug-ins register their commands in this
    // table, and clearing it later would remove them. The defaults supply the key for "Run Again".
    UserKeys::clear();
    UserKeys::loadDefaultHotkeys();

    mkdir((mPlugins + "/Docs").c_str(), 0700);
    writeFile(mPlugins + "/Docs/readme.txt", "no plug-in here\n");
    mkdir((mPlugins + "/Sub").c_str(), 0700);
    mkdir((mPlugins + "/Sub/Deeper").c_str(), 0700);
    writeFile(mPlugins + "/Sub/Deeper/B.py", "x = 1\n");
    writeFile(mPlugins + "/Sub/A.py", "x = 1\n");
    mkdir((mPlugins + "/Tools").c_str(), 0700);
    writeFile(mPlugins + "/Tools/__main__.py", "x = 1\n");
    writeFile(mPlugins + "/Keep.py", "import qorv\nqorv.callbacks.onFrameUpdate = lambda: None\n");
    writeFile(mPlugins + "/Once.py", "x = 1\n");

    // The test holds its own reference, so the menu is still there after the system has been
    // destroyed.
    SmartReference<Menu> menu(new Menu(true));
    auto system = std::make_unique<PluginSystem>();
    system->setMenu(menu.get());
    // The first 86 characters end inside "Deeper", enough to cover the fixed head and the start of
    // the plug-ins.
    EXPECT_EQ(describe(*menu, 0).substr(0, 86),
              "Run Again,Refresh,-,Show User Plugin Folder,Show Default Plugin Folder,-,Docs[],Sub[De");
    // Two commands, a separator, two folder items and a separator take the indices 0 to 5.
    const unsigned head = 6;
    // The application folder ships no plug-ins here; the user's follow in listing order.
    EXPECT_EQ(describe(*menu, head), "Docs[],Sub[Deeper[B],A],Tools,Keep,Once");
    EXPECT_EQ(menu->getItem(0)->keyBind.name, std::string("edit_plugins_run_last_plugin"));
    const int keep = findItem(*menu, "Keep");
    ASSERT_GE(keep, 0);
    EXPECT_EQ(menu->getItem(keep)->keyBind.name, std::string("edit_plugins_run_User_Keep"));
    EXPECT_FALSE(menu->getItem(keep)->checkable) << "the mark comes from the plug-in, not the item";

    // Chosen: a plug-in that keeps callbacks stays checked; one that ends at once does not.
    EXPECT_TRUE(menu->selectItem(keep, true));
    EXPECT_TRUE(menu->selectItem(findItem(*menu, "Once"), true));
    // No tick has passed since the choice, so "Once" ended and lost its mark within selectItem
    // itself.
    EXPECT_EQ(describe(*menu, head), "Docs[],Sub[Deeper[B],A],Tools,*Keep,Once");
    EXPECT_EQ(PluginSystem::getLastRun(), "Once");

    // Choosing a running plug-in stops it; "Run Again" (Shift+Ctrl+P) toggles the last
    // plug-in started from its item.
    EXPECT_TRUE(menu->selectItem(keep, true));
    EXPECT_EQ(describe(*menu, head), "Docs[],Sub[Deeper[B],A],Tools,Keep,Once");
    EXPECT_EQ(PluginSystem::getLastRun(), "Once") << "a stop is not a run";
    menu->selectItem(keep, true);
    EXPECT_EQ(PluginSystem::getLastRun(), "Keep");
    Input input{};
    input.keyEvent(Input::Shift, true);
    input.keyEvent(Input::Ctrl, true);
    input.keyEvent(Input::P, true);
    input.finalize(0.0);
    menu->globalInputKey(input);
    EXPECT_EQ(describe(*menu, head), "Docs[],Sub[Deeper[B],A],Tools,Keep,Once") << "Run Again stopped Keep";
    menu->globalInputKey(input);
    EXPECT_EQ(describe(*menu, head), "Docs[],Sub[Deeper[B],A],Tools,*Keep,Once") << "and runs it again";
    // Stops "Keep" again, so that the comparisons around the refresh start with no plug-in
    // checked.
    menu->selectItem(keep, true);

    // "Refresh" waits for the next update; an item kept from the old menu whose plug-in
    // is gone does nothing.
    SmartReference<Menu::MenuItem> old(menu->getItem(findItem(*menu, "Once")));
    std::remove((mPlugins + "/Once.py").c_str());
    writeFile(mPlugins + "/New.py", "x = 1\n");
    EXPECT_TRUE(menu->selectItem(findItem(*menu, "Refresh"), true));
    EXPECT_TRUE(system->isRefreshPending());
    // The file is already deleted, but the menu still shows "Once": the request alone changes
    // nothing.
    EXPECT_EQ(describe(*menu, head), "Docs[],Sub[Deeper[B],A],Tools,Keep,Once");
    system->update();
    EXPECT_FALSE(system->isRefreshPending());
    EXPECT_EQ(describe(*menu, head), "Docs[],Sub[Deeper[B],A],Tools,Keep,New");
    // The handler looks up its command id, finds no entry and returns. Had it kept a pointer to
    // the entry, it would now reach freed memory.
    old->callback(menu.get());
    EXPECT_EQ(system->findEntry("edit_plugins_run_User_Once"), nullptr);

    // A file run directly joins at the end, unchecked even while it runs.
    writeFile(mRoot + "/Dropped.py", "import qorv\nqorv.callbacks.onFrameUpdate = lambda: None\n");
    // The file lies outside the plug-in folder, so it was not discovered; it is appended to the
    // existing menu, after "New" and without a rebuild.
    ASSERT_TRUE(system->addAndRunPlugin((mRoot + "/Dropped.py").c_str()));
    EXPECT_EQ(describe(*menu, head), "Docs[],Sub[Deeper[B],A],Tools,Keep,New,Dropped");
    // Remembered for use after the menu has been emptied, when the index no longer belongs to an
    // item.
    const int dropped = findItem(*menu, "Dropped");
    EXPECT_TRUE(system->findEntry("edit_plugins_run_User_Dropped")->instance->isRunning());
    system->stopPlugin(system->findEntry("edit_plugins_run_User_Dropped")->instance);
    // Lets the stop finish before the system is destroyed, so the next step tests the menu and not
    // a running plug-in.
    EXPECT_TRUE(tickUntilStopped(*system, 30.0));

    // The system goes, the menu stays: nothing in it may reach the destroyed system.
    system.reset();
    // The destructor cleared the menu because its items captured the system; this count proves
    // that none stayed behind.
    EXPECT_EQ(menu->getItemCount(), 0u);
    EXPECT_FALSE(menu->selectItem(dropped, true));
    // The key table is shared by the whole process, so it is left empty for the tests that follow.
    UserKeys::clear();
    EXPECT_TRUE(newErrors().empty()) << newErrors();
}

}  // namespace
}  // namespace qorv
