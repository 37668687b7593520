// The denoise back-end factory: which types this machine runs, and the one log line
// for a type it cannot create.

#include "render/DenoiseBackend.h"

#include "core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace qorv;

TEST(DenoiseBackendFactory, GpuTypeIsUnsupportedAndNotCreated)
{
    EXPECT_TRUE(DenoiseBackend::checkSupport(DenoiseBackend::CPU));
    EXPECT_FALSE(DenoiseBackend::checkSupport(DenoiseBackend::GPU));
    EXPECT_TRUE(DenoiseBackend::checkSupport(DenoiseBackend::ASVGF));
    EXPECT_FALSE(DenoiseBackend::checkSupport(7));
    EXPECT_EQ(DenoiseBackend::resolveType(DenoiseBackend::GPU), DenoiseBackend::CPU);

    std::string before, after;
    Log::getBuffer(before, true);
    EXPECT_EQ(DenoiseBackend::create(DenoiseBackend::GPU), nullptr);
    Log::getBuffer(after, true);
    const std::string added = after.substr(std::min(before.size(), after.size()));
    EXPECT_NE(added.find("cannot create denoise backend (accumulation/denoising will be disabled)"), std::string::npos);
    EXPECT_EQ(added.find('\n'), added.rfind('\n')) << "one line: " << added;

    for (int32_t type : { DenoiseBackend::CPU, DenoiseBackend::ASVGF }) {
        std::shared_ptr<DenoiseBackend> backend = DenoiseBackend::create(type);
        ASSERT_NE(backend, nullptr);
        EXPECT_EQ(backend->getType(), type);
        EXPECT_TRUE(backend->acceptsPackedRadiance());
    }
}
