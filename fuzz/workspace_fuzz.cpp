// Fuzzes the workspace file reader. Whatever the input, reading must not crash, and a
// text that reads must write out text that reads again to the same text.

#include "gui/Workspace.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qorv::Workspace workspace;
    if (!workspace.readText(reinterpret_cast<const char*>(data), size))
        return 0;
    const std::string text = workspace.writeText();
    qorv::Workspace again;
    if (!again.readText(text.data(), text.size()) || again.writeText() != text)
        abort();
    return 0;
}
