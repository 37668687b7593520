/*
 * Builds the bake project's output drawer and a small hand-made window, then checks both by
 * reading their elements back and driving them as a user would. Controls are looked up by a kind
 * string plus their place among controls of that kind, so the row-order check and the later
 * lookups share one naming. The first test is one sequence on one project, where later steps start
 * from the state earlier ones left. The second cuts the text report into names and numbers and
 * compares them with a control's real bounds.
 */
#include "bake/BakerPanelReport.h"
#include "bake/BakerSceneObjects.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The first cast that succeeds decides, so a class derived from another listed one must be tested
// before its base. An empty result marks a control of no listed kind, which the row check skips.
std::string bakerOutputKind(Control* c) {
    if (dynamic_cast<TextBox*>(c))
        return "[box]";
    if (dynamic_cast<Spinner*>(c))
        return "[spinner]";
    if (dynamic_cast<Slider*>(c))
        return std::string("slider ") + c->getText();
    if (dynamic_cast<ListBox*>(c))
        return std::string("list ") + c->getText();
    if (dynamic_cast<Button*>(c))
        return std::string("button ") + c->getText();
    if (dynamic_cast<Drawer*>(c))
        return std::string("drawer ") + c->getText();
    if (dynamic_cast<Text*>(c))
        return std::string("text ") + c->getText();
    return "";
}

// `nth` counts from zero among controls of the same kind: && reaches `nth--` only after the kind
// matched, so other controls use up nothing. Asking for "[box]" 2 passes the path box (2) and the
// samples box (1) and returns the softening box (0). Null when there are too few.
template <class T>
T* bakerOutputFind(AutoWindow& window, const std::string& kind, int nth = 0) {
    for (size_t i = 0; i < window.getElementCount(); ++i)
        if (Control* c = window.getElement(i).get(); c && bakerOutputKind(c) == kind && nth-- == 0)
            return dynamic_cast<T*>(c);
    return nullptr;
}

// What a user typing into the box does.
void bakerOutputType(TextBox& box, const char* text) {
    // Selecting everything first makes the typed text replace the old value instead of joining it;
    // textToValue then passes it to the tracked field.
    box.setFocused(true);
    box.selectAll();
    box.focusedInputText(text);
    box.textToValue();
    box.setFocused(false);
}

const char* sBakerChosenPath = nullptr;
bool bakerOutputPanel(const FileSystem::PanelRequest& request, std::vector<std::string>& chosen) {
    EXPECT_EQ(request.kind, FileSystem::PanelRequest::Kind::Save);
    if (!sBakerChosenPath)
        return false;
    chosen.push_back(sBakerChosenPath);
    return true;
}

// The drawer's rows in order, each editing its own field: the samples spinner steps
// through the powers of two, a typed count or softening is kept to its range, the size
// box works only for "Custom" padding, and "..." stores the chosen file relative to the
// project folder and keeps the path when cancelled.
TEST(BakerOutputPanelTest, RowsInOrderEditTheirFields) {
    SmartReference<Scene> scene(new Scene());
    SmartReference<BakerSceneObject> project(new BakerSceneObject(scene.get()));
    SmartReference<AutoWindow> window(new AutoWindow());
    project->placeOutputGUI(window.get());

    std::vector<std::string> kinds;
    for (size_t i = 0; i < window->getElementCount(); ++i)
        if (Control* c = window->getElement(i).get(); c && !bakerOutputKind(c).empty())
            kinds.push_back(bakerOutputKind(c));
    // The two drawers count as one element each: their contents sit in windows of their own and do
    // not appear in this list.
    const std::vector<std::string> expected = {
        "[box]", "button ...", "text Samples:", "[box]", "[spinner]", "slider Soften", "[box]",
        "list Format", "button Export PSD", "list Padding", "text Padding Size: ", "[box]",
        "drawer Tiles", "drawer Maps"};
    EXPECT_EQ(kinds, expected);

    auto* spinner = bakerOutputFind<Spinner>(*window, "[spinner]");
    ASSERT_NE(spinner, nullptr);
    // The spinner's setter looks just at whether the new value is above the count, then steps to
    // the neighbouring power of two: 3 goes up to 4 or down to 2. The ends hold, at 32 and at 1.
    const struct {
        uint32_t before;
        float delta;
        uint32_t after;
    } steps[] = {{16, 1, 32}, {32, 1, 32}, {32, -1, 16}, {3, 1, 4}, {3, -1, 2}, {2, -1, 1}, {1, -1, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.before << " by " << step.delta);
        project->outputSamples = step.before;
        spinner->setValue((float)step.before + step.delta);
        EXPECT_EQ(project->outputSamples, step.after);
    }
    auto* samples = bakerOutputFind<TextBox>(*window, "[box]", 1);
    ASSERT_NE(samples, nullptr);
    bakerOutputType(*samples, "500");
    EXPECT_EQ(project->outputSamples, BakerSceneObject::kMaxSamples);

    auto* soften = bakerOutputFind<TextBox>(*window, "[box]", 2);
    ASSERT_NE(soften, nullptr);
    bakerOutputType(*soften, "3");
    EXPECT_FLOAT_EQ(project->outputSoften, 1.0f);
    bakerOutputFind<Slider>(*window, "slider Soften")->setValue(0.25f);
    EXPECT_FLOAT_EQ(project->outputSoften, 0.25f);

    auto* padding = bakerOutputFind<ListBox>(*window, "list Padding");
    auto* size = bakerOutputFind<TextBox>(*window, "[box]", 3);
    ASSERT_TRUE(padding && size);
    // Building the drawer already ran onAdjustPadding, so the size box is disabled before anything
    // is selected.
    EXPECT_FALSE(size->getEnabled() || size->getPickable()) << "Moderate padding has no size";
    // Item 3 is "Custom"; selecting it must run the list's change callback, since that is what
    // turns the size box on.
    padding->selectItem(3, true);
    EXPECT_EQ(project->edgePadding, 3u);
    EXPECT_TRUE(project->customPadding && size->getEnabled() && size->getPickable());
    bakerOutputType(*size, "12");
    EXPECT_FLOAT_EQ(project->edgePaddingSize, 12.0f);
    padding->selectItem(0, true);
    EXPECT_FALSE(project->customPadding || size->getEnabled());

    // The panel function and the project folder belong to the whole process, so both are put back
    // below. Nothing between uses ASSERT, which would leave the test early and carry them into
    // later tests.
    FileSystem::setPanelFunction(&bakerOutputPanel);
    const std::string folder = FileSystem::getProjectDirectory();
    {
        FileSystem::setProjectDirectory("/tmp/bake-output-panel/");
        sBakerChosenPath = "/tmp/bake-output-panel/maps/rock.png";
        bakerOutputFind<Button>(*window, "button ...")->callback(nullptr);
        EXPECT_EQ(project->outputPath, "maps/rock.png");
        sBakerChosenPath = nullptr;
        // Called directly because the button's callback drops the result, and a cancelled panel
        // has to report false.
        EXPECT_FALSE(project->onChangeOutputPath());
        EXPECT_EQ(project->outputPath, "maps/rock.png") << "a cancelled panel keeps the path";
    }
    FileSystem::setProjectDirectory(folder.c_str());
    FileSystem::setPanelFunction(nullptr);
}

// The window tests' report names each shown control by its label, or by the label before
// it and its place after that; a name met again is counted; hidden controls and closed
// drawers' contents are left out; places are pixels from the window's top left.
TEST(BakerOutputPanelTest, TheControlReportNamesWhatShows) {
    SmartReference<AutoWindow> root(new AutoWindow());
    root->emplaceElement<Text>("Samples:");
    root->emplaceElement<TextBox>();
    root->emplaceElement<Spinner>(nullptr);
    root->addReturn();
    root->emplaceElement<Button>("Start");
    root->emplaceElement<Button>("Start");
    root->emplaceElement<Button>("Gone")->setHidden(true);
    root->addReturn();
    bool open = false;
    if (AutoWindow* closed = root->placeGUIDrawer("Closed", &open, nullptr, nullptr))
        closed->emplaceElement<Button>("Inside");
    // The bounds come before the arranging, which lays the rows out inside them. The height of 300
    // is used again below to turn heights into distances from the top.
    root->setBounds(GUIRect::fromXYWH(0.0f, 0.0f, 400.0f, 300.0f));
    root->arrangeElements();

    std::vector<std::string> names;
    std::vector<std::vector<int>> places;
    const std::string text = BakerPanelReport::describe(*root);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        names.push_back(line.substr(0, line.find('\t')));
        std::vector<int> values;
        // Each value starts after a tab, and stoi stops at the next one, so the rest of the line
        // need not be cut up.
        for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', tab + 1))
            values.push_back(std::stoi(line.substr(tab + 1)));
        places.push_back(values);
        at = end + 1;
    }
    // The text box and spinner have no label, so they count on from "Samples:". The hidden "Gone"
    // and the closed drawer's "Inside" are missing, while the drawer itself stays.
    const std::vector<std::string> expected = {"Samples:", "Samples:>1", "Samples:>2", "Start", "Start#2", "Closed"};
    // Stops here on a mismatch, because the checks below index `places` and rely on entry 3 being
    // the first "Start".
    ASSERT_EQ(names, expected);
    const Control* start = nullptr;
    for (size_t i = 0; i < root->getElementCount() && !start; ++i)
        if (Control* c = root->getElement(i).get(); c && std::string(c->getText()) == "Start")
            start = c;
    ASSERT_NE(start, nullptr);
    const GUIRect bounds = start->getWorldBounds();
    // Bounds are measured upward from the bottom and the report downward from the top: an upper
    // edge at 290 in this 300-high window is reported as 10.
    const std::vector<int> startPlace = {(int)std::lround(bounds.getX0()), (int)std::lround(300.0f - bounds.getY1()),
                                         (int)std::lround(bounds.getWidth()), (int)std::lround(bounds.getHeight()), 1,
                                         (int)std::lround(300.0f - bounds.getY1()),
                                         (int)std::lround(bounds.getHeight())};
    EXPECT_EQ(places[3], startPlace);
    EXPECT_LT(places[0][1], places[3][1]) << "the first row is nearer the top";
}

}  // namespace
}  // namespace qorv
