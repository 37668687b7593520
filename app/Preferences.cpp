/*
 * Keeps the user's settings and moves them to and from a text file with one "name value" line per
 * setting. The kKeys table ties each name to a member, and both toString and fromString walk it,
 * so a setting listed there is written and read without further code. Reading begins from the
 * defaults of reset() and stops at the first value that does not parse. load() remembers the path
 * and how well the file read; save() uses that to avoid destroying a file it could not fully
 * understand, so load() has to come first for this protection to work.
 */
#include "app/Preferences.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/StringParse.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string_view>
#include <type_traits>
#include <variant>

#include <unistd.h>

namespace qorv {

// Holds the defaults from construction on, so code that reads it before load() sees those.
Preferences Preferences::Global;

namespace {

using P = Preferences;
using Member = std::variant<bool P::*, int32_t P::*, uint32_t P::*, float P::*, std::string P::*,
                            P::SwatchColor P::*>;

// The variant's alternative carries the member's type, and that type picks the text format. A
// member of a new type needs an alternative in Member and a matching branch in both readValue and
// toString, or it falls into their number branch.
struct Key {
    const char* name;
    Member member;
};

// The lines of the file, in the order they are written.
const Key kKeys[] = {
    {"unsavedChangesPrompts", &P::unsavedChangesPrompts},
    {"browseForMissingFiles", &P::browseForMissingFiles},
    {"browseForMissingMeshes", &P::browseForMissingMeshes},
    {"autoTextureReload", &P::autoTextureReload},
    {"updateCheck", &P::updateCheck},
    {"updateCheckAllowBeta", &P::updateCheckAllowBeta},
    {"displayTooltips", &P::displayTooltips},
    {"tabletCompatibilityMode", &P::tabletCompatibilityMode},
    {"defaultWatermark", &P::defaultWatermark},
    {"defaultTangentMethod", &P::defaultTangentMethod},
    {"defaultTangentHandedness", &P::defaultTangentHandedness},
    {"defaultSceneUnit", &P::defaultSceneUnit},
    {"rayTraceBackend2", &P::rayTraceBackend2},
    {"rayTraceMemoryBudget", &P::rayTraceMemoryBudget},
    {"tabletBackend", &P::tabletBackend},
    {"importModelsAsReferences", &P::importModelsAsReferences},
    {"autoModelReload", &P::autoModelReload},
    {"autoOpenRenders", &P::autoOpenRenders},
    {"windowX", &P::windowX},
    {"windowY", &P::windowY},
    {"windowWidth", &P::windowWidth},
    {"windowHeight", &P::windowHeight},
    {"rememberDimensions", &P::rememberDimensions},
    {"windowMaximized", &P::windowMaximized},
    {"windowRestoreX", &P::windowRestoreX},
    {"windowRestoreY", &P::windowRestoreY},
    {"windowRestoreWidth", &P::windowRestoreWidth},
    {"windowRestoreHeight", &P::windowRestoreHeight},
    {"sceneStartPref", &P::sceneStartPref},
    {"newScenePref", &P::newScenePref},
    {"outputDirectory", &P::outputDirectory},
    {"lastLoadedScene", &P::lastLoadedScene},
    {"activeWorkspace", &P::activeWorkspace},
    {"workspaceOrder", &P::workspaceOrder},
    {"workspaceBar", &P::workspaceBar},
    {"statusBar", &P::statusBar},
    {"undoVerificationCheck", &P::undoVerificationCheck},
    {"useAssetLibraryStagingServer", &P::useAssetLibraryStagingServer},
    {"libraryLocalPath", &P::libraryLocalPath},
    {"libraryUserPath", &P::libraryUserPath},
    {"libraryAutoUpdate", &P::libraryAutoUpdate},
    {"autoSaves", &P::autoSaves},
    {"autoSaveDuration", &P::autoSaveDuration},
    {"autoSaveLocation", &P::autoSaveLocation},
    {"autoSaveMaxCount", &P::autoSaveMaxCount},
    {"autoSaveFolderSize", &P::autoSaveFolderSize},
    {"autoSaveUnits", &P::autoSaveUnits},
    {"autoSaveRelativeToMaster", &P::autoSaveRelativeToMaster},
    {"duplicateMaterialImport", &P::duplicateMaterialImport},
    {"bakeDefaultSchedule", &P::bakeDefaultSchedule},
    {"paint_hideStencilWhenPainting", &P::paint_hideStencilWhenPainting},
    {"paint_stencilOpacity", &P::paint_stencilOpacity},
    {"paint_profileByLayer", &P::paint_profileByLayer},
    {"paint_profileByChannel", &P::paint_profileByChannel},
    {"vector.gridOpacity", &P::vectorGridOpacity},
    {"vector.gridOpacitySecondary", &P::vectorGridOpacitySecondary},
    {"vector.snap.enabled", &P::vectorSnapEnabled},
    {"vector.snap.grid", &P::vectorSnapGrid},
    {"vector.snap.points", &P::vectorSnapPoints},
    {"vector.snap.splines", &P::vectorSnapSplines},
    {"vector.snap.symPlane", &P::vectorSnapSymPlane},
    {"pickerSwatchCoordX", &P::pickerSwatchCoordX},
    {"pickerSwatchCoordY", &P::pickerSwatchCoordY},
    {"pickerSwatchColors", &P::pickerSwatchColors},
    {"imageviewer_diffTolerance", &P::imageviewer_diffTolerance},
    {"imageviewer_diffMode", &P::imageviewer_diffMode},
    {"importAbcWithMaterials", &P::importAbcWithMaterials},
    {"importFbxWithMaterials", &P::importFbxWithMaterials},
    {"importObjWithMaterials", &P::importObjWithMaterials},
    {"importPlyWithMaterials", &P::importPlyWithMaterials},
    {"importStlWithMaterials", &P::importStlWithMaterials},
    {"importUsdWithMaterials", &P::importUsdWithMaterials},
    {"import8mlWithMaterials", &P::import8mlWithMaterials},
    {"perWindowFrameCount", &P::perWindowFrameCount},
    {"renderWindowAdded", &P::renderWindowAdded},
    {"updateServiceHost", &P::updateServiceHost},
    {"networkCABundle", &P::networkCABundle},
    {"supportAddress", &P::supportAddress},
    {"helpTutorialsAddress", &P::helpTutorialsAddress},
    {"helpDocsAddress", &P::helpDocsAddress},
    {"helpPythonApiAddress", &P::helpPythonApiAddress},
    {"libraryHost", &P::libraryHost},
    {"libraryStagingHost", &P::libraryStagingHost},
    {"viewerSigningKeys", &P::viewerSigningKeys},
};
// Adding or removing a setting fails to compile until this count is changed too.
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == 84);

// Exact, case-sensitive match; null when the name is unknown.
const Key* findKey(std::string_view name)
{
    for (const Key& key : kKeys)
        if (name == key.name)
            return &key;
    return nullptr;
}

// Shortest general form with six significant digits: 2 -> "2", 0.025 -> "0.025".
void appendFloat(std::string& out, float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value));
    out += buffer;
}

// Writes red, green and blue of each slot, every number followed by a semicolon: a grey slot gives
// "0.5;0.5;0.5;". There are no spaces, so the whole list reads back as a single word. The fourth
// channel is not written and keeps its value from reset().
void appendSwatches(std::string& out, const P::SwatchColor& swatches)
{
    for (const auto& color : swatches.colors) {
        for (int channel = 0; channel < 3; ++channel) {
            appendFloat(out, color[channel]);
            out += ';';
        }
    }
}

// Reads one value of the member's type; the member changes only when the read succeeds.
template <class T>
void readNumber(StringParse& in, T& member)
{
    // A failed stream read can store 0 in its target, so reading straight into the member would
    // wipe out its default.
    T value{};
    if (in >> value)
        member = value;
}

// Leaves the stream failed when the value does not parse; fromString relies on that to notice and
// stop.
void readValue(StringParse& in, P& prefs, const Member& member)
{
    std::visit(
        [&](auto pointer) {
            using T = std::remove_reference_t<decltype(prefs.*pointer)>;
            T& field = prefs.*pointer;
            if constexpr (std::is_same_v<T, std::string>) {
                // Strings take a line read because >> would stop at the first space, as in a path
                // like "/home/me/My Scenes".
                in.readLine(field);
            } else if constexpr (std::is_same_v<T, P::SwatchColor>) {
                in >> field;
            } else if constexpr (std::is_same_v<T, bool>) {
                // "0" or "1" only; anything else fails the stream.
                int value = 0;
                // Read as a number first, so "2" parses but is then refused by setting the fail
                // bit, and the member keeps its default.
                if (in >> value) {
                    if (value == 0 || value == 1)
                        field = value == 1;
                    else
                        in.setstate(std::ios::failbit);
                }
            } else {
                readNumber(in, field);
            }
        },
        member);
}

// Set by setDeviceMemory and shared by all Preferences objects; both stay 0 until then, which
// makes the ray trace budget 0 as well.
uint64_t sDedicatedVideoMemory = 0;
uint64_t sSharedSystemMemory = 0;

// An index outside 0 to count - 1 gives an empty string, so a number taken from a damaged file
// cannot read past the table.
const char* nameOf(const char* const* names, int32_t count, int32_t value)
{
    return value >= 0 && value < count ? names[value] : "";
}

// Null or an unknown name gives count, one past the last valid index. Callers must check for it:
// "Template" gives 2 in the start scene table, while an unknown name gives 3.
int32_t valueOf(const char* const* names, int32_t count, const char* name)
{
    if (!name)
        return count;
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0)
            return i;
    return count;
}

const char* const kTabletModeNames[] = {"Windows Pointer", "WinTab"};
const char* const kStartSceneNames[] = {"Empty", "Last Opened", "Template"};
const char* const kNewSceneNames[] = {"Empty", "Template"};
const char* const kAutoSaveUnitNames[] = {"MBs", "GBs"};

// Far above the 84 lines of a real file; a larger one is not read into memory.
constexpr int64_t kMaxFileBytes = 1 << 20;

// Empty when the user directory cannot be had; save() refuses an empty path, so that case ends
// there.
std::string perUserFile(const char* name)
{
    std::string folder;
    if (!FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName))
        return {};
    return folder + "/" + name;
}

}  // namespace

Preferences::Preferences() { reset(); }

// Every setting needs a value here: fromString calls this first, and a setting absent from the
// file keeps what it gets here. What load() remembers about the file is not touched.
void Preferences::reset()
{
    unsavedChangesPrompts = true;
    browseForMissingFiles = true;
    browseForMissingMeshes = false;
    autoTextureReload = true;
    updateCheck = true;
    updateCheckAllowBeta = false;
    displayTooltips = true;
    tabletCompatibilityMode = false;
    defaultWatermark = false;
    defaultTangentMethod = 1;      // Mikk
    defaultTangentHandedness = 0;  // right-handed
    defaultSceneUnit = 1;          // centimetres
    rayTraceBackend2 = 0;          // auto
    rayTraceMemoryBudget = 15;
    importModelsAsReferences = true;
    autoModelReload = true;
    autoOpenRenders = true;
    outputDirectory.clear();
    FileSystem::getDesktopDirectory(outputDirectory);
    lastLoadedScene.clear();
    sceneStartPref = StartEmpty;
    newScenePref = NewEmpty;
    windowX = 100;
    windowY = 100;
    windowWidth = 0;
    windowHeight = 0;
    rememberDimensions = true;
    windowMaximized = false;
    windowRestoreX = 0;
    windowRestoreY = 0;
    windowRestoreWidth = 1024;
    windowRestoreHeight = 768;
    activeWorkspace.clear();
    workspaceOrder.clear();
    workspaceBar = true;
    statusBar = true;
    undoVerificationCheck = false;
    tabletBackend = WinTab;
    useAssetLibraryStagingServer = false;
    libraryLocalPath.clear();
    libraryUserPath.clear();
    libraryAutoUpdate = false;
    autoSaves = true;
    autoSaveDuration = 2.0f;
    autoSaveMaxCount = 10;
    autoSaveFolderSize = 4.0f;
    autoSaveUnits = GBs;
    autoSaveLocation.clear();
    autoSaveRelativeToMaster = false;
    duplicateMaterialImport = 0;
    paint_hideStencilWhenPainting = true;
    paint_stencilOpacity = 0.5f;
    paint_profileByLayer = false;
    paint_profileByChannel = true;
    vectorGridOpacity = 0.5f;
    vectorGridOpacitySecondary = 0.25f;
    vectorSnapGrid = true;
    vectorSnapPoints = true;
    vectorSnapSplines = true;
    vectorSnapSymPlane = true;
    vectorSnapEnabled = true;
    bakeDefaultSchedule = 1;
    // Mid grey and opaque. The 1 in the fourth channel matters because the file never supplies it.
    for (auto& color : pickerSwatchColors.colors) {
        color[0] = color[1] = color[2] = 0.5f;
        color[3] = 1.0f;
    }
    pickerSwatchCoordX = 0;
    pickerSwatchCoordY = 0;
    imageviewer_diffTolerance = 0.025f;
    imageviewer_diffMode = 1;
    importAbcWithMaterials = false;
    importFbxWithMaterials = false;
    importObjWithMaterials = false;
    importPlyWithMaterials = false;
    importStlWithMaterials = false;
    importUsdWithMaterials = true;
    import8mlWithMaterials = false;
    perWindowFrameCount = 60;
    renderWindowAdded = false;
    updateServiceHost.clear();
    networkCABundle.clear();
    supportAddress.clear();
    helpTutorialsAddress.clear();
    helpDocsAddress.clear();
    helpPythonApiAddress.clear();
    libraryHost.clear();
    libraryStagingHost.clear();
    // Built from the user directory, so this default is empty when that directory is not
    // available.
    viewerSigningKeys = perUserFile("viewer-keys.json");
}

// Settings come out in table order, for example "updateCheck 1" or "autoSaveDuration 2".
bool Preferences::toString(std::string& out) const
{
    out.clear();
    for (const Key& key : kKeys) {
        out += key.name;
        out += ' ';
        std::visit(
            [&](auto pointer) {
                using T = std::remove_cv_t<std::remove_reference_t<decltype(this->*pointer)>>;
                // In this const method the member's type is const as well. Without the remove_cv_t
                // above, none of the type tests below would match and a string would end up in
                // std::to_string.
                const T& field = this->*pointer;
                if constexpr (std::is_same_v<T, std::string>)
                    out += field;
                else if constexpr (std::is_same_v<T, SwatchColor>)
                    appendSwatches(out, field);
                else if constexpr (std::is_same_v<T, float>)
                    appendFloat(out, field);
                else if constexpr (std::is_same_v<T, bool>)
                    out += field ? '1' : '0';
                else
                    out += std::to_string(field);
            },
            key.member);
        // The line count in fromString looks at the line feed alone, so the carriage return does
        // not disturb it.
        out += "\r\n";
    }
    return true;
}

// Returns true even when a value failed; the failure shows in mStoppedAtLine, which is 0 after a
// full read. Settings before the bad value keep what the file gave them and later ones keep their
// defaults. If a name occurs twice, the later value is read over the earlier one.
bool Preferences::fromString(const std::string& text)
{
    reset();
    mStoppedAtLine = 0;
    StringParse in(text);
    std::string word;
    // A value that fails to read leaves the stream failed, which ends the loop.
    while (in >> word) {
        // A word that is no known name is passed over and the next word is tried, so a setting
        // this program does not know does not end the read.
        if (const Key* key = findKey(word)) {
            // Taken before the value is read, because a failed stream no longer reports its
            // position.
            const std::streamoff start = in.tellg();
            readValue(in, *this, key->member);
            if (in.fail() && start >= 0) {
                const size_t at = std::min(static_cast<size_t>(start), text.size());
                mStoppedAtLine = 1 + static_cast<uint32_t>(std::count(text.begin(), text.begin() + at, '\n'));
            }
        }
    }
    // The colour picker indexes its swatch grid with these; a damaged file must not
    // point it outside the grid.
    if (pickerSwatchCoordX > 3 || pickerSwatchCoordY > 4) {
        Log::warning("Preferences::fromString - swatch slot (%u, %u) is outside the 4 x 5 grid; starting at the first slot",
                     pickerSwatchCoordX, pickerSwatchCoordY);
        // Both coordinates go back together; keeping the valid one would select a slot the user
        // never chose.
        pickerSwatchCoordX = 0;
        pickerSwatchCoordY = 0;
    }
    return true;
}

// Returns false when the file was not read, with the defaults in place, and true even when only
// part of it could be used. mFound carries the finer result to save().
bool Preferences::load(const std::string& path)
{
    mLoadedPath = path;
    // Stays like this for a missing file, which leaves save() free to create it.
    mFound = Found::Nothing;
    std::string text;
    const FileSystem::ReadStatus status = FileSystem::readUserFile(path.c_str(), text, kMaxFileBytes);
    if (status != FileSystem::ReadStatus::Read) {
        reset();
        if (status != FileSystem::ReadStatus::Missing) {
            // The file exists but its content is unknown, so save() must not overwrite it.
            mFound = Found::Untouchable;
            Log::warning("Preferences - %s is %s; using the default preferences and leaving it as it is",
                         path.c_str(), FileSystem::describe(status));
        }
        return false;
    }
    // The text ends at the first zero byte, as fromFile reads it.
    text.resize(std::strlen(text.c_str()));
    // The return value says nothing about bad lines; mStoppedAtLine does, and it sets mFound next.
    fromString(text);
    mFound = mStoppedAtLine ? Found::Partly : Found::Whole;
    if (mStoppedAtLine)
        Log::warning("Preferences - %s line %u: the value does not read; that setting and the ones after it "
                     "keep their defaults (the file is kept as %s.bak when preferences are next saved)",
                     path.c_str(), mStoppedAtLine, path.c_str());
    return true;
}

// The guards below apply only to the path last given to load(), compared as text. Any other path
// is written without a backup.
bool Preferences::save(const std::string& path)
{
    if (path.empty())
        return false;
    if (path == mLoadedPath && mFound == Found::Untouchable) {
        Log::warning("Preferences - %s could not be read at start; it is not replaced", path.c_str());
        return false;
    }
    if (path == mLoadedPath && mFound == Found::Partly) {
        // A second name for the user's file, so the rename below leaves it whole.
        const std::string backup = path + ".bak";
        ::unlink(backup.c_str());
        // link() fails if the target name exists, which is why an older backup is unlinked first.
        // The copy serves file systems without hard links. If neither works, the save is given up
        // and the user's file stays in place.
        if (::link(path.c_str(), backup.c_str()) != 0 && !FileSystem::copyFile(path.c_str(), backup.c_str())) {
            Log::error("Preferences - cannot keep %s as %s; it is not replaced", path.c_str(), backup.c_str());
            return false;
        }
        Log::warning("Preferences - the previous %s is kept as %s", path.c_str(), backup.c_str());
    }
    if (!toFile(path.c_str())) {
        Log::error("Preferences - cannot write %s", path.c_str());
        return false;
    }
    // The file now holds what this program wrote. Without this, the next save would still see
    // Partly and replace the user's backup with that newer file.
    if (path == mLoadedPath)
        mFound = Found::Whole;
    return true;
}

std::string Preferences::getPreferredPath() { return perUserFile("prefs.txt"); }

std::string Preferences::getTemplateScenePath() { return perUserFile("default.lqscene"); }

uint64_t Preferences::getRayTraceMemoryBudgetBytes() const
{
    // Zero or a negative percentage counts as 0; a cast alone would turn -1 into a huge unsigned
    // value.
    return getRayTraceMemoryBudgetBytes(rayTraceMemoryBudget > 0 ? static_cast<uint32_t>(rayTraceMemoryBudget) : 0u);
}

// With 8 GiB of dedicated memory (8589934592 bytes) and 15 percent the result is 1288490188, the
// fraction being dropped.
uint64_t Preferences::getRayTraceMemoryBudgetBytes(uint32_t percent)
{
    // Shared memory counts only when no dedicated memory is reported; the two are never added.
    const uint64_t size = sDedicatedVideoMemory ? sDedicatedVideoMemory : sSharedSystemMemory;
    // Dividing by 100.0 keeps the fraction; whole-number division would turn anything below 100
    // percent into 0.
    const double bytes = (percent / 100.0) * static_cast<double>(size);
    // A percentage from a damaged file must not push the conversion out of range.
    if (bytes >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(bytes);
}

// Figures that getRayTraceMemoryBudgetBytes reads on each call, so a new device takes effect at
// once.
void Preferences::setDeviceMemory(uint64_t dedicatedVideoMemory, uint64_t sharedSystemMemory)
{
    sDedicatedVideoMemory = dedicatedVideoMemory;
    sSharedSystemMemory = sharedSystemMemory;
}

// These pairs turn a stored number into its display name and back; each count must match the
// length of its name table.
const char* Preferences::getTabletModeName(int32_t mode) { return nameOf(kTabletModeNames, TabletModeCount, mode); }
int32_t Preferences::getTabletModeFromName(const char* name) { return valueOf(kTabletModeNames, TabletModeCount, name); }
const char* Preferences::getStartScenePreferenceName(int32_t preference)
{
    return nameOf(kStartSceneNames, StartScenePreferenceCount, preference);
}
int32_t Preferences::getStartScenePreferenceFromName(const char* name)
{
    return valueOf(kStartSceneNames, StartScenePreferenceCount, name);
}
const char* Preferences::getNewScenePreferenceName(int32_t preference)
{
    return nameOf(kNewSceneNames, NewScenePreferenceCount, preference);
}
int32_t Preferences::getNewScenePreferenceFromName(const char* name)
{
    return valueOf(kNewSceneNames, NewScenePreferenceCount, name);
}
const char* Preferences::getAutoSaveUnitName(int32_t unit) { return nameOf(kAutoSaveUnitNames, AutoSaveUnitCount, unit); }
int32_t Preferences::getAutoSaveUnitFromName(const char* name)
{
    return valueOf(kAutoSaveUnitNames, AutoSaveUnitCount, name);
}

std::ostream& operator<<(std::ostream& out, const Preferences::SwatchColor& swatches)
{
    std::string text;
    appendSwatches(text, swatches);
    return out << text;
}

// Reads the form appendSwatches writes. Slots the text does not reach keep their present colours,
// so a short list is not an error.
StringParse& operator>>(StringParse& in, Preferences::SwatchColor& swatches)
{
    std::string word;
    if (!(in >> word))
        return in;
    // Number 4, counted from 0, lands in slot 1, channel 1, since 4 / 3 is 1 and 4 % 3 is 1.
    uint32_t index = 0;  // channel index over all slots: slot = index / 3
    size_t pos = 0;
    while (pos < word.size()) {
        // A run of semicolons counts as one separator, so "1;;0" fills the first two channels and
        // leaves no gap.
        while (pos < word.size() && word[pos] == ';')
            ++pos;
        if (pos == word.size())
            break;
        size_t end = word.find(';', pos);
        // The last number needs no semicolon after it.
        if (end == std::string::npos)
            end = word.size();
        // Numbers beyond the last slot are dropped with a log line; the stream stays good, so the
        // settings that follow are still read.
        if (index / 3 >= Preferences::SwatchColor::kCount) {
            Log::info("Swatch color index exceeded swatch count");
            break;
        }
        const std::string piece = word.substr(pos, end - pos);
        // strtod gives 0 for a piece that is not a number, so bad text darkens one channel and
        // does not fail the read.
        swatches.colors[index / 3][index % 3] = static_cast<float>(std::strtod(piece.c_str(), nullptr));
        ++index;
        pos = end;
    }
    return in;
}

}  // namespace qorv
