#pragma once
// The stroke profile presets on disk: the shipped ones in the program's
// data/splineProfile and the user's own in "splineProfile" of the per-user folder. A
// preset is one JSON file named after it holding a profile curve.
//
// Names typed by the user become file names only when they are plain names, and the
// path made from them always lies directly in the user's folder; deletion takes only
// a regular ".json" file directly in that folder, whatever path it is handed. Preset
// files are untrusted: a file too large, not a regular file or not a valid profile
// is listed but applies nothing.
//
// Main thread.

#include "spline/BezierSpline.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv::SplineProfilePresets {

// Larger preset files are not read: a profile holds at most a few hundred points.
inline constexpr int64_t kMaxPresetBytes = 256 * 1024;

struct Entry {
    std::string name; // the file name without folder and extension
    std::string path;
    bool deletable = false; // the user's own
};

// The shipped folder, from the program's folder.
std::string shippedFolder();
// The user's folder (not created); false when no per-user folder can be named.
bool userFolder(std::string& out);
// Shipped presets, then the user's, keyed by their upper-case names (a user preset
// hides a shipped one of that name in any letter case), in byte order of the keys.
std::vector<Entry> list();
// A name usable as a file name: not empty, no folder separators, no "..", no leading
// dot, no NUL or control characters.
bool nameIsSafe(const std::string& name);
// The file a preset of that name is saved to; empty for an unsafe name or without a
// user folder.
std::string userPresetPath(const std::string& name);
// A user preset of that name exists (letter case ignored).
bool userPresetExists(const std::string& name);
// Writes the profile as the user's preset of that name through the atomic writer,
// creating the folder; false (logged) for an unsafe name or a failed write.
bool save(const std::string& name, const BezierSpline& spline);
// Deletes the user's preset file; false (logged) for anything but a regular ".json"
// file directly in the user's folder.
bool remove(const std::string& path);
// Reads a preset; false, the spline unchanged, for a file that is missing, too large,
// not a regular file or not a profile.
bool load(const std::string& path, BezierSpline& out);

} // namespace qorv::SplineProfilePresets
