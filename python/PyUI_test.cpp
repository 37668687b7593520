// Script windows inside this process: a plug-in builds a window of controls, the test
// drives the native controls as the GUI would (clicks, slider moves, Return and Escape,
// list choices, drawers) and reads what the script's callables saw; then the window
// lifetimes: closing lets both sides go, the stop clears every control's callable, and
// a control kept past the stop runs nothing.
#include "python/PluginSystem.h"
#include "python/PyUI.h"
#include "python/PythonInstance.h"

#include "core/Timer.h"
#include "core/Log.h"
#include "effects/EffectFactory.h"
#include "gui/GuiTestSupport.h"
#include "gui/UIFrame.h"
#include "scene/Editor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qorv {
namespace {

void writeUiFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The script every test starts from: a "Tools" window of one control of each kind,
// each event appending its name to `events`; report() writes the events and a few
// values to the file the test names.
const char* const kToolsScript = R"(import json, os, qorv
events = []
w = qorv.UIWindow("Tools")
button = qorv.UIButton("Go")
button.onClick = lambda: events.append("click")
slider = qorv.UISliderFloat(0.0, 1.0, name="Amount")
slider.onChange = lambda: events.append("slider %.2f" % slider.value)
ints = qorv.UISliderInt(min=0, max=5)
ints.onChange = lambda: events.append("ints %d" % ints.value)
text = qorv.UITextField()
text.onChange = lambda: events.append("enter " + text.value)
text.onCancel = lambda: events.append("cancel")
number = qorv.UITextFieldInt()
number.onChange = lambda: events.append("number %d" % number.value)
check = qorv.UICheckBox("On")
check.onChange = lambda: events.append("check")
choice = qorv.UIListBox("Kind")
choice.addItem("a")
choice.addItem("b")
choice.onSelect = lambda: events.append("select %d" % choice.selectedItem)
inner = qorv.UIWindow("Inner")
inner.addElement(qorv.UILabel("inside"))
drawer = qorv.UIDrawer("More")
drawer.containedControl = inner
drawer.onOpenClose = lambda: events.append("drawer %s" % drawer.open)
for control in (button, slider, ints, text, number, check, choice, drawer):
    w.addElement(control)
    w.addReturn()

def report():
    with open(os.environ["PYUI_OUT"], "w") as out:
        json.dump({"events": events, "slider": slider.value, "ints": ints.value, "text": text.value,
                   "number": number.value}, out)
)";

class PyUITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        std::string pattern = std::string(home && *home ? home : "/tmp") + "/pyuiXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        setenv("XDG_DATA_HOME", mRoot.c_str(), 1);
        setenv("PYUI_OUT", (mRoot + "/report.json").c_str(), 1);
        mPlugins = mRoot + "/Quorvane Lantrix 5/plugins";
        mkdir((mRoot + "/Quorvane Lantrix 5").c_str(), 0700);
        mkdir(mPlugins.c_str(), 0700);
        ASSERT_TRUE(PythonInstance::init({}, ""));
        mGui.startPlatform();
        Log::clearLastError();
        mErrorsBefore = Log::getBufferLength(true);
        mLiveBefore = PyUILiveCount::sCount;
    }

    std::string newErrors() const
    {
        std::string all;
        Log::getBuffer(all, true);
        return all.size() > mErrorsBefore ? all.substr(mErrorsBefore) : std::string();
    }

    // Starts the named plug-in of the system and returns its instance.
    static PythonInstance* run(PluginSystem& system, const std::string& name)
    {
        for (const auto& entry : system.getEntries())
            if (entry->name == name) {
                system.onRunPlugin(*entry);
                return entry->instance;
            }
        return nullptr;
    }

    static AutoWindow* window(PythonInstance& instance, const std::string& title)
    {
        for (const auto& [w, id] : instance.getWindows())
            if (std::string(w->getText()) == title)
                return w;
        return nullptr;
    }

    template <typename T>
    static T* child(AutoWindow* w, size_t nth = 0)
    {
        for (const SmartReference<Control>& c : w->getChildren())
            if (auto* typed = dynamic_cast<T*>(c.get()); typed && nth-- == 0)
                return typed;
        return nullptr;
    }

    // Focus, type over the selection, commit (as Return or leaving the box does).
    static void typeInto(TextBox& box, const char* text)
    {
        box.setFocused(true);
        box.focusedInputText(text);
        box.textToValue();
    }

    std::string report(PythonInstance& instance)
    {
        instance.runString("report()");
        return readFile(mRoot + "/report.json");
    }

    std::string mRoot;
    std::string mPlugins;
    uint32_t mErrorsBefore = 0;
    int64_t mLiveBefore = 0;
    test::HeadlessGui mGui;
};

TEST_F(PyUITest, EventsOfEachControlRunTheScriptsCallablesOnce)
{
    writeUiFile(mPlugins + "/Tools.py", kToolsScript);
    PluginSystem system;
    PythonInstance* instance = run(system, "Tools");
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->isRunning()) << newErrors();
    // The inner window went into the drawer: only "Tools" is the plug-in's.
    EXPECT_EQ(instance->getWindowCount(), 1u);
    EXPECT_TRUE(instance->hasWindow("Tools"));
    EXPECT_FALSE(instance->hasWindow("Inner"));
    AutoWindow* tools = window(*instance, "Tools");
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->getId(), "py_Tools");

    // Values written by the script fire nothing.
    instance->runString("slider.value = 0.75\nints.value = 4\ntext.value = 'x'\ncheck.value = True\n");
    EXPECT_NE(report(*instance).find("\"events\": []"), std::string::npos) << report(*instance);

    child<PyUIButton::CallbackButton>(tools)->click();
    auto* slider = child<PyUISliderFloat::SliderFloat>(tools);
    ASSERT_NE(slider, nullptr);
    slider->getSlider()->setValue(0.25f);
    auto* ints = child<PyUISliderInt::SliderInt>(tools);
    ASSERT_NE(ints, nullptr);
    ints->getSlider()->setValue(2.0f);
    // Typing a number into the box beside the slider moves it.
    typeInto(*ints->getNumberBox(), "5");

    auto* text = child<PyUITextField::TextfieldString>(tools);
    ASSERT_NE(text, nullptr);
    typeInto(*text, "typed");
    text->enterCallback(text);
    text->cancelCallback(text);
    auto* number = child<PyUITextFieldInt::TextFieldInt>(tools);
    ASSERT_NE(number, nullptr);
    typeInto(*number, "42");
    number->enterCallback(number);

    auto* check = child<PyUICheckBox::CallbackCheckBox>(tools);
    ASSERT_NE(check, nullptr);
    check->callback(check);
    auto* list = child<PyUIListBox::CallbackListBox>(tools);
    ASSERT_NE(list, nullptr);
    list->selectItem(1, true);
    auto* drawer = child<PyUIDrawer::CallbackDrawer>(tools);
    ASSERT_NE(drawer, nullptr);
    drawer->setOpen(false);

    const std::string got = report(*instance);
    EXPECT_NE(got.find("\"events\": [\"click\", \"slider 0.25\", \"ints 2\", \"ints 5\", \"enter typed\", \"cancel\", "
                       "\"number 42\", \"check\", \"select 1\", \"drawer False\"]"),
              std::string::npos)
        << got;
    EXPECT_NE(got.find("\"number\": 42"), std::string::npos) << got;
    EXPECT_TRUE(newErrors().empty()) << newErrors();
    system.stopPlugin(instance);
}

TEST_F(PyUITest, WindowNamesAreUniquePerPlugin)
{
    writeUiFile(mPlugins + "/First.py",
              "import qorv\n"
              "w = qorv.UIWindow('Tools')\n"
              "try:\n"
              "    qorv.UIWindow('Tools')\n"
              "    raise AssertionError('a second Tools window was made')\n"
              "except NameError as e:\n"
              "    assert str(e) == 'Every UIWindow name must be unique.', str(e)\n");
    writeUiFile(mPlugins + "/Second.py", "import qorv\nw = qorv.UIWindow('Tools')\n");
    PluginSystem system;
    PythonInstance* first = run(system, "First");
    PythonInstance* second = run(system, "Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->isRunning());
    EXPECT_TRUE(second->isRunning()) << "another plug-in's Tools passes the check";
    EXPECT_EQ(first->getWindowCount(), 1u);
    const std::string errors = newErrors();
    EXPECT_NE(errors.find("Every UIWindow name must be unique."), std::string::npos) << errors;
    EXPECT_EQ(errors.find("AssertionError"), std::string::npos) << errors;

    // Hiding a window stops the plug-in that owns a window of that title: both own one.
    window(*first, "Tools")->onHide();
    EXPECT_FALSE(first->isRunning());
    EXPECT_FALSE(second->isRunning());
}

// A retitled window keeps its first id, so hiding it finds no plug-in by its new title;
// closing its frame by hand still closes the Python side.
TEST_F(PyUITest, HidingStopsThePluginUnlessTheWindowWasRetitled)
{
    writeUiFile(mPlugins + "/Hides.py", "import qorv\nw = qorv.UIWindow('Tools')\n");
    writeUiFile(mPlugins + "/Renames.py", "import qorv\nw = qorv.UIWindow('Tools')\nw.title = 'Other'\n");
    PluginSystem system;
    PythonInstance* hides = run(system, "Hides");
    ASSERT_TRUE(hides && hides->isRunning());
    SmartReference<Control> kept(window(*hides, "Tools"));
    static_cast<Window*>(kept.get())->onHide();
    EXPECT_FALSE(hides->isRunning());
    // The stop let go of the window's Python object.
    EXPECT_EQ(static_cast<PyAutoWindow*>(kept.get())->getPyObject(), nullptr);

    PythonInstance* renames = run(system, "Renames");
    ASSERT_TRUE(renames && renames->isRunning());
    AutoWindow* renamed = window(*renames, "Other");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->getId(), "py_Tools");
    renamed->onHide();
    EXPECT_TRUE(renames->isRunning());
    renamed->onDestroy();
    EXPECT_EQ(renames->getWindowCount(), 0u);
    EXPECT_FALSE(renames->isRunning()) << "its last window closed";
}

TEST_F(PyUITest, ClosingReleasesBothSidesAndTheStopClearsCallbacks)
{
    writeUiFile(mPlugins + "/Tools.py", kToolsScript);
    PluginSystem system;
    PythonInstance* instance = run(system, "Tools");
    ASSERT_TRUE(instance && instance->isRunning());

    // Many windows with controls made and closed: nothing stays behind.
    const char* const cycles = "def cycles(n):\n"
                               "    for i in range(n):\n"
                               "        x = qorv.UIWindow('Cycle')\n"
                               "        b = qorv.UIButton('b')\n"
                               "        b.onClick = lambda: None\n"
                               "        x.addElement(b)\n"
                               "        x.addElement(qorv.UISliderFloat())\n"
                               "        x.getElements()\n"
                               "        x.close()\n";
    ASSERT_TRUE(instance->runString(cycles));
    ASSERT_TRUE(instance->runString("import gc, sys, tracemalloc\n"
                                    "qorv.callbacks.onFrameUpdate = lambda: None\n"
                                    "cycles(200)\n"
                                    "gc.collect()\n"
                                    "start = sys.getrefcount(qorv.UIWindow)\n"
                                    "tracemalloc.start()\n"
                                    "before = tracemalloc.get_traced_memory()[0]\n"
                                    "cycles(10000)\n"
                                    "gc.collect()\n"
                                    "grown = tracemalloc.get_traced_memory()[0] - before\n"
                                    "tracemalloc.stop()\n"
                                    "assert grown < 64 * 1024, grown\n"
                                    "assert sys.getrefcount(qorv.UIWindow) == start, (sys.getrefcount(qorv.UIWindow), start)\n"))
        << newErrors();
    EXPECT_EQ(instance->getWindowCount(), 1u);
    const int64_t liveWithTools = PyUILiveCount::sCount;

    // A control the GUI still holds after the stop: its events run nothing.
    SmartReference<Control> button(child<PyUIButton::CallbackButton>(window(*instance, "Tools")));
    ASSERT_TRUE(button);
    system.stopPlugin(instance);
    EXPECT_FALSE(instance->isRunning());
    EXPECT_EQ(instance->getWindowCount(), 0u);
    EXPECT_EQ(static_cast<PyUIButton::CallbackButton*>(button.get())->onClick.callable, nullptr);
    static_cast<Button*>(button.get())->click();
    EXPECT_TRUE(newErrors().empty()) << newErrors();
    EXPECT_GT(liveWithTools, mLiveBefore);
    button = nullptr;
    EXPECT_EQ(PyUILiveCount::sCount, mLiveBefore);
}

// Frames made and destroyed by hand while the plug-in runs: onDestroy closes the Python
// side, the instance forgets the window, a new window of the same title may follow.
TEST_F(PyUITest, ReopeningAfterTheFrameClosed)
{
    writeUiFile(mPlugins + "/Tools.py",
              "import qorv\nw = qorv.UIWindow('Tools')\nqorv.callbacks.onFrameUpdate = lambda: None\n");
    PluginSystem system;
    PythonInstance* instance = run(system, "Tools");
    ASSERT_TRUE(instance && instance->isRunning());
    for (int i = 0; i < 50; ++i) {
        AutoWindow* w = window(*instance, "Tools");
        ASSERT_NE(w, nullptr);
        w->onDestroy();
        EXPECT_EQ(instance->getWindowCount(), 0u);
        instance->runString("w = qorv.UIWindow('Tools')\n");
    }
    EXPECT_TRUE(instance->isRunning());
    EXPECT_TRUE(newErrors().empty()) << newErrors();
    system.stopPlugin(instance);
    EXPECT_EQ(PyUILiveCount::sCount, mLiveBefore);
}

// Plug-ins that hold windows with controls, callbacks, and layer objects with their
// maps and value objects, run and refreshed away a hundred times: each refresh ends
// their interpreters with all of it alive, and nothing stays behind.
TEST_F(PyUITest, RefreshingPluginsThatHoldWindowsCallbacksAndLayers)
{
    if (!Editor::Main)
        Editor::Main = new Editor();
    registerEffectServices();
    Editor::Main->newScene(false);
    writeUiFile(mPlugins + "/Tools.py", kToolsScript);
    writeUiFile(mPlugins + "/Layers.py",
              "import qorv\n"
              "w = qorv.UIWindow('Layers')\n"
              "tp = qorv.TextureProjectObject()\n"
              "levels = tp.addLayer('Levels')\n"
              "fill = tp.addLayer('Fill')\n"
              "kept = [levels.maps.albedo['levelR'], fill.maps.albedo['channel'], fill.projection]\n"
              "b = qorv.UIButton('b')\n"
              "b.onClick = lambda: kept.append(levels.name)\n"
              "w.addElement(b)\n"
              "qorv.callbacks.onFrameUpdate = lambda: kept[0].getHandle('r')\n");
    PluginSystem system;
    for (int cycle = 0; cycle < 100; ++cycle) {
        for (const auto& entry : system.getEntries())
            system.onRunPlugin(*entry);
        for (const auto& entry : system.getEntries())
            ASSERT_TRUE(entry->instance->isRunning()) << entry->name << " in cycle " << cycle << "\n" << newErrors();
        AppClock::tick(-1.0f);
        system.update();
        system.refresh();
        // The program's tick: frames the stops queued for destruction go.
        UIFrame::updateAll();
    }
    EXPECT_TRUE(newErrors().empty()) << newErrors();
    EXPECT_EQ(PyUILiveCount::sCount, mLiveBefore);
}

// Callables that end what runs them: a button that closes its own window, one that
// shuts its plug-in down, a list whose selection clears it; and a list that fills its
// menu as it opens. The events finish, the
// plug-in stops once the callable returns, and later events run nothing.
TEST_F(PyUITest, CallablesThatCloseTheirOwnWindowOrPlugin)
{
    writeUiFile(mPlugins + "/Closer.py",
              "import qorv\n"
              "w = qorv.UIWindow('Closer')\n"
              "keep = qorv.UIWindow('Keep')\n"
              "closes = qorv.UIButton('close')\n"
              "closes.onClick = lambda: w.close()\n"
              "w.addElement(closes)\n"
              "ends = qorv.UIButton('end')\n"
              "ends.onClick = qorv.shutdownPlugin\n"
              "keep.addElement(ends)\n"
              "choice = qorv.UIListBox('c')\n"
              "choice.addItem('a')\n"
              "choice.onSelect = lambda: choice.clearItems()\n"
              "keep.addElement(choice)\n"
              "fills = qorv.UIListBox('f')\n"
              "def fill():\n"
              "    fills.clearItems()\n"
              "    for name in ('x', 'y'):\n"
              "        fills.addItem(name)\n"
              "fills.onMenuOpen = fill\n"
              "keep.addElement(fills)\n");
    PluginSystem system;
    PythonInstance* instance = run(system, "Closer");
    ASSERT_TRUE(instance && instance->isRunning()) << newErrors();
    SmartReference<Control> closes(child<PyUIButton::CallbackButton>(window(*instance, "Closer")));
    SmartReference<Control> ends(child<PyUIButton::CallbackButton>(window(*instance, "Keep")));
    SmartReference<Control> choice(child<PyUIListBox::CallbackListBox>(window(*instance, "Keep")));
    ASSERT_TRUE(closes && ends && choice);

    static_cast<Button*>(closes.get())->click();
    EXPECT_EQ(instance->getWindowCount(), 1u);
    EXPECT_TRUE(instance->isRunning());
    static_cast<ListBox*>(choice.get())->selectItem(0, true);
    EXPECT_EQ(static_cast<ListBox*>(choice.get())->getItemCount(), 0u);
    // The menu's opening fills it, the same each time.
    auto* fills = child<PyUIListBox::CallbackListBox>(window(*instance, "Keep"), 1);
    ASSERT_NE(fills, nullptr);
    for (int open = 0; open < 2; ++open) {
        fills->openCallback(fills);
        EXPECT_EQ(fills->getItemCount(), 2u);
    }
    static_cast<Button*>(ends.get())->click();
    EXPECT_FALSE(instance->isRunning());
    EXPECT_EQ(instance->getWindowCount(), 0u);
    static_cast<Button*>(closes.get())->click();
    static_cast<Button*>(ends.get())->click();
    EXPECT_TRUE(newErrors().empty()) << newErrors();
    closes = ends = choice = nullptr;
    UIFrame::updateAll();  // frames the stop queued for destruction, when an editor shows them
    EXPECT_EQ(PyUILiveCount::sCount, mLiveBefore);
}

}  // namespace
}  // namespace qorv
