#include "python/PythonInstance.h"

#include "core/Log.h"

namespace qorv {

namespace {
std::vector<std::string> sArguments;
std::string sModulePath;
}  // namespace

const char* PythonInstance::PythonVersion = "not available";

bool PythonInstance::init(const std::vector<std::string>& arguments, const std::string& modulePath)
{
    sArguments = arguments;
    sModulePath = modulePath;
    return false;
}

bool PythonInstance::isRunning() { return false; }
const std::vector<std::string>& PythonInstance::getArguments() { return sArguments; }
const std::string& PythonInstance::getModulePath() { return sModulePath; }

bool PythonInstance::runString(const char*)
{
    Log::error("Unable to run command, Python isn't running");
    return false;
}

bool PluginSystem::addAndRunPlugin(const char* path)
{
    Log::error("PluginSystem::addAndRunPlugin - Python is not available in this build; cannot run %s",
               path ? path : "");
    return false;
}

}  // namespace qorv
