#pragma once

// The device fixture of the tests that draw through the material previewer (material
// thumbnails, smart-project thumbnails, library previews): one device for the whole
// program, and at the end of each suite the shaders, shader code, textures and skies its
// previews loaded are let go, so the next suite neither finds nor leaks them.

#include "core/Resource.h"
#include "image/texture/TextureResource.h"
#include "render/SkyBoxResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"

namespace qorv::test {

class PreviewerGpuTest : public rux::test::GpuTest {
protected:
    static void TearDownTestSuite()
    {
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        Resource::clearCache(TextureResource::kType);
        Resource::clearCache(SkyBoxResource::kType);
        rux::test::GpuTest::TearDownTestSuite();
    }
};

}  // namespace qorv::test
