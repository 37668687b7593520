/*
 * Takes shader resources through loading, compiling, caching on disk and reloading, with small
 * source files that the tests write themselves. A request returns a registered resource or makes a
 * new one whose compile runs as a job, and finalize then tells whether the program was built.
 * Requests share two stores, the registry in memory and the listing of the cache folder, so the
 * fixture resets both around a test and again wherever a test imitates a new run. A changed source
 * file is picked up only after its loaded code has been dropped from the registry.
 */
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/JobQueue.h"
#include "core/Log.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/RUXCallbacks.h"
#include "rux/src/shader/ShaderCompileJob.h"
#include "rux/src/shader/ShaderCompilerCache.h"

namespace qorv {
namespace {

// Limits the shared log buffer to what was added after construction, so older messages cannot
// satisfy a check. Construct it before the step whose output matters.
class ResourceLogWatch {
public:
    ResourceLogWatch() : mStart(Log::getBufferLength(false)) {}
    std::string text() const
    {
        std::string all;
        Log::getBuffer(all, false);
        // Gives an empty string when nothing was added. The comparison also keeps substr from
        // throwing should the buffer have become shorter than the mark.
        return all.size() > mStart ? all.substr(mStart) : std::string();
    }
    bool contains(const std::string& what) const { return text().find(what) != std::string::npos; }

private:
    uint32_t mStart;
};

// Shader files in a private folder, a private cache folder, and an empty registry.
class ShaderResourceTest : public ::testing::Test {
protected:
    // Deletes leftovers of an earlier run before buildListing reads the cache folder, so a test
    // starts without cached entries. A failed ASSERT in here keeps the test body from running.
    void SetUp() override
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string user;
        ASSERT_TRUE(FileSystem::getUserDirectory(user, FileSystem::AppDirectoryName));
        // Normalised as the loader normalises include paths, which needs the folder to exist.
        ASSERT_TRUE(FileSystem::createFolder(user.c_str()));
        mFiles = FileSystem::normalizePath(user.c_str()) + "/shaders_" + test;
        FileSystem::deleteFolder(mFiles.c_str());
        ASSERT_TRUE(FileSystem::createFolder(mFiles.c_str()));
        mIdentifier = "Test_" + test;
        mCacheFolder = user + "/cache/" + mIdentifier;
        FileSystem::deleteFolder(mCacheFolder.c_str());
        ShaderCompilerCache::buildListing(mIdentifier.c_str());
        forgetResources();
    }
    // Lets go of the loaded resources first, then of the listing tied to this test's identifier,
    // and deletes the folders behind them last.
    void TearDown() override
    {
        forgetResources();
        ShaderCompilerCache::buildListing(nullptr);
        FileSystem::deleteFolder(mFiles.c_str());
        FileSystem::deleteFolder(mCacheFolder.c_str());
    }

    static void forgetResources()
    {
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
    }
    // A new run of the program: nothing loaded, the cache listed afresh.
    void restart()
    {
        // Drops only the registry's hold, so tests set their own reference to null before they
        // call this. The files in the cache folder stay, which is what makes a warm start
        // possible.
        forgetResources();
        ShaderCompilerCache::buildListing(mIdentifier.c_str());
    }

    // Creates or replaces a file below the shader folder and returns its path even if opening
    // failed. EXPECT is used because ASSERT needs a function that returns void.
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = mFiles + "/" + name;
        FileSystem::createFolder(FileSystem::getDirectoryOf(path.c_str()).c_str());
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr) << path;
        if (f) {
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
        return path;
    }

    std::vector<std::string> cacheFiles() const
    {
        std::vector<std::string> files;
        FileSystem::listDirectory(files, mCacheFolder.c_str(), FileType::TypeList());
        return files;
    }

    std::string mFiles;
    std::string mIdentifier;
    std::string mCacheFolder;
};

const char* const kVertex = R"(
mat4 uTransform;
BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    OUTPUT0(vec4, vColor)
END_PARAMS
{
    vColor = vec4(inPosition, 1.0);
    OUT_POSITION = mul(uTransform, vec4(inPosition, 1.0));
}
)";

// Calls tint from common.h, so tests using this source must write that file too. Editing it
// changes the pixel stage and leaves the vertex stage alone.
const char* const kPixel = R"(
#include "common.h"
BEGIN_PARAMS
    INPUT0(vec4, vColor)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = tint(vColor);
}
)";

TEST_F(ShaderResourceTest, RequestsShareOneResourcePerPathsAndDescriptor)
{
    const std::string vs = write("a.vert", kVertex);
    const std::string ps = write("a.frag", kPixel);
    write("common.h", "vec4 uTint;\nvec4 tint(vec4 c) { return c * uTint; }\n");

    ShaderResourceDesc desc;
    // Three shapes of define: a macro with a parameter but no value, a plain name and value, and
    // an empty name, which is skipped. The key therefore ends in -DA(x)-DB=2.
    desc.defines = {{"A", nullptr, "x"}, {"B", "2"}, {"", "ignored"}};
    auto first = ShaderResource::create(vs.c_str(), ps.c_str(), desc);
    ASSERT_TRUE(first);
    auto second = ShaderResource::create(vs.c_str(), ps.c_str(), desc);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(std::string(first->getKey()), "ShaderResource:" + vs + "," + ps + ",-DA(x)-DB=2");

    // The same defines in another order make another key, and so a separate resource.
    ShaderResourceDesc swapped;
    swapped.defines = {{"B", "2"}, {"A", nullptr, "x"}};
    auto other = ShaderResource::create(vs.c_str(), ps.c_str(), swapped);
    ASSERT_TRUE(other);
    EXPECT_NE(other.get(), first.get());

    ASSERT_TRUE(first->finalize());
    ASSERT_TRUE(other->finalize());
    EXPECT_TRUE(first->ready());
    EXPECT_TRUE(first->getShader().valid(false));
    EXPECT_NE(first->getShader().getParameter("uTint"), -1);
    EXPECT_NE(first->getShader().getParameter("uTransform"), -1);
    // The define of a function-like macro without a value.
    EXPECT_NE(first->getStageText(rux::SHADER_PIXEL).find("#define A(x)\n#define B 2\n"), std::string::npos);
}

TEST_F(ShaderResourceTest, StageTextsAreAssembledInTheirFixedOrder)
{
    const std::string vs = write("stage.vert", "BEGIN_PARAMS INPUT0(vec3, p) END_PARAMS { OUT_POSITION = vec4(p, 1); }\n");
    write("lighting.sh", "// lighting for every stage\n");
    write("surface.vert", "// surface, vertex stage\n");
    ShaderResourceDesc desc;
    desc.defines = {{"MODE", "1"}};
    ShaderResourceDesc::Subroutine surface;
    surface.name = "surface";
    surface.defines = {{"SURFACE_ID", "3"}};
    ShaderResourceDesc::Subroutine lighting;
    lighting.name = "lighting";
    ShaderResourceDesc::Subroutine missing;
    missing.name = "missing";
    missing.defines = {{"MISSING_ID", "4"}};
    desc.subroutines = {surface, lighting, missing};
    const char* paths[rux::kShaderStageCount] = {vs.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr};
    auto shader = ShaderResource::create(paths, desc);
    ASSERT_TRUE(shader);
    // The key lists subroutines in descriptor order, while the stage text below has them reversed:
    // missing, lighting, surface.
    EXPECT_EQ(std::string(shader->getKey()),
              "ShaderResource:" + vs + ",-DMODE=1|surface-DSURFACE_ID=3|lighting|missing-DMISSING_ID=4");

    // A subroutine's defines enclose its own include and are undefined after it, so they do not
    // leak into the next one. Without a file just the define and undef remain, as for MISSING_ID;
    // without defines just the include remains, as for lighting, which falls back on the .sh file.
    const std::string expected = "#define QORV_DEBUG_FILENAME \"" + vs + "\"\n\n" +
                                 "#define MODE 1\n"
                                 "\n// Subroutine begin\n"
                                 "#define MISSING_ID 4\n#undef MISSING_ID\n"
                                 "#include \"" + mFiles + "/lighting.sh\"\n\n"
                                 "#define SURFACE_ID 3\n#include \"" + mFiles + "/surface.vert\"\n\n#undef SURFACE_ID\n"
                                 "\n// Subroutine end\n" +
                                 "BEGIN_PARAMS INPUT0(vec3, p) END_PARAMS { OUT_POSITION = vec4(p, 1); }\n";
    EXPECT_EQ(shader->getStageText(rux::SHADER_VERTEX), expected);
    EXPECT_TRUE(shader->finalize());
}

TEST_F(ShaderResourceTest, MissingFilesAreReported)
{
    const std::string vs = write("m.vert", kVertex);
    const std::string ps = write("m.frag", "#include \"nowhere.h\"\n" + std::string(kPixel));
    write("common.h", "vec4 tint(vec4 c) { return c; }\n");
    {
        ResourceLogWatch log;
        const std::string absent = mFiles + "/absent.vert";
        EXPECT_FALSE(ShaderResource::create(absent.c_str(), ps.c_str(), ShaderResourceDesc()));
        EXPECT_TRUE(log.contains("cannot open code " + absent)) << log.text();
        const char* paths[rux::kShaderStageCount] = {absent.c_str(), nullptr, nullptr, nullptr, ps.c_str(), nullptr};
        // A request that failed to load must leave nothing under its key, or a later request would
        // be handed the failure.
        EXPECT_EQ(Resource::get(ShaderResource::makeName(paths, ShaderResourceDesc()).c_str()), nullptr);
    }
    // A missing include is named when its file loads; the compile then fails, and so
    // does finalize, and a resource that never compiled leaves the registry.
    rux::test::ReportCapture reports;
    // The two watchers see different channels: the loader's messages go to the log, compile
    // failures arrive as rux reports.
    ResourceLogWatch log;
    auto shader = ShaderResource::create(vs.c_str(), ps.c_str(), ShaderResourceDesc());
    ASSERT_TRUE(shader);
    EXPECT_TRUE(log.contains("cannot open #include file '")) << log.text();
    EXPECT_TRUE(log.contains("nowhere.h'")) << log.text();
    EXPECT_FALSE(shader->finalize());
    EXPECT_TRUE(reports.contains("Failed to compile shader: " + ps)) << reports.all();
    EXPECT_FALSE(shader->getShader().valid(false));
    EXPECT_EQ(Resource::get(shader->getKey()), nullptr);
    auto again = ShaderResource::create(vs.c_str(), ps.c_str(), ShaderResourceDesc());
    ASSERT_TRUE(again);
    // The failed resource is still held by shader, so the new one cannot have reused its address;
    // different pointers prove a fresh attempt.
    EXPECT_NE(again.get(), shader.get());
    EXPECT_FALSE(again->finalize());
}

TEST_F(ShaderResourceTest, ASyntaxErrorReachesTheLogWithoutStoppingTheProgram)
{
    const std::string cs = write("syntax.comp", "USE_INTERLOCKED_BUFFER(uOut, 0);\n"
                                                "COMPUTE(1, 1, 1) { interlockedStore(uOut, 0, 1u) }\n");
    rux::Callback* previous = rux::Callback::getInstance();
    // Routes rux reports through this callback into the log, where the checks below look for them.
    rux::Callback::setInstance(&RUXCallbacks::Main);
    ResourceLogWatch log;
    auto shader = ShaderResource::create(cs.c_str(), ShaderResourceDesc());
    ASSERT_TRUE(shader);
    EXPECT_FALSE(shader->finalize());
    rux::Callback::setInstance(previous);
    const std::string text = log.text();
    EXPECT_NE(text.find("RUX Error (onCreate line "), std::string::npos) << text;
    EXPECT_NE(text.find("Failed to compile shader: " + cs), std::string::npos) << text;
    EXPECT_NE(text.find(cs + ":"), std::string::npos) << "the diagnostic names the file\n" << text;
}

TEST_F(ShaderResourceTest, IncludeCyclesTerminate)
{
    write("cycle_a.h", "#ifndef CYCLE_A\n#define CYCLE_A\n#include \"cycle_b.h\"\nfloat a() { return 1.0; }\n#endif\n");
    write("cycle_b.h", "#ifndef CYCLE_B\n#define CYCLE_B\n#include \"cycle_a.h\"\nfloat b() { return 2.0; }\n#endif\n");
    // Has no guard, so expanding it would never end. It serves just the include scan of
    // CodeResource; the shader compiled further down does not include it.
    write("self.h", "#include \"self.h\"\n");
    const std::string cs = write("cycle.comp",
                                 "#include \"cycle_a.h\"\n#include \"self.h\"\nUSE_INTERLOCKED_BUFFER(uOut, 0);\n"
                                 "COMPUTE(1, 1, 1) { interlockedStore(uOut, 0, asuint(a() + b())); }\n");
    auto code = CodeResource::create(cs.c_str());
    ASSERT_TRUE(code);
    // Includes are collected through all levels: cycle_b.h is reached by way of cycle_a.h and is
    // listed, the starting file itself is not.
    const std::set<std::string> expected = {mFiles + "/cycle_a.h", mFiles + "/cycle_b.h", mFiles + "/self.h"};
    EXPECT_EQ(code->getIncludes(), expected);
    auto a = CodeResource::create((mFiles + "/cycle_a.h").c_str());
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->getIncludes().count(mFiles + "/cycle_b.h"));

    // Guarded cycles compile.
    const std::string guarded = write("guarded.comp",
                                      "#include \"cycle_a.h\"\nUSE_INTERLOCKED_BUFFER(uOut, 0);\n"
                                      "COMPUTE(1, 1, 1) { interlockedStore(uOut, 0, asuint(a() + b())); }\n");
    rux::test::ReportCapture reports;
    auto shader = ShaderResource::create(guarded.c_str(), ShaderResourceDesc());
    ASSERT_TRUE(shader);
    EXPECT_TRUE(shader->finalize()) << reports.all();
}

TEST_F(ShaderResourceTest, ChangingAnIncludedFileChangesEveryIncludersHash)
{
    write("inner.h", "#define VALUE 1\n");
    write("middle.h", "#include \"inner.h\"\n");
    const std::string top = write("top.comp", "#include \"middle.h\"\n");
    const uint64_t before = CodeResource::create(top.c_str())->getContentHash();
    // Without this, create would return the code already loaded, with its old hash. The first
    // repeat changes no file and shows that merely loading again keeps the hash.
    forgetResources();
    EXPECT_EQ(CodeResource::create(top.c_str())->getContentHash(), before);
    forgetResources();
    write("inner.h", "#define VALUE 2\n");
    EXPECT_NE(CodeResource::create(top.c_str())->getContentHash(), before);
}

TEST_F(ShaderResourceTest, TheCacheFillsColdStaysWarmAndSurvivesDamage)
{
    const std::string vs = write("c.vert", kVertex);
    const std::string ps = write("c.frag", kPixel);
    const std::string common = write("common.h", "vec4 uTint;\nvec4 tint(vec4 c) { return c * uTint; }\n");

    // Cold: one file per stage, in the cache's layout.
    auto shader = ShaderResource::create(vs.c_str(), ps.c_str(), ShaderResourceDesc());
    ASSERT_TRUE(shader && shader->finalize());
    std::vector<std::string> files = cacheFiles();
    ASSERT_EQ(files.size(), 2u);
    const std::regex name("^[0-9a-f]+\\.o$");
    std::vector<int64_t> times;
    for (const std::string& file : files) {
        EXPECT_TRUE(std::regex_match(FileSystem::removeDirectory(file.c_str()), name)) << file;
        FILE* f = fopen(file.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // A cache file starts with a 16-byte header, the payload size in bytes 0 to 7 and a check
        // field from byte 8. The SPIR-V follows at byte 16, and reading 20 bytes takes in its
        // first word.
        uint8_t header[20] = {};
        ASSERT_EQ(fread(header, 1, 20, f), 20u);
        fclose(f);
        uint64_t size = 0;
        // Going down from byte 7 leaves the first byte lowest: 34 12 and six zeros give 0x1234,
        // for a file of 0x1244 bytes.
        for (int i = 7; i >= 0; --i)
            size = (size << 8) | header[i];
        EXPECT_EQ(static_cast<int64_t>(size) + 16, FileSystem::fileSize(file.c_str()));
        EXPECT_EQ(header[16], 0x03); // SPIR-V's magic number, little-endian
        EXPECT_EQ(header[19], 0x07);
        times.push_back(FileSystem::fileModificationTime(file.c_str()));
    }
    const int16_t tint = shader->getShader().getParameter("uTint");
    shader = nullptr;

    // Warm: everything from the cache, nothing rewritten.
    restart();
    rux::test::ReportCapture reports;
    shader = ShaderResource::create(vs.c_str(), ps.c_str(), ShaderResourceDesc());
    ASSERT_TRUE(shader && shader->finalize()) << reports.all();
    EXPECT_EQ(shader->getShader().getParameter("uTint"), tint);
    EXPECT_EQ(cacheFiles(), files);
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(FileSystem::fileModificationTime(files[i].c_str()), times[i]);
    shader = nullptr;

    // Touching an included file changes nothing; editing it adds entries.
    restart();
    write("common.h", "vec4 uTint;\nvec4 tint(vec4 c) { return c * uTint; }\n");
    shader = ShaderResource::create(vs.c_str(), ps.c_str(), ShaderResourceDesc());
    ASSERT_TRUE(shader && shader->finalize());
    EXPECT_EQ(cacheFiles().size(), 2u);
    shader = nullptr;
    restart();
    // The old pixel entry is not removed when the new one is added, hence 2 + 1 = 3 files.
    write("common.h", "vec4 uTint;\nvec4 tint(vec4 c) { return c * uTint * 2.0; }\n");
    shader = ShaderResource::create(vs.c_str(), ps.c_str(), ShaderResourceDesc());
    ASSERT_TRUE(shader && shader->finalize());
    files = cacheFiles();
    EXPECT_EQ(files.size(), 3u); // the pixel stage anew; the vertex stage does not include it
    shader = nullptr;

    // A corrupted check field is a collision: logged, compiled, still usable.
    for (const std::string& file : files) {
        FILE* f = fopen(file.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        // Byte 8 is where the check field begins. Size and SPIR-V stay intact, so the entry is
        // found by name but fails the comparison.
        fseek(f, 8, SEEK_SET);
        const uint8_t garbage[4] = {0xde, 0xad, 0xbe, 0xef};
        fwrite(garbage, 1, 4, f);
        fclose(f);
    }
    restart();
    ResourceLogWatch log;
    shader = ShaderResource::create(vs.c_str(), ps.c_str(), ShaderResourceDesc());
    ASSERT_TRUE(shader && shader->finalize());
    EXPECT_TRUE(log.contains("shader cache hash collision! (")) << log.text();
    shader = nullptr;

    // Cached words that are no SPIR-V are compiled again and their file replaced.
    restart();
    // Empties the cache so that the entries damaged above play no part in the next step. The
    // listing must then be rebuilt to match the empty folder.
    for (const std::string& file : cacheFiles())
        FileSystem::deleteFile(file.c_str());
    restart();
    shader = ShaderResource::create(vs.c_str(), ps.c_str(), ShaderResourceDesc());
    ASSERT_TRUE(shader && shader->finalize());
    shader = nullptr;
    files = cacheFiles();
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& file : files) {
        FILE* f = fopen(file.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        // Skips the file header and SPIR-V's own header of five words, then overwrites the first
        // two instruction words. Size, check field and magic number still fit, so looking at the
        // headers alone would not reveal the damage.
        fseek(f, 16 + 20, SEEK_SET);
        const uint8_t garbage[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
        fwrite(garbage, 1, 8, f);
        fclose(f);
    }
    restart();
    ResourceLogWatch rebuilt;
    shader = ShaderResource::create(vs.c_str(), ps.c_str(), ShaderResourceDesc());
    ASSERT_TRUE(shader && shader->finalize()) << rebuilt.text();
    EXPECT_TRUE(rebuilt.contains("is unusable")) << rebuilt.text();
    shader = nullptr;
    // One more run reads the replaced files; had the damaged ones stayed, the message would appear
    // again.
    restart();
    ResourceLogWatch clean;
    shader = ShaderResource::create(vs.c_str(), ps.c_str(), ShaderResourceDesc());
    ASSERT_TRUE(shader && shader->finalize());
    EXPECT_FALSE(clean.contains("is unusable")) << clean.text();
}

// Keeps every worker of the main queue busy until released, so that jobs queued
// behind it stay pending for as long as a test needs.
class Blockers {
public:
    // Parks the worker that runs it while the flag is false. A job that starts only after the
    // release returns at once.
    struct Blocker : Job {
        std::atomic<bool>* release;
        explicit Blocker(std::atomic<bool>* r) : release(r) {}
        void execute() override { release->wait(false); }
    };
    Blockers()
    {
        // One job per worker thread; with fewer, a free worker would run the jobs meant to stay
        // pending.
        for (uint32_t i = 0; i < JobQueue::Main.threadCount(); ++i) {
            mJobs.push_back(SmartReference<Blocker>(new Blocker(&mRelease)));
            JobQueue::Main.submit(mJobs.back());
        }
    }
    // Frees the workers even when a failed ASSERT leaves the scope early, so the queue is not left
    // blocked for later tests.
    ~Blockers() { release(); }
    // Waits for the jobs after waking them, because they hold a pointer to mRelease and must end
    // before this object does. A second call, as from the destructor, finds no jobs left and has
    // no further effect.
    void release()
    {
        mRelease.store(true);
        mRelease.notify_all();
        for (auto& job : mJobs)
            JobQueue::Main.wait(job.get());
        mJobs.clear();
    }

private:
    std::atomic<bool> mRelease{false};
    std::vector<SmartReference<Blocker>> mJobs;
};

TEST_F(ShaderResourceTest, TransactionsCountAndWaitForTheirJobs)
{
    // A transaction that received no job has the number 0, which may be waited for and counted
    // like any other.
    ShaderCompileJob::beginTransaction();
    EXPECT_EQ(ShaderCompileJob::endTransaction(), 0u);
    ShaderCompileJob::waitForTransaction(0, true);
    EXPECT_EQ(ShaderCompileJob::getPendingJobCount(0), 0u);

    const std::string cs = write("t.comp", "USE_INTERLOCKED_BUFFER(uOut, 0);\nuint uValue;\n"
                                           "COMPUTE(1, 1, 1) { interlockedStore(uOut, 0, uValue); }\n");
    std::vector<SmartReference<ShaderResource>> shaders;
    uint32_t number = 0;
    {
        Blockers blockers;
        ShaderCompileJob::beginTransaction();
        for (int i = 0; i < 3; ++i) {
            ShaderResourceDesc desc;
            desc.defines = {{"VARIANT", std::to_string(i).c_str()}};
            shaders.push_back(ShaderResource::create(cs.c_str(), desc));
            ASSERT_TRUE(shaders.back());
        }
        number = ShaderCompileJob::endTransaction();
        ASSERT_NE(number, 0u);
        // Exactly three is a dependable count only while the workers are blocked. The release must
        // precede the waits, which depend on these jobs finishing.
        EXPECT_EQ(ShaderCompileJob::getPendingJobCount(number), 3u);
        EXPECT_FALSE(shaders[0]->ready());
        blockers.release();
        // With false, the wait ends once at least one job is done, leaving at most 3 - 1 = 2
        // pending; with true, it lasts until none is left.
        ShaderCompileJob::waitForTransaction(number, false);
        EXPECT_LE(ShaderCompileJob::getPendingJobCount(number), 2u);
        ShaderCompileJob::waitForTransaction(number, true);
        EXPECT_EQ(ShaderCompileJob::getPendingJobCount(number), 0u);
    }
    for (auto& shader : shaders)
        EXPECT_TRUE(shader->finalize());

    // The next transaction that gets a job takes the next number.
    ShaderCompileJob::beginTransaction();
    ShaderResourceDesc desc;
    desc.defines = {{"VARIANT", "next"}};
    auto next = ShaderResource::create(cs.c_str(), desc);
    ASSERT_TRUE(next);
    EXPECT_EQ(ShaderCompileJob::endTransaction(), number + 1);
    EXPECT_TRUE(next->finalize());
    ShaderCompileJob::cleanupCompletedTransactions();
    EXPECT_EQ(ShaderCompileJob::getPendingJobCount(number + 1), 0u);
}

TEST_F(ShaderResourceTest, ARebuildThatFailsToCompileLeavesTheProgramAsItWas)
{
    const std::string vs = write("r.vert", kVertex);
    const std::string ps = write("r.frag", kPixel);
    write("common.h", "vec4 uTint;\nvec4 tint(vec4 c) { return c * uTint; }\n");
    auto shader = ShaderResource::create(vs.c_str(), ps.c_str(), ShaderResourceDesc());
    ASSERT_TRUE(shader && shader->finalize());
    const int16_t tint = shader->getShader().getParameter("uTint");

    // The pixel stage (the second) breaks; the program keeps the last good build.
    Resource::clearCache(CodeResource::kType);
    // With just the code resources dropped, reload reads common.h again while the shader resource
    // stays registered. The missing semicolon after uTint is the error.
    write("common.h", "vec4 uTint;\nvec4 tint(vec4 c) { return c * uTint }\n");
    rux::test::ReportCapture reports;
    // Succeeds in spite of the broken source, because the compile result is reported by finalize.
    ASSERT_TRUE(shader->reload());
    EXPECT_FALSE(shader->finalize());
    EXPECT_TRUE(shader->getShader().valid(false));
    EXPECT_EQ(shader->getShader().getParameter("uTint"), tint);
    EXPECT_EQ(shader->getShader().getParameterInfo(tint).type, rux::PARAM_FLOAT);
    // It compiled once, so it stays in the registry.
    EXPECT_EQ(Resource::get(shader->getKey()), shader.get());

    // Fixed again: the same IDs.
    Resource::clearCache(CodeResource::kType);
    // uOther now stands before uTint and would shift its ID if IDs were assigned afresh. The
    // unchanged ID shows that they are kept across reloads.
    write("common.h", "vec4 uOther;\nvec4 uTint;\nvec4 tint(vec4 c) { return c * uTint + uOther; }\n");
    ASSERT_TRUE(shader->reload());
    EXPECT_TRUE(shader->finalize());
    EXPECT_EQ(shader->getShader().getParameter("uTint"), tint);
}

} // namespace
} // namespace qorv
