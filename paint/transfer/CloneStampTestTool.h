#pragma once
// Device tests of the clone stamp tool: each starts from a fresh tool and sets it back
// afterwards (the tool is one instance for the program).

#include "paint/transfer/CloneStampTool.h"
#include "rux/src/GpuTestSupport.h"

namespace qorv::transfer_test {

class FreshCloneStampGpu : public rux::test::GpuTest {
protected:
    FreshCloneStampGpu() { CloneStampTool::instance() = CloneStampTool(); }
    ~FreshCloneStampGpu() override { CloneStampTool::instance() = CloneStampTool(); }
    CloneStampTool& clone = CloneStampTool::instance();
    TransferPaintTool& base = clone;
};

// How many textures the tool counts in its memory report.
inline float countedTextures(const TransferPaintTool& tool)
{
    float count = 0.0f;
    tool.getVRAMUsage(count, [](const rux::Texture&) { return 1.0f; });
    return count;
}

}  // namespace qorv::transfer_test
