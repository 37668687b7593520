#pragma once
// A named profile group that stays open for as long as the scope lives, so a pass's
// early returns close it too.

#include "rux/src/Render.h"

#include <string>

namespace rux {

class ProfileGroupScope {
public:
    explicit ProfileGroupScope(const char* name) { Render::pushProfileGroup(name); }
    explicit ProfileGroupScope(const std::string& name) { Render::pushProfileGroup(name.c_str()); }
    ~ProfileGroupScope() { Render::popProfileGroup(); }
    ProfileGroupScope(const ProfileGroupScope&) = delete;
    ProfileGroupScope& operator=(const ProfileGroupScope&) = delete;
};

}  // namespace rux
