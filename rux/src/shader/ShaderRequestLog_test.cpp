/*
 * Pins down both halves of the request log: the text that line() builds from stage paths and a
 * description, and the file that append() and note() write it to. The text is checked with a table
 * of requests and expected strings, without touching a file. The file cases work in a scratch
 * folder and go through the real file system, reading results back as whole lines. The last one
 * forks, because separate processes share no mutex and depend on append() alone to keep lines
 * whole.
 */
#include "rux/src/shader/ShaderRequestLog.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "core/FileSystem_testutil.h"

namespace qorv {
namespace {

using Define = ShaderResourceDesc::Define;

// A file that cannot be opened gives an empty vector, so a log that was never written shows up as
// a failed comparison.
std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Stages not named in the constructor stay null, which line() skips just like an empty path. Only
// the pointers are kept, so the strings must outlive the object; the tests pass literals.
struct Paths {
    const char* p[rux::kShaderStageCount] = {};
    Paths(const char* vertex, const char* pixel, const char* compute = nullptr)
    {
        p[rux::SHADER_VERTEX] = vertex;
        p[rux::SHADER_PIXEL] = pixel;
        p[rux::SHADER_COMPUTE] = compute;
    }
};

TEST(ShaderRequestLogTest, ALineIsTheListFormOfTheRequest)
{
    ShaderResourceDesc defines;
    // The nameless define must vanish without leaving a double space. Define takes the value
    // before the parameters, so the last one reads F(x)=x*2.
    defines.defines = {Define("FLAG"), Define("COUNT", "16"), Define("", "ignored"), Define("F", "x*2", "x")};
    ShaderResourceDesc material;
    material.computeUsesFragmentSubroutines = true;
    // A subroutine without a name is dropped together with its defines, so LOST must not appear.
    // The nameless define inside the third entry must not leave a stray comma.
    material.subroutines = {{"merge/raytraceMerge", {}},
                            {"", {Define("LOST")}},
                            {"reflection/lightGGX", {Define("SAMPLES", "34"), Define(""), Define("_p", "name", "name")}}};
    material.defines = {Define("MATERIAL_LAYER_COUNT", "1"), Define("QORV_RAYTRACING")};
    const ShaderResourceDesc none;
    ShaderResourceDesc beside;  // subroutines named by absolute paths, as code beside the program does
    // The first name is rewritten relative to the stage's folder: from trace it becomes
    // generic/traceRay, from scene/raytracing it becomes ../../trace/generic/traceRay. The second
    // lies under no data/shader/ folder and stays absolute.
    beside.subroutines = {{"/opt/lantrix/data/shader/trace/generic/traceRay", {}}, {"/opt/own/sub", {}}};
    ShaderResourceDesc ordered;
    ordered.defines = {Define("B"), Define("A")};
    const struct {
        Paths paths;
        const ShaderResourceDesc& desc;
        const char* line;
    } cases[] = {
        {{"data/shader/paint/quad.vert", "data/shader/paint/memcmp.frag"}, none,
         "paint/quad.vert paint/memcmp.frag"},
        {{"data/shader/paint/quad.vert", "data/shader/paint/memcmp.frag"}, defines,
         "paint/quad.vert paint/memcmp.frag FLAG COUNT=16 F(x)=x*2"},
        {{nullptr, nullptr, "data/shader/paint/clonetool.comp"}, defines, "paint/clonetool.comp FLAG COUNT=16 F(x)=x*2"},
        {{nullptr, nullptr, "data/shader/mat/mat.comp"}, material,
         "mat/mat.comp @fragsubs +merge/raytraceMerge +reflection/lightGGX:SAMPLES=34,_p(name)=name "
         "MATERIAL_LAYER_COUNT=1 QORV_RAYTRACING"},
        // A compute program built from a pixel-stage file.
        {{nullptr, nullptr, "data/shader/post/post.frag"}, none, "@compute post/post.frag"},
        // Defines keep the request's order: it is part of the program's identity.
        {{nullptr, nullptr, "data/shader/basic/fill.comp"}, ordered, "basic/fill.comp B A"},
        {{nullptr, nullptr, "/opt/lantrix/data/shader/trace/traceCamera.comp"}, beside,
         "trace/traceCamera.comp +generic/traceRay +/opt/own/sub"},
        {{nullptr, nullptr, "data/shader/scene/raytracing/giSpatialResampling.comp"}, beside,
         "scene/raytracing/giSpatialResampling.comp +../../trace/generic/traceRay +/opt/own/sub"},
        // Empty stages are left out; a file outside the shader folder keeps its path.
        {{"", "/tmp/x/own.frag"}, none, "/tmp/x/own.frag"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShaderRequestLog::line(c.paths.p, c.desc), c.line);
}

TEST(ShaderRequestLogTest, EachDistinctRequestIsAppendedOnceInRequestOrder)
{
    testing::ScratchFolder folder;
    const std::string path = folder / "requests.txt";
    ASSERT_TRUE(ShaderRequestLog::append(path.c_str(), "earlier line"));  // kept: the log appends
    ShaderRequestLog log(path);
    ShaderResourceDesc masked;
    masked.defines = {Define("USE_PIXEL_MASK")};
    const Paths averager(nullptr, nullptr, "data/shader/paint/averager.comp");
    const Paths quad("data/shader/paint/quad.vert", "data/shader/paint/memcmp.frag");
    log.note(averager.p, ShaderResourceDesc());
    log.note(averager.p, masked);
    // The third and fifth calls repeat text the log already holds in its set, so five calls add
    // three lines.
    log.note(averager.p, ShaderResourceDesc());
    log.note(quad.p, ShaderResourceDesc());
    log.note(averager.p, masked);
    EXPECT_EQ(readLines(path), (std::vector<std::string>{"earlier line", "paint/averager.comp",
                                                         "paint/averager.comp USE_PIXEL_MASK",
                                                         "paint/quad.vert paint/memcmp.frag"}));
}

TEST(ShaderRequestLogTest, AFileThatCannotBeOpenedIsAFailure)
{
    testing::ScratchFolder folder;
    // Opening with O_CREAT makes the file but not its parent folder, so the open fails.
    EXPECT_FALSE(ShaderRequestLog::append((folder / "missing/requests.txt").c_str(), "line"));
    ShaderRequestLog log(folder / "missing/requests.txt");
    const Paths fill(nullptr, nullptr, "data/shader/basic/fill.comp");
    log.note(fill.p, ShaderResourceDesc());  // reports, never throws or crashes
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST(ShaderRequestLogTest, LinesFromTwoProcessesNeverInterleave)
{
    testing::ScratchFolder folder;
    const std::string path = folder / "requests.txt";
    // Lines longer than a stdio buffer, so that writing one in pieces would show.
    constexpr int kLines = 200;
    // Each process writes its own letter, so a mixed line would match neither string.
    const std::string lines[2] = {std::string(20000, 'a'), std::string(20000, 'b')};
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            bool ok = true;
            for (int i = 0; i < kLines; ++i)
                ok = ShaderRequestLog::append(path.c_str(), lines[c]) && ok;
            // The child must not return into the loop, where it would fork again and run the
            // parent's checks. _exit also skips exit handlers and the flushing of stdio buffers
            // copied from the parent.
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        // Both children must have ended before the file is read, or lines could still be on their
        // way.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::map<std::string, int> counts;
    for (const std::string& line : readLines(path))
        ++counts[line];
    // Comparing the whole map catches lost lines through the counts and torn or merged ones as
    // extra keys.
    EXPECT_EQ(counts, (std::map<std::string, int>{{lines[0], kLines}, {lines[1], kLines}}));
}

} // namespace
} // namespace qorv
