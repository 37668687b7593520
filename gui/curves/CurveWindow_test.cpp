// The curve window over one or several cameras' curves: the channel shown, the RGB
// editor's backdrop curves, Save and Load through the file panels, the shipped presets,
// Clear, and what destroying the window drops.

#include "gui/curves/CurveWindow.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "geometry/Spline.h"
#include "gui/CurvePreset.h"
#include "gui/GUIDraw.h"  // the window's texture references
#include "gui/ListBox.h"
#include "spline/SplineEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

namespace qorv {
namespace {

std::string sCurvePanelAnswer;
// Counts cancelled panels too, so a test can tell a panel that was refused from one that never
// opened.
int sCurvePanelsShown = 0;

// Replaces the real file panel for Save and Load alike, so both must offer lqcurve as their first
// extension. An empty answer acts as a cancelled panel: it returns false and leaves chosen
// untouched.
bool answerCurvePanel(const FileSystem::PanelRequest& request, std::vector<std::string>& chosen)
{
    ++sCurvePanelsShown;
    EXPECT_EQ(request.extensions.front(), "lqcurve");
    if (sCurvePanelAnswer.empty())
        return false;
    chosen.push_back(sCurvePanelAnswer);
    return true;
}

// Two cameras' four curves each, and the window over them.
class CurveWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        mFolder = ::testing::TempDir() + "curve_window_" + std::to_string(getpid());
        FileSystem::createFolder(mFolder.c_str());
        FileSystem::setPanelFunction(&answerCurvePanel);
        // These are file-level variables that outlive a test, so each test starts by resetting
        // them.
        sCurvePanelAnswer.clear();
        sCurvePanelsShown = 0;
        for (Spline& s : curves)
            CurvePreset::setIdentity(s);
        window = new CurveWindow();
        window->onCurvesChanged = [this] { ++changes; };
    }
    void TearDown() override
    {
        FileSystem::setPanelFunction(nullptr);
        // rmdir removes only an empty folder, so the saved file has to go first. In tests that
        // saved nothing this remove fails and its result is ignored.
        std::remove((mFolder + "/look.lqcurve").c_str());
        ::rmdir(mFolder.c_str());
    }
    // Camera c's channel k.
    Spline& curve(int c, int k) { return curves[c * 4 + k]; }
    // Lists camera 0 first in each channel, which makes it the edited one and camera 1 the
    // follower. For example, curve(1, 2) is curves[6], camera 1's blue.
    void setTwoCameras()
    {
        window->setSplines({&curve(0, 0), &curve(1, 0)}, {&curve(0, 1), &curve(1, 1)}, {&curve(0, 2), &curve(1, 2)},
                           {&curve(0, 3), &curve(1, 3)});
    }

    std::string mFolder;
    // The window keeps raw pointers to these. Members are destroyed in reverse order, so declaring
    // the curves first means the window's reference is released while they still exist.
    Spline curves[8];
    SmartReference<CurveWindow> window;
    int changes = 0;
};

TEST_F(CurveWindowTest, TheChannelListShowsOneEditorAndRgbDrawsTheOthersBehind)
{
    EXPECT_STREQ(window->getText(), "Curve Editor");
    EXPECT_EQ(window->getId(), "curve");
    EXPECT_EQ(window->getShownChannel(), CurveWindow::Master);
    EXPECT_EQ(window->getChannelList()->getSelectedItem(), 3);
    setTwoCameras();
    EXPECT_TRUE(window->splinesSet);
    for (int shown = 0; shown < 4; ++shown) {
        window->getChannelList()->selectItem(shown, true);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(window->getEditor(CurveWindow::Channel(i))->getHidden(), i != shown) << shown << " " << i;
    }
    EXPECT_EQ(window->getEditor(CurveWindow::Green)->getSpline(), &curve(0, 1));
    const std::vector<SplineEditor::Backdrop>& behind = window->getEditor(CurveWindow::Master)->getBackdropCurves();
    ASSERT_EQ(behind.size(), 3u);
    // Index 2 is the blue curve of camera 0: backdrops come from the edited camera, not from a
    // follower.
    EXPECT_EQ(behind[2].spline, &curve(0, 2));
    EXPECT_FLOAT_EQ(behind[2].color.z, 0.25f);
    EXPECT_FLOAT_EQ(behind[2].color.y, 0.125f);
    EXPECT_FLOAT_EQ(behind[2].color.w, 0.25f);
    // Setting the curves again does not pile up backdrops.
    setTwoCameras();
    EXPECT_EQ(window->getEditor(CurveWindow::Master)->getBackdropCurves().size(), 3u);
    // A missing channel: nothing to save or load.
    window->setSplines(&curve(0, 0), nullptr, &curve(0, 2), &curve(0, 3));
    EXPECT_FALSE(window->splinesSet);
}

TEST_F(CurveWindowTest, SaveAndLoadNeedCurvesAndReachEveryCamera)
{
    // Without curves neither panel opens.
    window->onSave();
    window->onOpen();
    EXPECT_EQ(sCurvePanelsShown, 0);
    EXPECT_EQ(changes, 0);

    setTwoCameras();
    // The three numbers of a handle are x, y and the second derivative; the 1.2 is looked for
    // again after loading.
    curve(0, 3).handles = {{0, 0, 0}, {0.5f, 0.6f, 1.2f}, {1, 1, 0}};
    sCurvePanelAnswer = mFolder + "/look.lqcurve";
    window->onSave();
    EXPECT_EQ(sCurvePanelsShown, 1);
    EXPECT_EQ(changes, 0);

    // With the edited curve back to two handles, the three found below can have come only from the
    // file.
    CurvePreset::setIdentity(curve(0, 3));
    window->onOpen();
    EXPECT_EQ(sCurvePanelsShown, 2);
    EXPECT_EQ(changes, 1);
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(curve(c, 3).handles.size(), 3u) << c;
        EXPECT_FLOAT_EQ(curve(c, 3).handles[1].secondDerivative, 1.2f);
        EXPECT_EQ(curve(c, 0).handles.size(), 2u);
    }
    // A cancelled panel and a file that is not there change nothing.
    sCurvePanelAnswer.clear();
    window->onOpen();
    sCurvePanelAnswer = mFolder + "/absent.lqcurve";
    window->onOpen();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(window->getPresetList()->getSelectedItem(), -1);
}

TEST_F(CurveWindowTest, ShippedPresetsAreListedAndHoldFourSmoothCurves)
{
    const std::vector<std::string>& names = CurveWindow::presetNames();
    std::vector<std::string> files;
    FileSystem::listDirectory(files, "data/post/curve", FileType::TypeList(FileType::TYPE_LQCURVE));
    // An empty folder would let the loop below pass without checking a single preset.
    ASSERT_FALSE(files.empty());
    ASSERT_EQ(names.size(), files.size());
    EXPECT_EQ(window->getPresetList()->getItemCount(), 3u + names.size());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        Spline read[4];
        Spline* into[4] = {&read[0], &read[1], &read[2], &read[3]};
        ASSERT_TRUE(CurvePreset::readFile(file.c_str(), into));
        for (Spline& s : read) {
            ASSERT_GE(s.handles.size(), 2u);
            EXPECT_EQ(s.handles.front().x, 0.0f);
            EXPECT_EQ(s.handles.back().x, 1.0f);
            // Derivatives are taken as stored: they must be the curve's own.
            Spline derived = s;
            derived.computeDerivatives();
            for (size_t i = 0; i < s.handles.size(); ++i)
                EXPECT_NEAR(s.handles[i].secondDerivative, derived.handles[i].secondDerivative, 1e-4f);
        }
    }
    // Choosing one loads it into every camera.
    setTwoCameras();
    window->onPresetCurves("Contrast");
    EXPECT_EQ(changes, 1);
    // The RGB curve is checked on camera 1 to show that the preset reached the follower. The red
    // curve of this preset has just two handles.
    EXPECT_EQ(curve(1, 3).handles.size(), 4u);
    EXPECT_EQ(curve(0, 0).handles.size(), 2u);
}

TEST_F(CurveWindowTest, ClearGivesEveryCameraTheIdentityAndDestroyDropsTheCurves)
{
    setTwoCameras();
    // Three handles each, so a curve that Clear missed would fail the count of two.
    for (Spline& s : curves)
        s.handles = {{0, 0.2f, 0}, {0.4f, 0.9f, 0}, {1, 0.3f, 0}};
    window->onClear();
    // Eight curves were rewritten, yet the change is reported once.
    EXPECT_EQ(changes, 1);
    for (const Spline& s : curves) {
        ASSERT_EQ(s.handles.size(), 2u);
        EXPECT_EQ(s.handles[1].x, 1.0f);
        EXPECT_EQ(s.handles[1].y, 1.0f);
    }
    // An edit of the shown curve reaches the other camera, then reports once.
    curve(0, 1).handles = {{0, 1, 0}, {1, 0, 0}};
    // The handles were written directly, so this call plays the part of the editor's notice that
    // makes the window copy camera 0's curve to camera 1.
    window->curveEdited();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(curve(1, 1).handles[0].y, 1.0f);

    // The fixture's reference keeps the window alive after onDestroy, so its emptied state can
    // still be read.
    window->onDestroy();
    EXPECT_FALSE(window->onCurvesChanged);
    EXPECT_FALSE(window->splinesSet);
    EXPECT_TRUE(window->getSplines(CurveWindow::Red).empty());
    EXPECT_EQ(window->getEditor(CurveWindow::Red)->getSpline(), nullptr);
}

}  // namespace
}  // namespace qorv
