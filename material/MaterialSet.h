#pragma once

// The program's materials. Start-up loads the template material every new material
// starts from; the material model and its text form arrive with that subsystem, and
// until then there is no template to load.

namespace qorv {

class MaterialSet {
public:
    // True when the template material was loaded.
    static bool loadTemplateMaterial();
};

}  // namespace qorv
