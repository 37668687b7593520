// A script's texture export to a folder that is not there: the folder is made without
// asking (the panel's question would stop the script until someone answered, and a
// headless run has nobody to answer), and one that cannot be made raises, naming it.
#include "python/PythonInstance.h"

#include "platform/linux/ProcessTestSupport.h"
#include "scene/Editor.h"
#include "texproject/PainterSceneObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

TEST(PyExportFolderTest, AScriptsExportMakesTheFolderWithoutAsking)
{
    const std::string folder = test::makeTempFolder("export");
    ASSERT_FALSE(folder.empty());
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    ASSERT_TRUE(PythonInstance::init({}, ""));
    Editor::Main = new Editor();
    Editor::Main->newScene(false);
    std::vector<std::string> asked;
    PainterSceneObject::askOkCancel = [&](const char*, const std::string& question) {
        asked.push_back(question);
        return false;
    };
    std::ofstream(folder + "/blocker").put('x');
    PythonInstance python(nullptr, "");
    python.start();
    const std::string out = folder + "/out.txt";
    // Each entry into a folder two levels deep that is not there, then one under a file;
    // the project starts with three output maps of its own, so all of them write four.
    const std::string script =
        "import os, qorv\n"
        "root = '" + folder + "'\n"
        "tp = qorv.TextureProjectObject('p')\n"
        "tp.addProjectMap('Albedo')\n"
        "tp.projectWidth = 4\n"
        "tp.projectHeight = 4\n"
        "n = tp.getOutputMapCount()\n"
        "tp.addOutputMap('made', type='RGB', format='PNG', bitrate=8, rgb='Albedo')\n"
        "seen = []\n"
        "for name, run in [('one', lambda: tp.exportOutputMap(n)),\n"
        "                  ('tiles', lambda: tp.exportOutputMapTiles(n, 'tiled', [1001], 1)),\n"
        "                  ('all', tp.exportAllOutputMaps)]:\n"
        "    for where in [os.path.join(root, name, 'deeper'), os.path.join(root, 'blocker', name)]:\n"
        "        tp.outputPath = where\n"
        "        try:\n"
        "            run()\n"
        "            files = sorted(os.listdir(where)) if os.path.isdir(where) else []\n"
        "            seen.append('%s %s: %d file(s)' % (name, where[len(root):], len(files)))\n"
        "        except OSError as e:\n"
        "            seen.append('%s %s! %s' % (name, where[len(root):], str(e).replace(root, '')))\n"
        "open('" + out + "', 'w').write('\\n'.join(seen))\n";
    ASSERT_TRUE(python.runString(script.c_str()));
    python.stop();
    PainterSceneObject::askOkCancel = nullptr;
    EXPECT_EQ(test::readWholeFile(out), "one /one/deeper: 1 file(s)\n"
                          "one /blocker/one! The export folder \"/blocker/one/\" cannot be made.\n"
                          "tiles /tiles/deeper: 1 file(s)\n"
                          "tiles /blocker/tiles! The export folder \"/blocker/tiles/\" cannot be made.\n"
                          "all /all/deeper: 4 file(s)\n"
                          "all /blocker/all! The export folder \"/blocker/all/\" cannot be made.");
    EXPECT_TRUE(asked.empty()) << asked.size() << " question(s), the first: " << (asked.empty() ? "" : asked[0]);
}

}  // namespace
}  // namespace qorv
