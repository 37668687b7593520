// Python scripts run by the real program, headless, as a user would run them:
//     XDG_DATA_HOME=<private> lantrix -headless script.py <out.json> [args]
// Each script checks its own cases, writes {"failures": [...]} to out.json and ends
// through qorv.quit(); this side checks the exit status, the failures and, where a
// case needs it, the log.
#include "platform/linux/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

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

TEST_F(PythonScriptTest, SceneFilesObjectsAndPreferences)
{
    expectClean(runScript(script("scene.py")));
}

}  // namespace
}  // namespace qorv::test
