// Compiles every shader under data/shader/: each program the code requests (listed with
// its defines in data/shader/permutations.txt) and every stage file on its own. A shader
// that fails to compile, or a compiler that falls over, fails this test rather than a
// user's session.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Resource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/shader/ShaderCompilerCache.h"
#include "rux/src/shader/ShaderTestSupport.h"

namespace rux {
namespace {

const char* const kStageExtensions[kShaderStageCount] = {".vert", ".hull", ".dom", ".geom", ".frag", ".comp"};

int stageOf(const std::string& path)
{
    for (uint32_t s = 0; s < kShaderStageCount; ++s) {
        const std::string ext = kStageExtensions[s];
        if (path.size() > ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0)
            return static_cast<int>(s);
    }
    return -1;
}

struct Request {
    std::string line;
    std::string paths[kShaderStageCount];
    qorv::ShaderResourceDesc desc;
};

// "NAME", "NAME=VALUE" or "NAME(PARAMS)=VALUE".
qorv::ShaderResourceDesc::Define parseDefine(const std::string& word)
{
    const size_t equals = word.find('=');
    std::string name = word.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : word.substr(equals + 1);
    std::string parameters;
    const size_t open = name.find('(');
    if (open != std::string::npos && name.back() == ')') {
        parameters = name.substr(open + 1, name.size() - open - 2);
        name.resize(open);
    }
    return {name.c_str(), value.empty() ? nullptr : value.c_str(), parameters.empty() ? nullptr : parameters.c_str()};
}

// A subroutine word: "+NAME" or "+NAME:DEFINE,DEFINE,..." (the entry's own defines).
qorv::ShaderResourceDesc::Subroutine parseSubroutine(const std::string& word)
{
    qorv::ShaderResourceDesc::Subroutine sub;
    const size_t colon = word.find(':');
    sub.name = word.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
    if (colon != std::string::npos) {
        std::istringstream defines(word.substr(colon + 1));
        std::string define;
        while (std::getline(defines, define, ','))
            if (!define.empty())
                sub.defines.push_back(parseDefine(define));
    }
    return sub;
}

// Marks every variant of each subroutine of a request as listed (they compile only as
// part of a program) and fails a subroutine of which no variant exists.
void listSubroutineFiles(const Request& r, std::set<std::string>& listed)
{
    std::string folder;
    for (const std::string& path : r.paths)
        if (!path.empty()) // the last stage's folder: pixel or compute
            folder = std::filesystem::path(path).parent_path().generic_string();
    for (const auto& sub : r.desc.subroutines) {
        bool found = false;
        for (const char* ext : {".vert", ".hull", ".dom", ".geom", ".frag", ".comp", ".sh"}) {
            const std::string path =
                std::filesystem::path(folder + "/" + sub.name + ext).lexically_normal().generic_string();
            if (std::filesystem::exists(test::repositoryRoot() + "/" + path)) {
                listed.insert(path);
                found = true;
            }
        }
        EXPECT_TRUE(found) << "subroutine " << sub.name << " has no file in: " << r.line;
    }
}

// Parses the manifest; problems with a line are test failures. Besides stage files and
// defines a line may name material subroutines ("+albedo/albedoMap", with the entry's
// own defines after a colon) in the order the material adds them, "@fragsubs" for a
// compute stage that takes the subroutines' ".frag" variants, and "@compute" before a
// stage file that the code compiles as a compute program whatever its extension.
std::vector<Request> readManifest(std::set<std::string>& listed)
{
    std::vector<Request> requests;
    std::istringstream in(test::readRepositoryFile("data/shader/permutations.txt"));
    EXPECT_FALSE(in.str().empty()) << "data/shader/permutations.txt is missing";
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        Request r;
        r.line = line;
        std::istringstream words(line);
        std::string word;
        bool asCompute = false;
        while (words >> word) {
            if (word == "@compute") {
                asCompute = true;
                continue;
            }
            if (word[0] == '+') {
                r.desc.subroutines.push_back(parseSubroutine(word));
                continue;
            }
            if (word == "@fragsubs") {
                r.desc.computeUsesFragmentSubroutines = true;
                continue;
            }
            int stage = stageOf(word);
            if (stage < 0) {
                r.desc.defines.push_back(parseDefine(word));
                continue;
            }
            if (asCompute) {
                stage = SHADER_COMPUTE;
                asCompute = false;
            }
            const std::string path = "data/shader/" + word;
            EXPECT_TRUE(r.paths[stage].empty()) << "two files of one stage: " << line;
            EXPECT_TRUE(std::filesystem::exists(test::repositoryRoot() + "/" + path)) << path << " in: " << line;
            r.paths[stage] = path;
            listed.insert(path);
        }
        listSubroutineFiles(r, listed);
        requests.push_back(std::move(r));
    }
    return requests;
}

class ShaderSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // What is judged is the compile alone. Once a device case of this program has
        // brought the device up, a finalized program is made on it too, and the device
        // refuses a lone fragment stage and the stages it lacks, whatever the flags below.
        if (Render::getInitialized())
            GTEST_SKIP() << "compiles are judged without a device; CTest runs this case in a process of its own";
        // Every stage the shaders may use is compiled, whatever this machine's device runs.
        Context& context = Render::context();
        mGeometry = context.geometryShaders;
        mTessellation = context.tessellationShaders;
        context.geometryShaders = context.tessellationShaders = true;
        mSaved = true;
        qorv::ShaderCompilerCache::buildListing(nullptr);
    }
    void TearDown() override
    {
        if (!mSaved)
            return;  // skipped: the device's own flags were not touched
        Render::context().geometryShaders = mGeometry;
        Render::context().tessellationShaders = mTessellation;
        qorv::Resource::clearCache(qorv::ShaderResource::kType);
        qorv::Resource::clearCache(qorv::CodeResource::kType);
    }

    bool compiles(const std::string paths[kShaderStageCount], const qorv::ShaderResourceDesc& desc,
                  std::string& why)
    {
        test::ReportCapture reports;
        const char* p[kShaderStageCount];
        for (uint32_t s = 0; s < kShaderStageCount; ++s)
            p[s] = paths[s].empty() ? nullptr : paths[s].c_str();
        auto shader = qorv::ShaderResource::create(p, desc);
        const bool ok = shader && shader->finalize();
        why = reports.all();
        return ok;
    }

    bool mGeometry = false, mTessellation = false;
    bool mSaved = false;
};

TEST_F(ShaderSetTest, EveryRequestedProgramCompiles)
{
    // Shaders find their includes relative to the working folder, the repository root.
    ASSERT_TRUE(std::filesystem::exists("data/shader")) << "run from the repository root";
    std::set<std::string> listed;
    const std::vector<Request> requests = readManifest(listed);
    EXPECT_FALSE(requests.empty());
    // A few programs are requested ahead of the one judged, so that their compiles run
    // on the job queue side by side. The compiler reports from the queue's threads: one
    // capture outlives every compile in flight, and a failed program is compiled again
    // on its own once nothing else runs, so that what the compiler said is its own.
    constexpr size_t kAhead = 8;
    std::vector<qorv::SmartReference<qorv::ShaderResource>> started(requests.size());
    size_t next = 0;  // the first request not yet started
    test::ReportCapture inFlight;
    const auto startUpTo = [&](size_t end) {
        for (; next < std::min(end, requests.size()); ++next) {
            const char* p[kShaderStageCount];
            for (uint32_t s = 0; s < kShaderStageCount; ++s)
                p[s] = requests[next].paths[s].empty() ? nullptr : requests[next].paths[s].c_str();
            started[next] = qorv::ShaderResource::create(p, requests[next].desc);
        }
    };
    for (size_t i = 0; i < requests.size(); ++i) {
        startUpTo(i + kAhead);
        const bool ok = started[i] && started[i]->finalize();
        started[i] = nullptr;
        if (ok)
            continue;
        for (size_t j = i + 1; j < next; ++j)
            if (started[j])
                started[j]->finalize();  // judged in turn; finished, so it reports no more
        qorv::Resource::clearCache(qorv::ShaderResource::kType);
        std::string why;
        EXPECT_TRUE(compiles(requests[i].paths, requests[i].desc, why)) << requests[i].line << "\n" << why;
    }
}

TEST_F(ShaderSetTest, EveryUnlistedStageFileCompilesOnItsOwn)
{
    ASSERT_TRUE(std::filesystem::exists("data/shader")) << "run from the repository root";
    std::set<std::string> listed;
    readManifest(listed);
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("data/shader")) {
        if (!entry.is_regular_file())
            continue;
        const std::string path = entry.path().generic_string();
        const int stage = stageOf(path);
        if (stage < 0)
            continue;
        ++files;
        if (listed.count(path))
            continue;
        std::string paths[kShaderStageCount];
        paths[stage] = path;
        std::string why;
        EXPECT_TRUE(compiles(paths, qorv::ShaderResourceDesc(), why)) << path << "\n" << why;
    }
    EXPECT_GT(files, 0u);
}

} // namespace
} // namespace rux
