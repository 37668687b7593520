#include "bake/engine/BakerState.h"

#include "core/FileSystem.h"
#include "core/Log.h"

namespace qorv {

namespace {

// Material names come from model files and suffixes from scene files: within a file
// name they must not name another folder or carry bytes a file system refuses.
std::string bakerSafeNamePart(const std::string& part) {
    std::string safe = part;
    for (char& c : safe)
        if (c == '/' || c == '\\' || (unsigned char)c < 0x20 || c == 0x7f)
            c = '_';
    return safe;
}

bool bakerIsDotNamePart(const std::string& part) { return part == "." || part == ".."; }

}  // namespace

std::string BakerState::getPath(const std::string& outputPath, const std::string& suffixText,
                                const std::string& tileNameText, uint8_t tileMode, uint8_t tileNameAfterMap,
                                uint8_t tileSeparator) {
    if (bakerIsDotNamePart(suffixText) || bakerIsDotNamePart(tileNameText)) {
        Log::error("bake output name part \"%s\" refused", bakerIsDotNamePart(suffixText) ? suffixText.c_str()
                                                                                         : tileNameText.c_str());
        return std::string();
    }
    const std::string suffix = bakerSafeNamePart(suffixText);
    const std::string tileName = bakerSafeNamePart(tileNameText);

    // The extension is looked for in the last path component only: a folder may have
    // a dot in its name.
    const size_t slash = outputPath.find_last_of('/');
    const size_t dot = outputPath.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) && dot != 0;
    std::string base = hasExtension ? outputPath.substr(0, dot) : outputPath;
    const std::string extension = hasExtension ? outputPath.substr(dot) : std::string();
    const char separator = tileSeparator == 1 ? '.' : '_';

    std::string name = suffix;
    if (!tileName.empty()) {
        if (tileMode == 0)
            name = suffix + tileName;
        else if (tileMode == 1 || tileMode == 2) {
            if (tileNameAfterMap == 1)
                name = suffix.empty() ? tileName : suffix + separator + tileName;
            else
                name = suffix.empty() ? tileName : tileName + separator + suffix;
        }
    }
    if (!name.empty()) {
        base += separator;
        base += name;
    }
    base += extension;
    return FileSystem::makeAbsolutePath(base.c_str());
}

std::string BakerState::getPath(const std::string& suffix) const {
    return getPath(desc.outputPath, suffix, desc.tileName, desc.tileMode, desc.tileNameAfterMap, desc.tileSeparator);
}

}  // namespace qorv
