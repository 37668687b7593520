#pragma once
// A named profile group around a transfer pass, closed when it goes out of scope, so a
// profiler times the clone's and the smudge's passes by the names it lists them under.

#include "rux/src/Render.h"

#include <string>

namespace qorv {

class TransferProfileGroup {
public:
    explicit TransferProfileGroup(const std::string& name) { rux::Render::pushProfileGroup(name.c_str()); }
    ~TransferProfileGroup() { rux::Render::popProfileGroup(); }
    TransferProfileGroup(const TransferProfileGroup&) = delete;
    TransferProfileGroup& operator=(const TransferProfileGroup&) = delete;
};

}  // namespace qorv
