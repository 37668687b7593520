#pragma once

// USD export. Start-up registers the USD plug-ins once; USD arrives with model export,
// and until then there is nothing to register.

namespace qorv {

class USDExport {
public:
    static void registerPlugins();
};

}  // namespace qorv
