// Fuzzes the import of a hotkeys file the user picks. Whatever the input, the import
// must not crash; one that is refused must leave the bindings and the user file as they
// were, and one that is taken must leave a user file that loads again.

#include "app/Input.h"
#include "app/UserKeys.h"
#include "core/FileSystem.h"
#include "fuzz/fuzz_input_file.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string hotkeysFuzzRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* const kHotkeysFuzzCommands[] = {"fuzz_a", "fuzz_b", "fuzz_c", "view_renderpass_0"};

std::vector<uint32_t> hotkeysFuzzBindings()
{
    std::vector<uint32_t> out;
    for (const char* id : kHotkeysFuzzCommands)
        out.push_back(qorv::UserKeys::getInputCommand(qorv::KeyBind(id)).value);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A per-user folder of this process alone, so the user file is ours.
    static const std::string home = qorv::fuzzing::privateFolder("hotkeys_import_fuzz");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    const std::string userPath(qorv::UserKeys::getUserHotkeysPath());
    qorv::FileSystem::createFolder(userPath.substr(0, userPath.rfind('/')).c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorv;
    static const std::string input = fuzzing::privateInputPath("hotkeys_import_fuzz_input", "picked.json");
    if (!fuzzing::writeInputFile(input, data, size))
        return 0;
    UserKeys::clear();
    UserKeys::registerCommonHotkeys();
    UserKeys::registerBlacklistHotkeys();
    InputCommandMetadata meta;
    meta.userEditable = true;
    meta.category = "Fuzz";
    uint32_t key = Input::A;
    for (const char* id : kHotkeysFuzzCommands)
        UserKeys::setDefaultHotkey(KeyBind(id), InputCommand(InputCommand::TypeKey, 0, key++), meta);
    const std::string userPath(UserKeys::getUserHotkeysPath());
    if (!UserKeys::saveUserHotkeys(userPath))
        return 0;
    const std::string fileBefore = hotkeysFuzzRead(userPath);
    const std::vector<uint32_t> before = hotkeysFuzzBindings();

    std::string error;
    if (!UserKeys::importUserHotkeys(input, error)) {
        if (error.empty() || hotkeysFuzzBindings() != before || hotkeysFuzzRead(userPath) != fileBefore)
            abort();
        return 0;
    }
    // What was written loads again to the same bindings.
    const std::vector<uint32_t> imported = hotkeysFuzzBindings();
    UserKeys::clear();
    UserKeys::registerCommonHotkeys();
    UserKeys::registerBlacklistHotkeys();
    key = Input::A;
    for (const char* id : kHotkeysFuzzCommands)
        UserKeys::setDefaultHotkey(KeyBind(id), InputCommand(InputCommand::TypeKey, 0, key++), meta);
    UserKeys::loadUserHotkeys(userPath);
    if (hotkeysFuzzBindings() != imported)
        abort();
    return 0;
}
