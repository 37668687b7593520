/*
 * Drives the exporter window through a headless editor, checking what each format shows, how its
 * switches affect each other and what an export leaves on disk and in the scene's document. The
 * fixture builds a fresh editor for each test, and its helpers read the layout back from the
 * window's drawers. Tests switch the format first, then fetch controls, because a switch rebuilds
 * the layout. Stored settings are put into the document before the window is created, and exports
 * write into a scratch folder.
 */
#include "io/export/ExporterWindow.h"

#include "io/export/ExportTestSupport.h"

#include "app/WindowSystem.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/Tooltip.h"
#include "gui/UIFrame.h"
#include "gui/UIFrameHeadless.h"
#include "io/export/ExportButton.h"
#include "io/export/USDExportScene.h"
#include "scene/camera/CameraSceneObject.h"
#include "image/Image.h"
#include "scene/Editor.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace qorv {
namespace {

// Gives each test an editor without a real desktop. Global state (preferences, headless mode,
// frame platform, Editor::Main) is set here and put back in TearDown(), so one test doesn't leak
// into the next.
class ExporterWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences::Global.reset();
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        WindowSystem::setHeadless(true);
        // The headless platform has to be in place before the editor is created and initialised.
        // It is passed by address, so it must stay alive until TearDown() clears the pointer.
        UIFrame::setPlatform(&desktop);
        editor = std::make_unique<Editor>();
        // Set before init(), so code that reaches the editor through Editor::Main finds it during
        // start-up too.
        Editor::Main = editor.get();
        editor->init(3);
        UIFrame::updateAll();
        // The USD writer is reached through a hook, which is installed here so that the USD export
        // can run.
        USDExport::writeHook = writeUSDScene;
    }
    void TearDown() override
    {
        // Teardown goes roughly backwards: the window reference is dropped while the editor still
        // exists, and the frames are destroyed before their platform is taken away.
        window = nullptr;
        editor.reset();
        Editor::Main = nullptr;
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        GUIDraw::destroy();
        WindowSystem::setHeadless(false);
        Preferences::Global.reset();
    }

    // Drawer titles with the labels of their check boxes.
    std::map<std::string, std::vector<std::string>> layout() const
    {
        std::map<std::string, std::vector<std::string>> out;
        for (size_t i = 0; i < window->getElementCount(); ++i) {
            auto* drawer = dynamic_cast<Drawer*>(window->getElement(i).get());
            if (!drawer)
                continue;
            // Indexing creates the entry even when the drawer has no check boxes, which is why
            // "Output" appears with an empty list in the expected layouts.
            std::vector<std::string>& boxes = out[drawer->getText()];
            // Looks at the panel's direct elements only. Drawers nested inside a panel, as
            // "Package" and "HTML" are, are not entered, so "Viewer" is expected to be empty
            // although it holds many boxes. Hidden boxes are left out.
            if (auto* panel = dynamic_cast<AutoWindow*>(drawer->getContainedWindow()))
                for (size_t j = 0; j < panel->getElementCount(); ++j)
                    if (auto* box = dynamic_cast<CheckBox*>(panel->getElement(j).get()))
                        if (!box->getHidden())
                            boxes.push_back(box->getText());
        }
        return out;
    }
    // Returns the first box with exactly this label, or null. Unlike layout() it also finds hidden
    // boxes. The pointer belongs to the current layout, so fetch it again after setFormat().
    CheckBox* box(const char* label) const
    {
        for (size_t i = 0; i < window->getElementCount(); ++i)
            if (auto* drawer = dynamic_cast<Drawer*>(window->getElement(i).get()))
                if (auto* panel = dynamic_cast<AutoWindow*>(drawer->getContainedWindow()))
                    for (size_t j = 0; j < panel->getElementCount(); ++j)
                        if (auto* b = dynamic_cast<CheckBox*>(panel->getElement(j).get()))
                            if (std::string(b->getText()) == label)
                                return b;
        return nullptr;
    }

    UIFrameHeadlessPlatform desktop;
    std::unique_ptr<Editor> editor;
    SmartReference<ExporterWindow> window;
    testing::ScratchFolder folder;
};

TEST_F(ExporterWindowTest, EachFormatShowsItsOwnSettings)
{
    window = new ExporterWindow();
    EXPECT_EQ(window->getFormat(), (uint32_t)ExportUSD);
    using Drawers = std::map<std::string, std::vector<std::string>>;
    struct Case {
        uint32_t format;
        Drawers drawers;
    };
    // The maps ignore the order of the drawers, but the labels inside a drawer must match in
    // order. USD comes last, so the starting format is also checked after a switch back to it.
    const Case cases[] = {
        {ExportOBJ,
         {{"Output", {}},
          {"Scene", {"Models", "Materials"}},
          {"Geometry", {"UV Maps", "Triangulate", "Apply Subdivisions", "Apply Displacement", "Weld Vertices"}}}},
        {ExportFBX,
         {{"Output", {}},
          {"Scene", {"Models", "Lights", "Materials", "Embed Assets"}},
          {"Geometry", {"UV Maps", "Triangulate", "Apply Subdivisions", "Apply Displacement", "Weld Vertices"}}}},
        {ExportGLTF,
         {{"Output", {}},
          {"Scene", {"Models", "Cameras", "Lights", "Materials"}},
          {"Geometry", {"Normals", "Tangents", "UV Maps", "Vertex Colors", "Apply Subdivisions", "Apply Displacement"}},
          {"GLTF", {}}}},
        {ExportSceneBundle, {{"Output", {}}}},
        {ExportViewer, {{"Output", {}}, {"Viewer", {}}, {"Alerts", {}}}},
        {ExportUSD,
         {{"Output", {}},
          {"Scene", {"Models", "Cameras", "Lights", "Materials", "Skies"}},
          {"Geometry", {"Normals", "UV Maps", "Vertex Colors", "Triangulate", "Apply Subdivisions",
                        "Apply Displacement", "Weld Vertices"}},
          {"USD", {}}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(window->setFormat(c.format)) << c.format;
        EXPECT_EQ(layout(), c.drawers) << c.format;
    }
    // Every format has its writer here.
    int enabled = 0;
    // Counts the buttons, not the rows of the table: the table has six formats, and the seventh
    // button is Collada, which is named in the tooltip test below.
    for (size_t i = 0; i < window->getElementCount(); ++i)
        if (auto* button = dynamic_cast<ExportButton*>(window->getElement(i).get()))
            enabled += button->getEnabled() ? 1 : 0;
    EXPECT_EQ(enabled, 7);
}

// Walks the control tree depth first and records a control before its children. The control is
// kept beside its text so the caller can tell format buttons from other controls. The pointers
// hold no reference and are good until the layout is rebuilt.
void exporterWindowTooltips(const Control& control, std::vector<std::pair<const Control*, std::string>>& out)
{
    if (SmartReference<TooltipString> tip = control.getTooltip())
        out.emplace_back(&control, tip->getText());
    for (const SmartReference<Control>& child : control.getChildren())
        if (child)
            exporterWindowTooltips(*child, out);
}

// Collects hidden boxes too; the caller sorts them out with getHidden().
void exporterWindowCheckBoxes(const Control& control, std::vector<const Control*>& out)
{
    if (dynamic_cast<const CheckBox*>(&control))
        out.push_back(&control);
    for (const SmartReference<Control>& child : control.getChildren())
        if (child)
            exporterWindowCheckBoxes(*child, out);
}

TEST_F(ExporterWindowTest, TooltipsShowTheirTextNotTheirKeys)
{
    ASSERT_TRUE(Tooltip::load(0));
    window = new ExporterWindow();
    // Format buttons carry plain names as their help. Most have no blank, so "USD" would fail the
    // sentence check further down; they are compared with this list instead and then skipped.
    const char* names[] = {"USD", "GLTF", "Viewer", "FBX", "OBJ", "Scene Bundle", "Collada"};
    for (uint32_t format : {ExportUSD, ExportGLTF, ExportViewer, ExportOBJ}) {
        ASSERT_TRUE(window->setFormat(format));
        std::vector<std::pair<const Control*, std::string>> tips;
        exporterWindowTooltips(*window, tips);
        int formatButtons = 0, keyed = 0;
        for (const auto& [control, text] : tips) {
            if (dynamic_cast<const ExportButton*>(control)) {
                ++formatButtons;
                // The init capture is needed because a structured binding such as text cannot be
                // captured by name in C++17.
                EXPECT_NE(std::find_if(std::begin(names), std::end(names),
                                       [&tip = text](const char* n) { return tip == n; }),
                          std::end(names))
                    << text;
                continue;
            }
            ++keyed;
            // A key shown as it is reads "exporter_path": no blank, an underscore.
            EXPECT_TRUE(text.find(' ') != std::string::npos && text.find('_') == std::string::npos)
                << format << ": " << text;
        }
        EXPECT_EQ(formatButtons, 7) << format;
        // Keeps the test from passing with nothing checked: if the settings had no help at all,
        // the text check above would never run.
        EXPECT_GE(keyed, 2) << format;
        // Every switch shown explains itself; only the invisible column pad has no help.
        std::vector<const Control*> boxes;
        exporterWindowCheckBoxes(*window, boxes);
        for (const Control* box : boxes) {
            if (!box->getHidden()) {
                EXPECT_TRUE(box->getTooltip()) << format << ": " << static_cast<const CheckBox*>(box)->getText();
            }
        }
    }
    Tooltip::destroy();
}

TEST_F(ExporterWindowTest, SubdivisionAndDisplacementGoTogether)
{
    window = new ExporterWindow();
    ASSERT_TRUE(window->setFormat(ExportOBJ));
    // Refers to the window's own options, so changes made through the check boxes show up here
    // directly.
    ExporterOptions& o = window->options(ExportOBJ);
    ASSERT_TRUE(box("Apply Displacement"));
    // Goes through the box's converter, as a change in the window would. Writing the switch
    // directly would set one bool and leave the other as it was.
    box("Apply Displacement")->getConverter().fromBool(true);
    EXPECT_TRUE(o.switches[ExporterOptions::ApplyDisplacement]);
    EXPECT_TRUE(o.switches[ExporterOptions::ApplySubdivisions]);
    // The reverse direction: displacement needs subdivision, so switching subdivision off takes
    // displacement with it. Both are on at this point from the step before.
    box("Apply Subdivisions")->getConverter().fromBool(false);
    EXPECT_FALSE(o.switches[ExporterOptions::ApplySubdivisions]);
    EXPECT_FALSE(o.switches[ExporterOptions::ApplyDisplacement]);
}

TEST_F(ExporterWindowTest, ExportWritesTheFileAndTheSceneKeepsTheSettings)
{
    window = new ExporterWindow();
    ASSERT_TRUE(window->setFormat(ExportOBJ));
    // A path without extension gets the format's.
    window->options(ExportOBJ).outputPath = folder / "scene";
    window->options(ExportOBJ).switches[ExporterOptions::Triangulate] = true;
    EXPECT_TRUE(window->onExport());
    EXPECT_TRUE(std::filesystem::exists(folder / "scene.obj"));
    // The export stores the settings under the format's index. The stored path is the completed
    // one, so "scene" has become "scene.obj" here as well as on disk.
    const ExporterOptions& stored = editor->getScene()->document->exportOptions[ExportOBJ];
    EXPECT_EQ(stored.outputPath, folder / "scene.obj");
    EXPECT_TRUE(stored.switches[ExporterOptions::Triangulate]);

    // Embedded assets need a resources folder: one that cannot be made stops the export.
    ASSERT_TRUE(window->setFormat(ExportFBX));
    // The temporary stream closes at the end of the statement, so "blocker" is already a regular
    // file when the export runs. No folder can be made below a file, which makes "blocker/x.fbx"
    // fail on every platform.
    std::ofstream(folder / "blocker") << "a file where the folder would go";
    window->options(ExportFBX).outputPath = folder / "blocker/x.fbx";
    window->options(ExportFBX).switches[ExporterOptions::EmbedAssets] = true;
    testing::LogCapture log(true);
    EXPECT_FALSE(window->onExport());
    EXPECT_TRUE(log.contains("Invalid file path, unable to create resources folder for assets.")) << log.text();
}

TEST_F(ExporterWindowTest, UsdExportWithCopiesMakesTheResourcesFolder)
{
    // "Include Copy", as the scene stores it.
    editor->getScene()->document->usdReferences = 1;
    // Created after the document is changed, because the window takes its settings from the
    // document when it is built.
    window = new ExporterWindow();
    ASSERT_TRUE(window->setFormat(ExportUSD));
    window->options(ExportUSD).outputPath = folder / "scene.usda";
    EXPECT_TRUE(window->onExport());
    EXPECT_TRUE(std::filesystem::exists(folder / "scene.usda"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Resources"));
    // The value has made the round trip: read from the document, used by the export and written
    // back unchanged.
    EXPECT_EQ(editor->getScene()->document->usdReferences, 1);
}

// Materials get blank flat maps here: these tests run without a device.
bool exporterWindowBlankMaps(Material&, uint32_t width, uint32_t height, SmartReference<Image> targets[8])
{
    for (uint32_t t = 0; t < 8; ++t) {
        targets[t] = Image::create(ImageDesc(width, height, ImageFormat::BGRA8), "blank map");
        if (!targets[t])
            return false;
        // BGRA8 takes four bytes a pixel. Widening first keeps the product out of 32-bit
        // arithmetic, where 32768 x 32768 x 4 would wrap to 0.
        std::memset(targets[t]->getData(), 0, size_t(width) * height * 4);
    }
    return true;
}

TEST_F(ExporterWindowTest, ViewerExportAlertsAndAFailedPreview)
{
    // The renderer is a static shared by the whole process, so the old one is saved and put back
    // near the end of the test.
    const ViewerExport::MaterialMapRenderer saved = ViewerExport::sMaterialMapRenderer;
    ViewerExport::sMaterialMapRenderer = &exporterWindowBlankMaps;
    editor->getScene()->document->viewerOptions.title = "Stored title";
    window = new ExporterWindow();
    ASSERT_TRUE(window->setFormat(ExportViewer));
    EXPECT_EQ(window->viewerOptions().title, "Stored title");
    // The order matters: updateAlerts() collects the alerts, and update() turns them into the text
    // checked below.
    window->updateAlerts();
    window->update();
    ASSERT_FALSE(window->alerts().empty());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(window->alertText().rfind("> ", 0), 0u) << window->alertText();
    // One newline ends the last alert and update() adds another. The assertion above guarantees
    // some text, so the subtraction cannot run below zero.
    EXPECT_EQ(window->alertText().substr(window->alertText().size() - 2), "\n\n");

    // A path without extension gets ".qvpak"; the settings go back to the scene.
    window->options(ExportViewer).outputPath = folder / "scene";
    window->viewerOptions().author = "Someone";
    // A successful export hides the window, but the fixture's reference keeps the object alive for
    // the checks and the preview calls that follow.
    EXPECT_TRUE(window->onExport());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "scene.qvpak"));
    // No camera was picked and no viewport hook is set, so the choice falls to the scene's default
    // camera.
    EXPECT_EQ(window->getViewerCameraID(), editor->getScene()->camera->id);
    EXPECT_EQ(editor->getScene()->document->viewerOptions.author, "Someone");
    EXPECT_EQ(editor->getScene()->document->exportOptions[ExportViewer].outputPath, folder / "scene.qvpak");

    // Without a viewport camera there is no preview; with one whose folder cannot be
    // made, the alert says so and nothing is opened.
    EXPECT_FALSE(window->onViewerPreview());
    ViewerExport::CurrentViewportCameraHook = [] { return Editor::Main->getScene()->camera; };
    const std::string preview = ExporterWindow::viewerPreviewFolder();
    ASSERT_FALSE(preview.empty());
    // The preview path ends in a slash, so the first parent_path() merely drops the slash and the
    // second gives the per-user folder. That folder is made here, and a file named "preview" is
    // then put where the preview folder would go.
    std::filesystem::create_directories(std::filesystem::path(preview).parent_path().parent_path());
    std::ofstream(std::filesystem::path(preview).parent_path()) << "a file where the folder would go";
    EXPECT_FALSE(window->onViewerPreview());
    ViewerExport::CurrentViewportCameraHook = nullptr;
    ViewerExport::sMaterialMapRenderer = saved;
    ASSERT_FALSE(window->alerts().empty());
    // The failure is appended, so it is the last alert; those collected earlier may still stand
    // before it.
    EXPECT_EQ(window->alerts().back().text, "Failed to generate viewer preview file.");
    EXPECT_EQ(window->alerts().back().severity, 1);
    EXPECT_NE(window->alertText().find("> Failed to generate viewer preview file.\n"), std::string::npos);
}

}  // namespace
}  // namespace qorv
