#pragma once

// The ray-tracing back ends by type: 0 "Auto", 1 "Generic", 2 "DXR". The renderers
// that use them arrive with hybrid and ray-traced rendering; the names are what the
// command line and the preferences speak.

#include <cstdint>
#include <cstring>

namespace qorv {

class TraceBackend {
public:
    enum Type : int32_t { Auto = 0, Generic = 1, DXR = 2, TypeCount = 3 };

    // Empty past the last type.
    static const char* getTypeName(int32_t type)
    {
        static const char* const kNames[] = {"Auto", "Generic", "DXR"};
        return type >= 0 && type < TypeCount ? kNames[type] : "";
    }
    // Exact and case-sensitive; TypeCount (no override) for null or any other text.
    static int32_t getTypeFromName(const char* name)
    {
        for (int32_t type = 0; name && type < TypeCount; ++type)
            if (std::strcmp(name, getTypeName(type)) == 0)
                return type;
        return TypeCount;
    }
};

}  // namespace qorv
