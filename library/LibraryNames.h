#pragma once

// The rules that let names from the library service and from description files become
// paths on the user's disk. Node names and folder keys are single path components;
// previews are such names of image files; dependencies name an asset folder through a
// library path variable. Anything else is refused before it reaches a path, and every
// path built from nodes is checked to stay below its library folder before anything
// is written or deleted there. Also the two text cleaners of user-given names.
//
// Pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace qorv {

namespace LibraryNames {

// Longest node name in bytes (the usual limit of one file name).
constexpr size_t kMaxNameBytes = 255;

// A name usable as one folder below a library folder: not empty, not "." or "..",
// at most 255 bytes, without "/", "\", bytes below 0x20 or a "%NAME%" variable token.
bool isSafeName(std::string_view name);
// A safe name of an image file (its extension is one of the image types).
bool isSafePreviewName(std::string_view name);
// An extension with its dot: a dot and 1 to 8 ASCII letters or digits.
bool isSafeExtension(std::string_view extension);
// A dependency: "%ZARUDIDEDIZ%/" or "%QORVUSERLIBRARY%/", one or more safe names
// separated by "/", and an optional closing "/".
bool isSafeDependency(std::string_view dependency);
// A relative node path (names joined by "/") whose every step is a safe name.
bool isSafeRelativePath(std::string_view path);

// True when path, with its variables expanded and "." steps dropped, lies strictly
// below folder (also expanded) and has no ".." step. Purely textual: the library
// folders are the program's own, and the names below them pass isSafeName.
bool isPathBelowFolder(const std::string& path, const std::string& folder);

// The integer part of a JSON number, saturated to the 32-bit range (NaN gives 0).
int32_t saturatedInt32(double value);
// The same for 32-bit unsigned fields.
uint32_t saturatedUInt32(double value);

}  // namespace LibraryNames

// The text without its leading and trailing characters that occur in set; the text
// unchanged when set is empty.
std::string trim(std::string_view text, std::string_view set);
// trim of the text by set, with each run of characters of set inside it replaced by
// fill: reduce("  dark \t oak  ", " ", " \t") is "dark oak".
std::string reduce(std::string_view text, std::string_view fill, std::string_view set);

}  // namespace qorv
