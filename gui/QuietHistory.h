#pragma once

// Controls whose edits are recorded for undo without restarting progressive rendering:
// post-processing values change how an accumulated image is shown, not the image, so
// the viewports keep accumulating under them. The editor's history asks for the mark.

namespace qorv {

class QuietHistory {
public:
    virtual ~QuietHistory() = default;
};

// A control of kind C whose edits are recorded quietly.
template <class C>
class QuietControl : public C, public QuietHistory {
public:
    using C::C;
};

}  // namespace qorv
