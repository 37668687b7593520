/*
 * Maps unwanted bytes first, then collapses dot pairs, then trims both ends and caps the length,
 * so that an arbitrary name cannot form a path.
 */
#include "core/SafeFileName.h"

namespace qorv {

std::string safeFileName(const std::string& name, const char* fallback)
{
    std::string safe;
    for (unsigned char c : name)
        safe += (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') ? '_' : (char)c;
    // Each replacement shortens the text, so the rescan ends: "..." becomes "_.".
    for (size_t at = safe.find(".."); at != std::string::npos; at = safe.find(".."))
        safe.replace(at, 2, "_");
    const size_t first = safe.find_first_not_of(". ");
    safe = first == std::string::npos ? std::string() : safe.substr(first);
    while (!safe.empty() && (safe.back() == '.' || safe.back() == ' '))
        safe.pop_back();
    if (safe.size() > 200)
        safe.resize(200);
    return safe.empty() ? std::string(fallback ? fallback : "") : safe;
}

}  // namespace qorv
