#pragma once

// Auto-save: numbered copies of the open scene written some minutes after it changed,
// a folder kept within a file count and a size budget, and the lock file
// "lantrix.lock" that names the newest copy so that the next start can offer it when
// this run does not end cleanly.
//
// A copy is named <scene base name>_<number>.lqscene, the number printed with at least
// three digits and one above the highest copy of that scene in the folder. Pruning and
// clearing touch only files of exactly that form in the auto-save folder, and never the
// open scene's own file: a user's scenes that share the folder are left alone.
//
// One instance exists, owned by the editor. Main thread only.

#include <cstdint>
#include <string>

namespace qorv {

class AutoSaveSystem {
public:
    // Values of `state`.
    enum State : int32_t { StateOff = 0, StateQueued = 1, StateSaving = 2, StateDone = 3 };

    // The version written to and expected in the lock file.
    static constexpr uint32_t kAppVersion = 5022;
    static constexpr const char* kLockFileName = "lantrix.lock";

    // Picks the auto-save folder (the "autoSaveLocation" preference, replaced by the
    // per-user folder + "/autosave" when empty or left over from the previous major
    // version) and creates it. Run once before the instance exists.
    static void boot();

    // The open document that copies are made of. The editor registers it (the shell's
    // services sit below the scene model); without one there is no scene path and no
    // copy is written.
    struct Document {
        // The open scene's file path; empty for a never-saved scene.
        std::string (*scenePath)() = nullptr;
        // Writes a copy of the scene to path; true when written.
        bool (*writeCopy)(const char* path) = nullptr;
    };
    static void setDocument(const Document& document);

    AutoSaveSystem() = default;
    // Deletes the lock file.
    ~AutoSaveSystem();
    AutoSaveSystem(const AutoSaveSystem&) = delete;
    AutoSaveSystem& operator=(const AutoSaveSystem&) = delete;

    // Per-tick step with the editor's change count: schedules a copy after the first
    // change, marks it due once its time has passed, and writes it on the tick after.
    void update(int32_t count);
    // Writes one copy now, prunes the folder and rewrites the lock file.
    void generateAutoSave();
    // reset false: reschedules a queued copy from now and cancels in any other state;
    // reset true (a normal save): cancels and zeroes both change counts.
    void resetAutoSaveTime(bool reset);
    // Asks for a copy at the next update.
    void queueAutoSave();

    // The folder copies go to, with a trailing "/" (empty for a never-saved scene
    // when copies go beside the scene file).
    static std::string getAutoSavePath();
    // Seconds until the scheduled copy (at least 0), or -1 when none is scheduled.
    int32_t getAutoSaveTime() const;
    bool getAutoSaveQueued() const { return state == StateQueued; }
    bool getAutoSaving() const { return state == StateSaving; }
    bool getAutoSaveComplete() const { return state == StateDone; }
    bool getAutoSaveEnabled() const;
    // Megabytes taken by the scene files in the auto-save folder, each file's size
    // truncated to whole megabytes; 0 when the folder cannot be listed.
    static int64_t getAutoSaveFolderSize();

    // Replaces the lock file with one naming path (written whole or not at all).
    void createLockfile(const std::string& path);
    // The auto-save named by a lock file left behind by this version, or empty.
    static std::string checkLockfile();
    // Deletes the lock file; a missing one is no error.
    static void clearLockfile();
    // Full path of the lock file; empty when there is no per-user folder.
    static std::string getLockfilePath();

    // Deletes every copy this program wrote into the auto-save folder (the preferences
    // window's "Clear"); returns how many were deleted.
    static uint32_t clearAutoSaves();
    // Whether a file name (without folder) has the form <base>_<three or more
    // digits>.lqscene; when it does, base and number receive its parts. A number that
    // does not fit 32 bits does not count.
    static bool parseCopyName(const std::string& name, std::string* base = nullptr,
                              uint32_t* number = nullptr);

    int32_t state = StateOff;
    int32_t changeCount = 0;
    int32_t savedChangeCount = 0;
    int64_t nextSaveTime = 0;  // seconds since 1970; 0 when nothing is scheduled
};

}  // namespace qorv
