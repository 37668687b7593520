/*
 * Decides which names, extensions, paths and dependencies the library accepts, and holds small
 * helpers for numbers and text. The checks build on each other: a dependency is reduced to a
 * relative path, a relative path to its steps, and each step has to be a safe name. Those checks
 * look at the text alone, while isPathBelowFolder first expands path variables and then compares
 * step by step.
 */
#include "library/LibraryNames.h"

#include "core/FileSystem.h"
#include "core/FileType.h"

#include <cmath>
#include <limits>
#include <vector>

namespace qorv {

namespace {

// The closing slash belongs to the prefix, so what follows it is a plain relative path.
constexpr std::string_view kLocalLibraryVariable = "%ZARUDIDEDIZ%/";
constexpr std::string_view kUserLibraryVariable = "%QORVUSERLIBRARY%/";

// A "%NAME%" token would be expanded by the file system layer into another folder.
bool hasLibraryNameVariableToken(std::string_view name) {
    // Two percent signs anywhere are enough: "50%" passes, "5% to 10%" counts as a token.
    const size_t open = name.find('%');
    return open != std::string_view::npos && name.find('%', open + 1) != std::string_view::npos;
}

// The steps of a slash-separated path; "." and empty steps dropped. False at "..".
bool libraryPathSteps(const std::string& path, std::vector<std::string_view>& steps) {
    // The steps are views into path, so that string must outlive them. "/a//./b" gives "a" and
    // "b". After a false result the list is incomplete.
    steps.clear();
    std::string_view rest(path);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view step = rest.substr(0, slash);
        if (step == "..")
            return false;
        if (!step.empty() && step != ".")
            steps.push_back(step);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

}  // namespace

bool LibraryNames::isSafeName(std::string_view name) {
    // The length is counted in bytes, so characters beyond ASCII use up more than one.
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes)
        return false;
    for (const char c : name) {
        // The cast matters where char is signed: bytes of UTF-8 text would be negative there and
        // be refused as control characters.
        if (c == '/' || c == '\\' || (unsigned char)c < 0x20)
            return false;
    }
    return !hasLibraryNameVariableToken(name);
}

bool LibraryNames::isSafePreviewName(std::string_view name) {
    // Copied into a string because a view need not end in a terminator.
    return isSafeName(name) && FileType::fileIsOfType(std::string(name).c_str(), FileType::IMAGE_ALL);
}

bool LibraryNames::isSafeExtension(std::string_view extension) {
    // The dot counts towards the length, which leaves one to eight letters or digits. ".png"
    // passes, and ".tar.gz" fails at its second dot.
    if (extension.size() < 2 || extension.size() > 9 || extension[0] != '.')
        return false;
    for (const char c : extension.substr(1)) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric)
            return false;
    }
    return true;
}

bool LibraryNames::isSafeRelativePath(std::string_view path) {
    if (path.empty())
        return false;
    while (true) {
        const size_t slash = path.find('/');
        // An empty step is not a safe name, so a leading, trailing or doubled slash fails the
        // whole path.
        if (!isSafeName(path.substr(0, slash)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
    }
}

bool LibraryNames::isSafeDependency(std::string_view dependency) {
    std::string_view rest;
    if (dependency.substr(0, kLocalLibraryVariable.size()) == kLocalLibraryVariable)
        rest = dependency.substr(kLocalLibraryVariable.size());
    else if (dependency.substr(0, kUserLibraryVariable.size()) == kUserLibraryVariable)
        rest = dependency.substr(kUserLibraryVariable.size());
    else
        return false;
    // One closing slash is allowed. The prefix alone still fails, since the remaining path is
    // empty.
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    return isSafeRelativePath(rest);
}

bool LibraryNames::isPathBelowFolder(const std::string& path, const std::string& folder) {
    std::string expandedPath = path;
    std::string expandedFolder = folder;
    FileSystem::expandPathVariables(expandedPath);
    FileSystem::expandPathVariables(expandedFolder);
    if (expandedPath.empty() || expandedFolder.empty() || expandedPath[0] != '/' || expandedFolder[0] != '/')
        return false;
    std::vector<std::string_view> pathSteps;
    std::vector<std::string_view> folderSteps;
    if (!libraryPathSteps(expandedPath, pathSteps) || !libraryPathSteps(expandedFolder, folderSteps))
        return false;
    // The folder itself does not count as below itself.
    if (pathSteps.size() <= folderSteps.size())
        return false;
    for (size_t i = 0; i < folderSteps.size(); ++i) {
        // Whole steps are compared, so "/lib2/a" is not below "/lib", as it would be with a plain
        // prefix test.
        if (pathSteps[i] != folderSteps[i])
            return false;
    }
    return true;
}

int32_t LibraryNames::saturatedInt32(double value) {
    // NaN fails every comparison below and would reach the cast, which is undefined for values out
    // of range. Values in range lose their fraction, so -2.7 gives -2.
    if (std::isnan(value))
        return 0;
    if (value >= (double)std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value <= (double)std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return (int32_t)value;
}

uint32_t LibraryNames::saturatedUInt32(double value) {
    // Negative values become 0 instead of wrapping, and 5e9 gives 4294967295.
    if (std::isnan(value) || value <= 0.0)
        return 0;
    if (value >= (double)std::numeric_limits<uint32_t>::max())
        return std::numeric_limits<uint32_t>::max();
    return (uint32_t)value;
}

std::string trim(std::string_view text, std::string_view set) {
    if (set.empty())
        return std::string(text);
    const size_t first = text.find_first_not_of(set);
    // Text made up only of characters from the set gives an empty string.
    if (first == std::string_view::npos)
        return std::string();
    const size_t last = text.find_last_not_of(set);
    return std::string(text.substr(first, last - first + 1));
}

std::string reduce(std::string_view text, std::string_view fill, std::string_view set) {
    // Trimming first means that fill appears only between words. With "-" as fill and a space as
    // set, "  a  b " is trimmed to "a  b" and becomes "a-b".
    const std::string trimmed = trim(text, set);
    if (set.empty())
        return trimmed;
    std::string out;
    out.reserve(trimmed.size());
    size_t at = 0;
    while (at < trimmed.size()) {
        const size_t run = trimmed.find_first_of(set, at);
        if (run == std::string::npos) {
            out.append(trimmed, at, std::string::npos);
            break;
        }
        out.append(trimmed, at, run - at);
        out.append(fill);
        // Finds a character each time, because the trimmed text does not end in one from the set.
        at = trimmed.find_first_not_of(set, run);
    }
    return out;
}

}  // namespace qorv
