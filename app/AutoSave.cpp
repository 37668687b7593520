/*
 * Runs a small state machine from update(): a change queues a copy, a passed due time marks it as
 * being saved, and a later tick writes it. generateAutoSave() then works in a fixed order: list
 * the folder, thin out this scene's copies, write the new one, replace the lock file, and trim the
 * folder to its size budget. Numbering, pruning and clearing share listCopies() and
 * parseCopyName(), which decide what counts as a copy and so what may be deleted. The scene is
 * reached through the callbacks in sDocument, and the settings are read from Preferences::Global
 * at each use.
 */
#include "app/AutoSave.h"

#include "app/Preferences.h"
#include "core/AtomicFile.h"
#include "core/FileStream.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Timer.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace qorv {

namespace {

// Compared byte for byte in parseCopyName(), so a name ending in .LQSCENE is not taken for a copy.
constexpr const char* kCopyExtension = ".lqscene";
constexpr int64_t kMegabyte = 1048576;
// A configured folder inside the previous major version's per-user folder is replaced.
constexpr const char* kPreviousAppFolder = "Quorvane Lantrix 4";

int64_t nowSeconds() { return Timer::now() / 1000000; }

AutoSaveSystem::Document sDocument;

std::string scenePath() { return sDocument.scenePath ? sDocument.scenePath() : std::string(); }

// The scene's file name without folder and extension; "Untitled" for a never-saved scene.
std::string sceneBaseName()
{
    const std::string& path = scenePath();
    std::string base = FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str());
    return base.empty() ? std::string("Untitled") : base;
}

// Whether two paths name the same file (both canonicalised when they exist).
bool samePath(const std::string& a, const std::string& b)
{
    // An empty path stands for a scene that was never saved and matches nothing, not even another
    // empty path.
    if (a.empty() || b.empty())
        return false;
    if (a == b)
        return true;
    return FileSystem::normalizePath(a.c_str()) == FileSystem::normalizePath(b.c_str());
}

struct Copy {
    std::string path;
    std::string base;
    uint32_t number = 0;
};

// The copies this program wrote into folder, in listing order; the open scene's own
// file never counts as one. False when the folder cannot be listed.
bool listCopies(const std::string& folder, std::vector<Copy>& copies)
{
    std::vector<std::string> files;
    // The folder is empty when copies go beside a never-saved scene. The current directory is
    // listed then, which is also where the relative name built by generateAutoSave() points.
    const std::string listed = folder.empty() ? std::string("./") : folder;
    if (!FileSystem::listDirectory(files, listed.c_str(), FileType::TypeList(FileType::TYPE_LQSCENE)))
        return false;
    const std::string& open = scenePath();
    for (std::string& file : files) {
        Copy copy;
        if (!AutoSaveSystem::parseCopyName(FileSystem::removeDirectory(file.c_str()), &copy.base, &copy.number))
            continue;
        // Leaving the open scene out here protects it everywhere, since pruning and clearing
        // delete just what this list holds.
        if (!FileSystem::fileExists(file.c_str()) || samePath(file, open))
            continue;
        copy.path = std::move(file);
        copies.push_back(std::move(copy));
    }
    return true;
}

int64_t modifiedSeconds(const std::string& path) { return FileSystem::fileModificationTime(path.c_str()) / 1000; }

// Index of the copy with the oldest modification time in whole seconds; the first in
// listing order wins ties.
size_t oldest(const std::vector<Copy>& copies)
{
    // The list must not be empty, as copies[0] is read unchecked; both callers test its size
    // first.
    size_t best = 0;
    int64_t bestTime = modifiedSeconds(copies[0].path);
    for (size_t i = 1; i < copies.size(); ++i) {
        const int64_t t = modifiedSeconds(copies[i].path);
        if (t < bestTime) {
            best = i;
            bestTime = t;
        }
    }
    return best;
}

int64_t wholeMegabytes(const std::string& path)
{
    // Truncation is per file: a copy of 2.9 MB counts as 2 and one below a megabyte as 0.
    const int64_t size = FileSystem::fileSize(path.c_str());
    return size > 0 ? size / kMegabyte : 0;
}

// The size budget in megabytes; 0 or less means none.
int64_t budgetMegabytes()
{
    const Preferences& prefs = Preferences::Global;
    // Kept as a double so the unit conversion keeps its fraction: 0.003 gigabytes becomes 3.072
    // and is cut to 3 megabytes at the end.
    double size = prefs.autoSaveFolderSize;
    if (!std::isfinite(size) || size <= 0.0)
        return 0;
    // 0 is megabytes; gigabytes is the default unit and stands for any other value.
    if (prefs.autoSaveUnits != 0)
        size *= 1024.0;
    // Casting a double outside the int64_t range is undefined, so a huge setting saturates
    // instead.
    if (size >= 9.0e15)
        return INT64_MAX;
    return (int64_t)size;
}

}  // namespace

// ---- Preferences and paths ----

void AutoSaveSystem::setDocument(const Document& document) { sDocument = document; }

void AutoSaveSystem::boot()
{
    Preferences& prefs = Preferences::Global;
    const std::string location = prefs.autoSaveLocation;
    // Any other configured folder is kept as it stands, and is not created here.
    if (!location.empty() && location.find(kPreviousAppFolder) == std::string::npos)
        return;
    std::string folder;
    if (!FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName)) {
        Log::error("AutoSaveSystem::boot - no per-user folder");
        return;
    }
    folder += "/autosave";
    prefs.autoSaveLocation = folder;
    if (!FileSystem::createFolder(folder.c_str()))
        Log::error("AutoSaveSystem::boot - cannot create %s", folder.c_str());
}

std::string AutoSaveSystem::getAutoSavePath()
{
    if (Preferences::Global.autoSaveRelativeToMaster)
        return FileSystem::getDirectoryOf(scenePath().c_str());
    return std::string(Preferences::Global.autoSaveLocation) + "/";
}

bool AutoSaveSystem::getAutoSaveEnabled() const { return Preferences::Global.autoSaves; }

// Measures the shared folder even when copies go beside their scenes, and counts scene files of
// any name, unlike listCopies().
int64_t AutoSaveSystem::getAutoSaveFolderSize()
{
    std::vector<std::string> files;
    const std::string folder = std::string(Preferences::Global.autoSaveLocation) + "/";
    if (!FileSystem::listDirectory(files, folder.c_str(), FileType::TypeList(FileType::TYPE_LQSCENE)))
        return 0;
    int64_t total = 0;
    for (const std::string& file : files)
        total += wholeMegabytes(file);
    return total;
}

// Works from the end: extension, last underscore, digits. "wall_final_004.lqscene" splits at its
// second underscore into base "wall_final" and number 4. The outputs are written after all checks
// have passed, so a refused name leaves them untouched.
bool AutoSaveSystem::parseCopyName(const std::string& name, std::string* base, uint32_t* number)
{
    const size_t extensionLength = std::char_traits<char>::length(kCopyExtension);
    // The length test comes first so that the unsigned subtraction after it cannot wrap.
    if (name.size() <= extensionLength || name.compare(name.size() - extensionLength, extensionLength, kCopyExtension) != 0)
        return false;
    const std::string stem = name.substr(0, name.size() - extensionLength);
    const size_t underscore = stem.rfind('_');
    if (underscore == std::string::npos || underscore == 0)
        return false;
    const size_t digits = stem.size() - underscore - 1;
    if (digits < 3)
        return false;
    uint64_t value = 0;
    for (size_t i = underscore + 1; i < stem.size(); ++i) {
        const char c = stem[i];
        if (c < '0' || c > '9')
            return false;
        // A value of 2^32 - 1 or more returns at once, so the 64-bit product cannot overflow
        // however many digits follow. The highest number accepted is 4294967294.
        value = value * 10 + (uint64_t)(c - '0');
        // The next copy's number must still fit as well.
        if (value >= UINT32_MAX)
            return false;
    }
    if (base)
        *base = stem.substr(0, underscore);
    if (number)
        *number = (uint32_t)value;
    return true;
}

// ---- Scheduling ----

void AutoSaveSystem::update(int32_t count)
{
    if (!Preferences::Global.autoSaves) {
        state = StateOff;
        return;
    }
    changeCount = count;
    // Equality means the last copy already covers this count. The state is left alone, so a
    // finished copy goes on reporting StateDone until something changes.
    if (count == savedChangeCount)
        return;
    // StateSaving set on one tick is acted on in the next, so getAutoSaving() is true in between.
    // queueAutoSave() enters here without needing a due time.
    if (state == StateSaving) {
        generateAutoSave();
        return;
    }
    state = StateQueued;
    // The state must already be StateQueued at this point, or resetAutoSaveTime(false) would
    // cancel instead of scheduling.
    if (nextSaveTime == 0) {
        resetAutoSaveTime(false);
        return;
    }
    if (nextSaveTime < nowSeconds())
        state = StateSaving;
}

void AutoSaveSystem::resetAutoSaveTime(bool reset)
{
    const double minutes = Preferences::Global.autoSaveDuration;
    double seconds = minutes * 60.0;
    // One second is the floor: settings under two seconds, negative, NaN or infinite keep it,
    // while 0.05 minutes gives 3. The cap below keeps the cast and the sum in range.
    int64_t delay = 1;
    if (std::isfinite(seconds) && seconds >= 2.0)
        delay = seconds > 3.0e9 ? (int64_t)3.0e9 : (int64_t)seconds;
    nextSaveTime = nowSeconds() + delay;
    if (state != StateQueued || reset) {
        nextSaveTime = 0;
        state = StateOff;
    }
    if (reset) {
        changeCount = 0;
        savedChangeCount = 0;
    }
}

void AutoSaveSystem::queueAutoSave()
{
    state = StateSaving;
    // The complement differs from changeCount whatever its value, so the next update() with an
    // unchanged count still passes its equality test; a count of 0 is stored as -1.
    savedChangeCount = ~changeCount;
}

int32_t AutoSaveSystem::getAutoSaveTime() const
{
    if (nextSaveTime <= 0)
        return -1;
    const int64_t left = nextSaveTime - nowSeconds();
    if (left <= 0)
        return 0;
    return left > INT32_MAX ? INT32_MAX : (int32_t)left;
}

// ---- Writing a copy ----

void AutoSaveSystem::generateAutoSave()
{
    Log::info("Auto saving current scene...");
    state = StateSaving;

    const Preferences& prefs = Preferences::Global;
    const std::string base = sceneBaseName();
    const std::string folder = getAutoSavePath();

    std::vector<Copy> all;
    listCopies(folder, all);
    std::vector<Copy> mine;
    // Taken over this scene's whole listing before pruning, so deleting a copy does not free its
    // number. With 003 and 007 present the new copy is 008.
    uint32_t highest = 0;
    for (Copy& copy : all) {
        if (copy.base != base)
            continue;
        if (copy.number > highest)
            highest = copy.number;
        mine.push_back(copy);
    }

    const int32_t maxCount = prefs.autoSaveMaxCount;
    if (maxCount > 0) {
        // Leave one fewer than the limit: the new copy brings the folder back to it.
        while (!mine.empty() && (int64_t)mine.size() >= maxCount) {
            const size_t index = oldest(mine);
            FileSystem::deleteFile(mine[index].path.c_str());
            Log::info("Autosaves exeeded max count, removed: %s", mine[index].path.c_str());
            // The entry leaves the list whatever deleteFile() returned, so the loop shrinks on
            // each pass and ends.
            mine.erase(mine.begin() + (ptrdiff_t)index);
        }
    }

    char number[16];
    // The precision pads but does not cut: 8 prints as "008" and 1000 as "1000". The sum cannot
    // wrap, because parseCopyName() refuses UINT32_MAX.
    std::snprintf(number, sizeof(number), "%.3u", highest + 1);
    const std::string path = folder + base + "_" + number + kCopyExtension;

    const bool written = sDocument.writeCopy && sDocument.writeCopy(path.c_str());
    // Comes before nextSaveTime is cleared below, because the lock file records that field.
    createLockfile(path);
    if (written)
        Log::info("Auto save succeeded, saved to: %s", path.c_str());
    else
        Log::error("Auto save failed to write to: %s", path.c_str());
    state = StateDone;

    // Copies beside their scenes are the user's business; only the shared folder has a budget.
    const int64_t budget = prefs.autoSaveRelativeToMaster ? 0 : budgetMegabytes();
    if (budget > 0) {
        std::vector<Copy> copies;
        listCopies(folder, copies);
        int64_t used = 0;
        for (const Copy& copy : copies)
            used += wholeMegabytes(copy.path);
        while (used > budget) {
            copies.clear();
            // Unlike the count limit, this covers copies of every scene in the folder, but it
            // stops at the last one even if that exceeds the budget. Sizes 2, 2, 2 and 0 against a
            // budget of 3 take used from 6 to 4 to 2, leaving two copies.
            if (!listCopies(folder, copies) || copies.size() < 2)
                break;
            const Copy& victim = copies[oldest(copies)];
            // Read before the deletion, while the file still has a size.
            const int64_t size = wholeMegabytes(victim.path);
            // A copy that cannot be deleted would remain the oldest and be picked again on each
            // pass, so the loop gives up.
            if (!FileSystem::deleteFile(victim.path.c_str())) {
                Log::warning("AutoSaveSystem::generateAutoSave - cannot remove %s", victim.path.c_str());
                break;
            }
            Log::info("Backup system clearing files, removed: %s", victim.path.c_str());
            used = used - size < 0 ? 0 : used - size;
        }
    }

    // Done whether or not the write worked, so the next attempt waits for a further change or an
    // explicit request.
    nextSaveTime = 0;
    savedChangeCount = changeCount;
}

uint32_t AutoSaveSystem::clearAutoSaves()
{
    std::vector<Copy> copies;
    listCopies(std::string(Preferences::Global.autoSaveLocation) + "/", copies);
    uint32_t removed = 0;
    for (const Copy& copy : copies)
        if (FileSystem::deleteFile(copy.path.c_str()))
            ++removed;
    return removed;
}

// ---- Lock file ----

AutoSaveSystem::~AutoSaveSystem() { clearLockfile(); }

std::string AutoSaveSystem::getLockfilePath()
{
    std::string folder;
    if (!FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName))
        return std::string();
    return FileSystem::joinPath(folder.c_str(), kLockFileName);
}

void AutoSaveSystem::createLockfile(const std::string& path)
{
    const std::string lockPath = getLockfilePath();
    if (lockPath.empty())
        return;
    // The block is built in memory first, so a failed commit returns with the existing lock file
    // untouched.
    MemoryWriteStream memory(256, 4096);
    Serializer serializer(&memory);
    WriteBlock block("Lock", serializer);
    block.write("appVers", kAppVersion);
    block.write("time", nextSaveTime);
    block.write("lastAS", path);
    if (!block.commit())
        return;
    writeFileAtomic(lockPath.c_str(), memory.data, (uint64_t)memory.length());
}

std::string AutoSaveSystem::checkLockfile()
{
    const std::string lockPath = getLockfilePath();
    if (lockPath.empty())
        return std::string();
    FileStream file;
    if (!file.open(lockPath.c_str(), FileStream::Read) || file.length() <= 0)
        return std::string();
    Serializer serializer(&file);
    ReadBlock block("Lock", serializer);
    // A version left at 0 fails the comparison at the end, so a block without that field offers
    // nothing.
    uint32_t version = 0;
    std::string last;
    block.read("appVers", &version);
    block.read("lastAS", &last);
    return version == kAppVersion ? last : std::string();
}

void AutoSaveSystem::clearLockfile()
{
    const std::string lockPath = getLockfilePath();
    if (!lockPath.empty())
        FileSystem::deleteFile(lockPath.c_str());
}

}  // namespace qorv
