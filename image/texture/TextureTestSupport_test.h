#pragma once

// Shared by the texture resource tests: a GPU fixture with a private project folder
// whose registry entries are dropped after each test, and a substring counter for logs.

#include "core/FileSystem.h"
#include "core/Resource.h"
#include "core/StreamTestFolder_test.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"

#include <memory>
#include <string>

namespace qorv::testing {

inline int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class TextureProjectTest : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_FALSE(mFolder.path().empty());
        mProject = mFolder.path() + "/project/";
        FileSystem::createFolder((mProject + "folder").c_str());
        mProjectScope = std::make_unique<FileSystem::ProjDirectoryScope>(mProject.c_str());
    }
    void TearDown() override
    {
        mProjectScope.reset();
        Resource::clearCache(0x54455853);  // texture sets first: they hold textures
        Resource::clearCache(0x54455852);
        // Shader programs go while the device is up: one destroyed with the registry at
        // exit would call into a device that no longer exists.
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        GpuTest::TearDown();
    }

    StreamTestFolder mFolder;
    std::string mProject;  // with its trailing '/'
    std::unique_ptr<FileSystem::ProjDirectoryScope> mProjectScope;
};

}  // namespace qorv::testing
