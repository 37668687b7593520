/*
 * Hands an export to the installed writer hook, refusing when none is installed or one is still
 * running, and holds the lists that outlast the call.
 */
#include "io/USDExport.h"

#include "core/FileSystem.h"
#include "core/JSONObject.h"
#include "core/Log.h"

namespace qorv {

// Null by constant initialisation, which precedes dynamic initialisers, so a hook installed at
// start-up is not overwritten.
USDExport::WriteHook USDExport::writeHook = nullptr;

namespace {

bool sUsdExportRunning = false;

}  // namespace

bool USDExport::write(const Options& options)
{
    if (!writeHook) {
        Log::error("USD export is not available");
        return false;
    }
    // The material and library lists belong to one export at a time.
    if (sUsdExportRunning) {
        Log::error("USDExport::write - an export is already running");
        return false;
    }
    sUsdExportRunning = true;
    const bool ok = writeHook(options);
    sUsdExportRunning = false;
    return ok;
}

std::vector<std::string>& USDExport::getLibraryRefs()
{
    // Built on first use, so it is ready whenever a caller asks; the reference stays valid between
    // exports.
    static std::vector<std::string> sRefs;
    return sRefs;
}

std::map<std::string, std::string>& USDExport::getRenamedMaterials()
{
    static std::map<std::string, std::string> sRenamed;
    return sRenamed;
}

void USDExport::registerPlugins()
{
    const std::string path = std::string(FileSystem::getAppDirectory()) + "/data/usd/plugInfo.json";
    JSONObject plugins(path.c_str());
    if (!plugins.isValid())
        Log::error("USD plug-in descriptions \"%s\" are missing or do not parse", path.c_str());
}

}  // namespace qorv
