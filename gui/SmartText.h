#pragma once

// A label whose caption is recomputed every tick; layout is not re-run, so it keeps its
// bounds.
//
// Main thread only.

#include "core/Function.h"
#include "gui/Text.h"

#include <string>

namespace qorv {

class SmartText : public Text {
public:
    SmartText() : Text(nullptr) {}

    void animateSelf() override;

    Function<std::string()> textFunction;
};

}  // namespace qorv
