// Python scripts run by the real program, headless, as a user would run them:
//     XDG_DATA_HOME=<private> lantrix -headless script.py <out.json> [args]
// Each script checks its own cases, writes {"failures": [...]} to out.json and ends
// through qorv.quit(); this side checks the exit status, the failures and, where a
// case needs it, the log.
#include "platform/linux/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

namespace qorv::test {
namespace {

struct ScriptRun {
    std::string root;    // the private home
    std::string user;    // the per-user folder
    std::string output;  // the program's standard output and error
    std::string json;    // what the script wrote
    std::string log;     // the log file
    int status = -1;
};

std::string script(const char* name) { return std::string(PYTHON_TEST_SCRIPTS) + "/" + name; }

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Runs the program on a script; `prepare` may add files to the private home first.
ScriptRun runScript(const std::string& scriptPath, std::vector<std::string> extra = {},
              const std::function<void(const ScriptRun&)>& prepare = nullptr, std::vector<std::string> before = {},
              std::vector<std::pair<std::string, std::string>> env = {})
{
    ScriptRun run;
    run.root = makeTempFolder("py");
    run.user = run.root + "/data/Quorvane Lantrix 5";
    run.output = run.root + "/output.txt";
    mkdir((run.root + "/data").c_str(), 0700);
    mkdir(run.user.c_str(), 0700);
    if (prepare)
        prepare(run);
    std::vector<std::string> args = {"-headless"};
    args.insert(args.end(), before.begin(), before.end());
    args.push_back(scriptPath);
    args.push_back(run.root + "/out.json");
    args.insert(args.end(), extra.begin(), extra.end());
    env.insert(env.begin(), {{"HOME", run.root}, {"XDG_DATA_HOME", run.root + "/data"}, {"TEST_ROOT", run.root}});
    const pid_t pid = spawnProgram(LANTRIX_BINARY, args, environmentWith(env), run.output);
    if (pid <= 0)
        return run;
    run.status = waitForProcess(pid, 120.0);
    run.json = readWholeFile(run.root + "/out.json");
    run.log = readWholeFile(run.user + "/log.txt");
    return run;
}

// The script ran to its end with status 0 and found nothing wrong.
void expectClean(const ScriptRun& run)
{
    const std::string output = readWholeFile(run.output);
    ASSERT_NE(run.status, -1) << "still running\n" << output;
    ASSERT_TRUE(WIFEXITED(run.status)) << output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << output;
    EXPECT_NE(run.json.find("\"failures\": []"), std::string::npos) << run.json << "\n" << output;
}

class PythonScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveVulkanDriver())
            GTEST_SKIP() << "no Vulkan driver installed";
    }
};

TEST_F(PythonScriptTest, SetUpOfTheInterpreter)
{
    const ScriptRun run = runScript(script("setup.py"), {"alpha", "b c"}, nullptr, {"-pypath", "/tmp/qorv-pypath"});
    expectClean(run);
    EXPECT_NE(run.log.find("Python: Python 3.11."), std::string::npos) << run.log;
}

TEST_F(PythonScriptTest, OutputReachesTheLogAndCallbacksTick)
{
    const ScriptRun run = runScript(script("output.py"));
    expectClean(run);
    EXPECT_NE(run.log.find("\nx1y1\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("\nab\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("division by zero"), std::string::npos) << run.log;
}

TEST_F(PythonScriptTest, HeadlessRunEndsWhenTheScriptStops)
{
    const ScriptRun run = runScript(script("ends.py"));
    ASSERT_TRUE(WIFEXITED(run.status)) << readWholeFile(run.output);
    // The script ran to its raise: what it wrote before is there.
    EXPECT_NE(run.json.find("\"failures\": []"), std::string::npos) << run.json;
    EXPECT_NE(run.log.find("Traceback (most recent call last)"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("ValueError: the script ends with an error"), std::string::npos) << run.log;
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << "an uncaught exception is a failed run\n" << run.log;

    const ScriptRun missing = runScript(script("no-such-script.py"));
    ASSERT_TRUE(WIFEXITED(missing.status)) << readWholeFile(missing.output);
    EXPECT_EQ(WEXITSTATUS(missing.status), 1);
    EXPECT_NE(missing.log.find("Unable to open file"), std::string::npos) << missing.log;
}

// A script that cannot be read as Python, or whose code raises, ends the headless run
// with status 1 after its error in the log; the log says why the run ended.
// Nobody can use a window in a headless run: a script that leaves one open still ends
// the run, with status 0.
TEST_F(PythonScriptTest, HeadlessRunEndsWhenTheScriptLeavesAWindowOpen)
{
    const std::string folder = makeTempFolder("pywin");
    const std::string path = folder + "/window_left_open.py";
    writeFile(path, "import sys\nimport qorv\n"
                    "window = qorv.UIWindow('Left Open')\n"
                    "window.addElement(qorv.UIButton('press'))\n"
                    "with open(sys.argv[1], 'w') as out:\n"
                    "    out.write('{\"failures\": []}')\n");
    const ScriptRun run = runScript(path);
    expectClean(run);
    EXPECT_NE(run.log.find("the script has ended with windows open"), std::string::npos) << run.log;
}

TEST_F(PythonScriptTest, FailingScriptsEndTheHeadlessRunWithStatus1)
{
    std::string noise;
    uint32_t state = 12345;
    for (int i = 0; i < 4096; ++i) {
        state = state * 1664525u + 1013904223u;
        noise.push_back(char(std::max(state >> 24, 1u)));  // NUL bytes have their own case
    }
    struct Case {
        const char* name;
        std::string source;
        std::string logged;  // the error's own words
    } cases[] = {
        {"raises", "import qorv\nqorv.log('before')\nraise RuntimeError('stop here')\n", "RuntimeError: stop here"},
        {"random bytes", noise, "SyntaxError"},
        {"not UTF-8", "print('fine')\nname = '\xff\xfe'\n", "SyntaxError: (unicode error) 'utf-8' codec can't decode"},
        {"NUL byte", std::string("print('a')\0print('b')\n", 22), "source code string cannot contain null bytes"},
        {"failing import", "import qorv\nqorv.importModel('missing-model.stl')\n", "Traceback (most recent call last)"},
    };
    const std::string folder = makeTempFolder("bad");
    ASSERT_FALSE(folder.empty());
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/bad" + std::to_string(index++) + ".py";
        writeFile(path, c.source);
        const ScriptRun run = runScript(path);
        const std::string output = readWholeFile(run.output);
        ASSERT_NE(run.status, -1) << "still running\n" << output;
        ASSERT_TRUE(WIFEXITED(run.status)) << output;
        EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.log;
        EXPECT_NE(run.log.find(c.logged), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("ending the headless run with status 1"), std::string::npos) << run.log;
    }
}

// Started in a folder of the user's, a script sees that folder as its working folder:
// relative script and argument paths, Python's own files and the paths given to qorv
// all resolve there, and nothing is written into the program's folder. Its data is
// still found from there.
TEST_F(PythonScriptTest, ScriptsWorkInTheFolderTheUserStartedIn)
{
    const std::string root = makeTempFolder("cwd");
    ASSERT_FALSE(root.empty());
    const std::string work = root + "/work";
    const std::string user = root + "/data/Quorvane Lantrix 5";
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    const std::string token = root.substr(root.rfind('/') + 1);
    writeFile(work + "/folder.py", readWholeFile(script("folder.py")));
    writeFile(work + "/note.txt", "from the user's folder");
    const pid_t pid = spawnProgram(
        LANTRIX_BINARY, {"-headless", "-pypath", PYTHON_TEST_SCRIPTS, "folder.py", root + "/out.json", "note.txt"},
        environmentWith({{"HOME", root}, {"XDG_DATA_HOME", root + "/data"}, {"TEST_WORK", work}, {"TEST_TOKEN", token}}),
        root + "/output.txt", work);
    ASSERT_GT(pid, 0);
    ScriptRun run;
    run.root = root;
    run.output = root + "/output.txt";
    run.status = waitForProcess(pid, 120.0);
    run.json = readWholeFile(root + "/out.json");
    run.log = readWholeFile(user + "/log.txt");
    expectClean(run);

    const std::string binary = LANTRIX_BINARY;
    const std::string program = binary.substr(0, binary.rfind('/')) + "/../share/lantrix";
    ASSERT_TRUE(pathExists(program + "/data"));
    for (const std::string& name : {"in-" + token + ".tga", "out-" + token + ".png", "tri-" + token + ".obj",
                                   "scene-" + token + ".lqscene", "plain-" + token + ".txt"}) {
        EXPECT_TRUE(pathExists(work + "/" + name)) << name;
        EXPECT_FALSE(pathExists(program + "/" + name)) << name << " was written into the program's folder";
    }
    // The program's own files (fonts, hotkeys, shaders, Python's home) came from its folder.
    for (const char* missing : {"Unable to open", "could not be read", "not found"})
        EXPECT_EQ(run.log.find(missing), std::string::npos) << missing << "\n" << run.log;
}

TEST_F(PythonScriptTest, SceneFilesObjectsAndPreferences)
{
    expectClean(runScript(script("scene.py")));
}

// Script windows and their controls in the program, headless: the windows go to
// headless frames; errors the user must see are also in the log.
TEST_F(PythonScriptTest, ScriptWindowsAndControls)
{
    const ScriptRun run = runScript(script("ui.py"));
    expectClean(run);
    for (const char* line : {"Every UIWindow name must be unique.", "The control is not implemented",
                             "Could not create an icon from file provided."})
        EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.log;
}

TEST_F(PythonScriptTest, TextureProjectObjects)
{
    const ScriptRun run = runScript(script("texproject.py"));
    expectClean(run);
    EXPECT_NE(run.log.find("viewportUndersample requires a valid value of 1, 2, 4 or 8."), std::string::npos)
        << run.log;
}

TEST_F(PythonScriptTest, StampFolderBecomesABrushPreset)
{
    const ScriptRun run = runScript(script("stamp.py"));
    expectClean(run);
    EXPECT_NE(run.log.find("Don't forget to select a paint layer!"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Rock.lqtool is not a JSON object; it was not imported"), std::string::npos) << run.log;
}

TEST_F(PythonScriptTest, TextureProjectLayerValues)
{
    expectClean(runScript(script("layervalues.py")));
}

// A decal laid as a sticker on a fine cylinder, read back through the export: centred
// where it was placed, its box's arc length round the curve, no hole in it.
TEST_F(PythonScriptTest, AStickerDecalKeepsArcLengthRoundACylinder)
{
    expectClean(runScript(script("decal_sticker.py")));
}

// The module's whole surface: names, docstrings, pydoc, and the texture project types
// under bad values.
TEST_F(PythonScriptTest, ModuleSurfaceDocstringsAndBadValues)
{
    expectClean(runScript(script("surface.py")));
}

TEST_F(PythonScriptTest, MeshesMeshObjectsAndSubMeshes)
{
    expectClean(runScript(script("mesh.py")));
}

TEST_F(PythonScriptTest, CameraObjectsLimitsLensAndFraming)
{
    expectClean(runScript(script("camera.py")));
}

TEST_F(PythonScriptTest, RenderingACameraTheQueueAndVideos)
{
    expectClean(runScript(script("render.py")));
}

TEST_F(PythonScriptTest, LightObjects)
{
    expectClean(runScript(script("light.py")));
}

TEST_F(PythonScriptTest, TurntableFogAndShadowCatcherObjects)
{
    expectClean(runScript(script("environment.py")));
}

TEST_F(PythonScriptTest, ExternalModelAndBackdropObjects)
{
    expectClean(runScript(script("references.py")));
}

TEST_F(PythonScriptTest, SkyObjects)
{
    expectClean(runScript(script("sky.py")));
}

TEST_F(PythonScriptTest, BakeProjects)
{
    const ScriptRun run = runScript(script("baker.py"));
    expectClean(run);
    // The refusals say why before the script's own message.
    EXPECT_NE(run.log.find("Baker output path ("), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("has no bake group to bake"), std::string::npos) << run.log;
}

TEST_F(PythonScriptTest, Timeline)
{
    const ScriptRun run = runScript(script("timeline.py"));
    expectClean(run);
    EXPECT_NE(run.log.find("Timeline::setSelectedStartFrameIndex index 200 exceeds max 200"), std::string::npos)
        << run.log;
}

TEST_F(PythonScriptTest, ContentLibrary)
{
    const ScriptRun run = runScript(script("library.py"));
    expectClean(run);
    // The refusals are logged as errors in the words they are raised with.
    EXPECT_NE(run.log.find("addAsset() requires a dictionary with a key 'author' of type str."), std::string::npos)
        << run.log;
}

TEST_F(PythonScriptTest, ModelImport)
{
    const ScriptRun run = runScript(script("import.py"));
    expectClean(run);
    // Each refused file's exception text is a line of the log, word for word.
    std::istringstream messages(readWholeFile(run.root + "/messages.txt"));
    int count = 0;
    for (std::string line; std::getline(messages, line);) {
        if (line.empty())
            continue;
        ++count;
        EXPECT_NE(run.log.find(line + "\n"), std::string::npos) << line;
    }
    EXPECT_EQ(count, 12);
}

TEST_F(PythonScriptTest, SceneExports)
{
    const ScriptRun run = runScript(script("export.py"));
    expectClean(run);
    EXPECT_NE(run.log.find("Unable to write OBJ file"), std::string::npos) << run.log;
}

// Runs a program found on PATH; its wait status (-1: not started or not ended).
int runTool(const std::string& program, const std::vector<std::string>& args, const std::string& output)
{
    const pid_t pid = spawnProgram(program, args, environmentWith({}), output);
    return pid > 0 ? waitForProcess(pid, 60.0) : -1;
}

TEST_F(PythonScriptTest, ImagesComparisonsAndArchives)
{
    const ScriptRun run = runScript(script("image.py"));
    expectClean(run);
    const std::string log = run.root + "/tool.txt";
    // The flip matches ImageMagick's.
    ASSERT_EQ(runTool("/usr/bin/convert", {run.root + "/gradient.tga", "-flip", run.root + "/reference.png"}, log), 0)
        << readWholeFile(log);
    EXPECT_EQ(runTool("/usr/bin/compare", {"-metric", "AE", run.root + "/flipped.png", run.root + "/reference.png",
                                           "null:"}, log), 0)
        << readWholeFile(log);
    // The BC7 file decodes upright elsewhere: on average much closer to the picture it
    // came from than to that picture upside down (one 4 x 3 block of a two-way gradient
    // keeps only a rough likeness).
    const std::string upright =
        "import sys\n"
        "from PIL import Image\n"
        "import numpy as np\n"
        "src = np.asarray(Image.open(sys.argv[1] + '/gradient.tga').convert('RGB'), dtype=np.float64)\n"
        "dds = np.asarray(Image.open(sys.argv[1] + '/bc7.dds').convert('RGB'), dtype=np.float64)\n"
        "near, flipped = np.mean(np.abs(dds - src)), np.mean(np.abs(dds - src[::-1]))\n"
        "print(near, flipped)\n"
        "sys.exit(0 if near < 20 and flipped > 2 * near else 1)\n";
    EXPECT_EQ(runTool(SYSTEM_PYTHON, {"-c", upright, run.root}, log), 0) << readWholeFile(log);
    // The archive is a valid gzip stream whose tar holds the folder as it was.
    EXPECT_EQ(runTool("gzip", {"-t", run.root + "/tree.tar.gz"}, log), 0) << readWholeFile(log);
    mkdir((run.root + "/unpacked").c_str(), 0700);
    ASSERT_EQ(runTool("tar", {"-xzf", run.root + "/tree.tar.gz", "-C", run.root + "/unpacked"}, log), 0)
        << readWholeFile(log);
    const std::string unpacked = pathExists(run.root + "/unpacked/tree") ? run.root + "/unpacked/tree" : run.root + "/unpacked";
    EXPECT_EQ(runTool("diff", {"-r", run.root + "/tree", unpacked}, log), 0) << readWholeFile(log);
}

TEST_F(PythonScriptTest, MaterialsSlotsFieldsAndAssignment)
{
    const ScriptRun run = runScript(script("material.py"));
    expectClean(run);
    EXPECT_NE(run.log.find("Material created without a name parameter, it will be created with the name Material 1"),
              std::string::npos)
        << run.log;
}

TEST_F(PythonScriptTest, TexturesLoadShareAndSample)
{
    const ScriptRun run = runScript(script("texture.py"));
    expectClean(run);
    // Writing the path is refused with a warning in the log too.
    EXPECT_NE(run.log.find("You cannot set the path of a qorv.Texture."), std::string::npos) << run.log;
}

// A hand-made wheel installed offline into the per-user package folder, from a plug-in
// folder whose name would run a command if it ever reached a shell.
TEST_F(PythonScriptTest, RequirementsInstallOfflineOnceAndNeverThroughAShell)
{
    std::string wheels;
    std::string plugin;
    const auto prepare = [&](const ScriptRun& run) {
        wheels = run.root + "/wheels";
        plugin = run.root + "/inj$(touch x)";
        mkdir(wheels.c_str(), 0700);
        mkdir(plugin.c_str(), 0700);
        const std::string maker =
            "import sys, zipfile\n"
            "d = 'qorvtestpkg-1.0.dist-info/'\n"
            "with zipfile.ZipFile(sys.argv[1] + '/qorvtestpkg-1.0-py3-none-any.whl', 'w') as z:\n"
            "    z.writestr('qorvtestpkg/__init__.py', 'VALUE = 42\\n')\n"
            "    z.writestr(d + 'METADATA', 'Metadata-Version: 2.1\\nName: qorvtestpkg\\nVersion: 1.0\\n')\n"
            "    z.writestr(d + 'WHEEL', 'Wheel-Version: 1.0\\nGenerator: test\\nRoot-Is-Purelib: true\\nTag: py3-none-any\\n')\n"
            "    z.writestr(d + 'RECORD', 'qorvtestpkg/__init__.py,,\\n' + d + 'METADATA,,\\n' + d + 'WHEEL,,\\n' + d + 'RECORD,,\\n')\n";
        const pid_t pid = spawnProgram(SYSTEM_PYTHON, {"-c", maker, wheels}, environmentWith({}), run.root + "/wheel.txt");
        ASSERT_GT(pid, 0);
        ASSERT_EQ(waitForProcess(pid, 60.0), 0) << readWholeFile(run.root + "/wheel.txt");
        writeFile(plugin + "/requirements.txt", "qorvtestpkg==1.0\n");
        writeFile(plugin + "/main.py",
                  "import harness, qorvtestpkg\n"
                  "def main(c):\n"
                  "    c.eq('imported', qorvtestpkg.VALUE, 42)\n"
                  "    c.true('from site-packages', '/site-packages/' in qorvtestpkg.__file__, qorvtestpkg.__file__)\n"
                  "harness.run(main)\n");
    };
    // The same home twice: the second run finds the requirements installed.
    {
        const std::string root = makeTempFolder("pip");
        ScriptRun run;
        run.root = root;
        prepare(run);
        const std::string user = root + "/data/Quorvane Lantrix 5";
        std::vector<std::pair<std::string, std::string>> env = {{"HOME", root}, {"XDG_DATA_HOME", root + "/data"},
                                                                {"PIP_NO_INDEX", "1"}, {"PIP_FIND_LINKS", wheels},
                                                                {"PIP_DISABLE_PIP_VERSION_CHECK", "1"}};
        for (int attempt = 0; attempt < 2; ++attempt) {
            const pid_t pid = spawnProgram(LANTRIX_BINARY,
                                           {"-headless", "-allow-pip", "-pypath", PYTHON_TEST_SCRIPTS, plugin + "/main.py",
                                            root + "/out.json"},
                                           environmentWith(env), root + "/output.txt");
            ASSERT_GT(pid, 0);
            ScriptRun result;
            result.root = root;
            result.output = root + "/output.txt";
            result.status = waitForProcess(pid, 120.0);
            result.json = readWholeFile(root + "/out.json");
            result.log = readWholeFile(user + "/log.txt");
            expectClean(result);
            if (attempt == 0) {
                EXPECT_NE(result.log.find("ended with status 0"), std::string::npos) << result.log;
            } else {
                EXPECT_EQ(result.log.find("pip for"), std::string::npos) << result.log;
                EXPECT_NE(result.log.find("are installed already"), std::string::npos) << result.log;
            }
            std::remove((root + "/out.json").c_str());
        }
        EXPECT_FALSE(pathExists(root + "/x"));
        EXPECT_FALSE(pathExists(plugin + "/x"));
        char cwd[4096] = {};
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        EXPECT_FALSE(pathExists(std::string(cwd) + "/x"));
    }
}

// Texture previews read back against the source picture: the whole texture pixel for
// pixel, and a "_4x" sheet's first cell (its top-left quarter) filling the preview; a
// sky of one colour previews as that colour everywhere, one of four quadrants keeps
// each colour in its quadrant.
TEST_F(PythonScriptTest, TexturePreviews)
{
    const ScriptRun run = runScript(script("preview.py"));
    expectClean(run);
    const std::string check =
        "import sys\n"
        "from PIL import Image\n"
        "import numpy as np\n"
        "root = sys.argv[1]\n"
        "src = np.asarray(Image.open(root + '/sheet.tga').convert('RGB'), dtype=np.int32)\n"
        "whole = Image.open(root + '/whole.png').convert('RGB')\n"
        "cell = Image.open(root + '/cell.png').convert('RGB')\n"
        "print(whole.size, cell.size)\n"
        "assert whole.size == (8, 8) and cell.size == (6, 4)\n"
        "diff = np.abs(np.asarray(whole, dtype=np.int32) - src).max()\n"
        "print('whole', diff)\n"
        "assert diff <= 2\n"
        "mean = np.asarray(cell, dtype=np.float64).reshape(-1, 3).mean(axis=0)\n"
        "print('cell', mean)\n"
        "assert mean[0] > 250 and mean[1] < 5 and mean[2] < 5\n"
        "sky = np.asarray(Image.open(root + '/sky.png').convert('RGB'), dtype=np.float64)\n"
        "print('sky', sky.shape, sky.reshape(-1, 3).mean(axis=0), sky.std(axis=(0, 1)))\n"
        "assert sky.shape == (16, 32, 3)\n"
        "r, g, b = sky.reshape(-1, 3).mean(axis=0)\n"
        "assert r > 40 and abs(r - g) < 3 and abs(r - b) < 3 and sky.std(axis=(0, 1)).max() < 10\n"
        "quad = np.asarray(Image.open(root + '/quadrant_sky.png').convert('RGB'), dtype=np.float64)\n"
        "h, w = quad.shape[0] // 2, quad.shape[1] // 2\n"
        "means = [quad[:h, :w], quad[:h, w:], quad[h:, :w], quad[h:, w:]]\n"
        "means = [m.reshape(-1, 3).mean(axis=0) for m in means]\n"
        "print('quadrants', means)\n"
        "for got, want in zip(means, [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]):\n"
        "    assert np.abs(got - np.array(want)).max() < 20, (got, want)\n";
    const std::string log = run.root + "/tool.txt";
    EXPECT_EQ(runTool(SYSTEM_PYTHON, {"-c", check, run.root}, log), 0) << readWholeFile(log);
}

}  // namespace
}  // namespace qorv::test
