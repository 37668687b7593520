#pragma once

// Test helper: a viewport tool that logs "+name" when it becomes active and "-name" when
// it stops being active.

#include "render/ToolState.h"

#include <string>

namespace qorv::testing {

class LoggingTool : public VPTool {
public:
    LoggingTool(const char* name, std::string& log) : VPTool(makeToolCode('T', 'E', 'S', 'T'), name), mLog(log) {}
    void onActivate() override { mLog += std::string("+") + getName(); }
    void onDeactivate() override { mLog += std::string("-") + getName(); }

private:
    std::string& mLog;
};

}  // namespace qorv::testing
