#include "io/export/ExporterWindow.h"

#include "io/export/ExportTestSupport.h"

#include "app/WindowSystem.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/UIFrame.h"
#include "gui/UIFrameHeadless.h"
#include "io/export/ExportButton.h"
#include "io/export/USDExportScene.h"
#include "scene/Editor.h"

#include <filesystem>
#include <map>

namespace qorv {
namespace {

class ExporterWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences::Global.reset();
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        WindowSystem::setHeadless(true);
        UIFrame::setPlatform(&desktop);
        editor = std::make_unique<Editor>();
        Editor::Main = editor.get();
        editor->init(3);
        UIFrame::updateAll();
        USDExport::writeHook = writeUSDScene;
    }
    void TearDown() override
    {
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
            std::vector<std::string>& boxes = out[drawer->getText()];
            if (auto* panel = dynamic_cast<AutoWindow*>(drawer->getContainedWindow()))
                for (size_t j = 0; j < panel->getElementCount(); ++j)
                    if (auto* box = dynamic_cast<CheckBox*>(panel->getElement(j).get()))
                        if (!box->getHidden())
                            boxes.push_back(box->getText());
        }
        return out;
    }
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
    // The format without a writer in this build cannot be chosen, and shows disabled.
    EXPECT_FALSE(window->setFormat(ExportViewer));
    int disabled = 0;
    for (size_t i = 0; i < window->getElementCount(); ++i)
        if (auto* button = dynamic_cast<ExportButton*>(window->getElement(i).get()))
            disabled += button->getEnabled() ? 0 : 1;
    EXPECT_EQ(disabled, 1);
}

TEST_F(ExporterWindowTest, SubdivisionAndDisplacementGoTogether)
{
    window = new ExporterWindow();
    ASSERT_TRUE(window->setFormat(ExportOBJ));
    ExporterOptions& o = window->options(ExportOBJ);
    ASSERT_TRUE(box("Apply Displacement"));
    box("Apply Displacement")->getConverter().fromBool(true);
    EXPECT_TRUE(o.switches[ExporterOptions::ApplyDisplacement]);
    EXPECT_TRUE(o.switches[ExporterOptions::ApplySubdivisions]);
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
    const ExporterOptions& stored = editor->getScene()->document->exportOptions[ExportOBJ];
    EXPECT_EQ(stored.outputPath, folder / "scene.obj");
    EXPECT_TRUE(stored.switches[ExporterOptions::Triangulate]);

    // Embedded assets need a resources folder: one that cannot be made stops the export.
    ASSERT_TRUE(window->setFormat(ExportFBX));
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
    window = new ExporterWindow();
    ASSERT_TRUE(window->setFormat(ExportUSD));
    window->options(ExportUSD).outputPath = folder / "scene.usda";
    EXPECT_TRUE(window->onExport());
    EXPECT_TRUE(std::filesystem::exists(folder / "scene.usda"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Resources"));
    EXPECT_EQ(editor->getScene()->document->usdReferences, 1);
}

}  // namespace
}  // namespace qorv
