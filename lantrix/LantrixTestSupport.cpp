#include "lantrix/LantrixTestSupport.h"

#include <algorithm>

namespace qorv::test {

// The program's tests run it on the desktop layer, as main does.
const bool kPlatformAttached = (Lantrix::attachPlatform(), true);

std::vector<std::string> RecordingServices::from(const std::string& first) const
{
    auto it = std::find(calls.begin(), calls.end(), first);
    return std::vector<std::string>(it, calls.end());
}

bool RecordingServices::called(const std::string& name) const
{
    return std::find(calls.begin(), calls.end(), name) != calls.end();
}

}  // namespace qorv::test
