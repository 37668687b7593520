#pragma once

// Paths, folders and files, the open/save/folder panels and launching of files,
// web addresses and programs. All members are static.
//
// Paths are UTF-8 with "/" as the separator. The path text operations never touch the
// disk and never expand path variables; every operation that touches the disk expands
// them first (except grantPermissions), so a stored path such as "%ZARUDIDEDIZ%/a.png"
// works directly with the file operations.
//
// Failures are reported by the result (false, -1 or an empty text); nothing here logs,
// except when a helper program (the panel or the opener) cannot be run at all.
//
// Threads: the path text operations and the disk operations may run on any thread.
// The project folder, the application folder and the path-variable table have no lock;
// change them on the main thread only, between operations that read them. The panels
// run on the main thread.

#include <cstdint>
#include <string>
#include <vector>

namespace qorv::FileType {
struct TypeList;
}

namespace qorv {

class FileSystem {
public:
    // Name of the per-user folder of the program.
    static constexpr const char* AppDirectoryName = "Quorvane Lantrix 5";
    // Characters that sanitize replaces, besides control bytes.
    static constexpr const char* sInvalidChars = "<>:\"/\\|?*";

    // ---- Path text (no disk access, no variable expansion) ----

    // False for null or empty; true for a leading "/" or "%" (a path variable) or a
    // drive form ("C:...").
    static bool isAbsolutePath(const char* path);
    // Joins a relative path to base (the project folder when base is null), stepping up
    // the base for each leading "../". Absolute paths come back unchanged.
    static std::string makeAbsolutePath(const char* path, const char* base = nullptr);
    // Expresses path relative to base (the project folder when base is null) with
    // "../" steps; unchanged when they share no folder.
    static std::string makeRelativePath(const char* path, const char* base = nullptr);
    // Canonical form (links, "." and ".." resolved) relative to the application folder
    // (see setAppDirectory); the file must exist, otherwise the path comes back unchanged.
    static std::string normalizePath(const char* path);
    // "/a/b/c.txt" -> "/a/b/", "/a/b/" -> "/a/", "c.txt" -> "".
    static std::string getDirectoryOf(const char* path);
    // "/a/b/c.txt" -> "c.txt", "/a/b/" -> "b/", "c.txt" -> "c.txt".
    static std::string removeDirectory(const char* path);
    // Text from the last "." to the end (".png"); a "." in the first character is not
    // taken. Empty when there is none.
    static std::string getFileExtension(const char* path);
    // Cuts everything from the last "."; unchanged without one.
    static std::string removeFileExtension(const char* path);
    // Turns every "\" into "/" in place.
    static void fixSlashes(char* path);
    static void fixSlashes(std::string& path);
    // Copy of name with control bytes and sInvalidChars replaced by `replacement`.
    static std::string sanitize(const char* name, char replacement);
    // A new random UUID, 36 upper-case characters ("8-4-4-4-12").
    static std::string generateRandomName();
    // folder + "/" + name (no "/" added when folder is empty or ends in one). Never
    // expands variables: use it with LiteralPathScope for names that come from files.
    static std::string joinPath(const char* folder, const char* name);

    // ---- Folders of the program ----

    // The application folder (the one holding data/) with "/" separators, in a
    // per-thread buffer of 512 bytes that the next call on the same thread overwrites.
    // Until setAppDirectory succeeded it is the working folder; when that cannot be read
    // or does not fit, "." (the same folder, relative) is returned.
    static const char* getAppDirectory();
    // Makes path (relative: to the current application folder) the application folder.
    // From then on the relative paths given to this class's disk operations, to
    // normalizePath and to FileStream are taken relative to it, so the program's own
    // "data/..." paths are found wherever it was started. The working folder stays the
    // user's: scripts and paths the user typed resolve against it. False for null, a
    // path that is not a folder, or one of 512 bytes or more. Main thread, at start-up.
    static bool setAppDirectory(const char* path);
    // The path the disk operations use for path: path variables expanded, a relative
    // path joined to the application folder (when one was set).
    static std::string diskPath(const char* path);
    // Folder that holds the running executable (no trailing "/"); false when unknown.
    static bool getExecutableDirectory(std::string& out);

    static const std::string& getProjectDirectory();
    // False for null (nothing changes); otherwise the project folder becomes a copy.
    static bool setProjectDirectory(const char* path);

    // Sets the project folder for the lifetime of the scope and restores it afterwards.
    class ProjDirectoryScope {
    public:
        explicit ProjDirectoryScope(const char* folder);
        ~ProjDirectoryScope();
        ProjDirectoryScope(const ProjDirectoryScope&) = delete;
        ProjDirectoryScope& operator=(const ProjDirectoryScope&) = delete;

    private:
        std::string mSaved;
    };

    // The per-user data folder (${XDG_DATA_HOME:-$HOME/.local/share}), followed by "/"
    // and subFolder when given. False when neither variable nor the user database names
    // a home. Both functions name the same folder; neither creates it.
    static bool getAppDataDirectory(std::string& out, const char* subFolder = nullptr);
    static bool getUserDirectory(std::string& out, const char* subFolder = nullptr);
    // $XDG_DESKTOP_DIR, else $HOME/Desktop when it exists, else $HOME.
    static bool getDesktopDirectory(std::string& out);

    // ---- Path variables ("%NAME%" in stored paths) ----

    // Takes the first of 4 free slots; false when all are taken or name is null/empty.
    // Adding a name twice fills two slots; expansion uses the first.
    static bool addPathVariable(const char* name, const char* value);
    // Replaces the value of the first slot named name; false when there is none.
    static bool changePathVariable(const char* name, const char* value);
    // For each slot in order, replaces the first occurrence of its token by its value.
    // Leaves the text unchanged while a LiteralPathScope lives on the calling thread.
    static void expandPathVariables(std::string& path);

    // While one lives on a thread, no path variable is expanded on that thread (also
    // not by FileStream), so names taken from archives and other files reach the disk
    // exactly as written and cannot be redirected by a "%NAME%" inside them. Expand the
    // folder such names are joined to before the scope begins.
    class LiteralPathScope {
    public:
        LiteralPathScope();
        ~LiteralPathScope();
        LiteralPathScope(const LiteralPathScope&) = delete;
        LiteralPathScope& operator=(const LiteralPathScope&) = delete;
    };

    // ---- Disk queries and operations (on diskPath of the path given) ----

    // Something that is not a folder exists at path (links followed).
    static bool fileExists(const char* path);
    static bool folderExists(const char* path);
    // Creates the folder and missing parents. existedBefore (when given) is set to
    // whether a folder was there already. True when the folder exists afterwards.
    static bool createFolder(const char* path, bool* existedBefore = nullptr);
    // Bytes of a file; 0 for items without a size (folders, devices); -1 when unreadable.
    static int64_t fileSize(const char* path);
    // Milliseconds since 1970-01-01 (fraction cut off); -1 when unreadable.
    static int64_t fileModificationTime(const char* path);

    // What readUserFile found.
    enum class ReadStatus { Read, Missing, NotAFile, TooLarge, Unreadable };
    // Reads a whole user file into out (cleared first). Only regular files are read (a
    // folder or device reports a meaningless length), and at most maxBytes of them:
    // a larger file is TooLarge and nothing is allocated for it. Unreadable covers
    // permissions and read errors. Nothing is logged: the caller knows what the file is.
    static ReadStatus readUserFile(const char* path, std::string& out, int64_t maxBytes);
    // A short English word for the status, for log lines.
    static const char* describe(ReadStatus status);
    // Remove a file, or a folder with all its contents (links are removed, not
    // followed). False when nothing was there or something could not be removed.
    static bool deleteFile(const char* path);
    static bool deleteFolder(const char* path);
    // Copy (folders recursively) or move; the destination must not exist. A copy that
    // fails part-way removes what it wrote.
    static bool copyFile(const char* source, const char* destination);
    static bool moveFile(const char* source, const char* destination);
    // Appends folder (as passed, "/" added when missing) + name for every entry whose
    // name passes types (the empty list passes everything, folders too), except
    // ".DS_Store", "." and "..". Names are sorted byte-wise. The vector is not cleared.
    // False when the folder cannot be read.
    static bool listDirectory(std::vector<std::string>& out, const char* folder,
                              const FileType::TypeList& types);
    // Adds read+write for group and others (066) and/or for the owner (0600), keeping
    // the other mode bits. The path is used as written (no expansion). A symbolic link
    // is refused (false): its own mode says nothing about its target's.
    static bool grantPermissions(const char* path, bool groupAndOthers, bool owner);

    // ---- Launching (does not wait; finished children are reaped in the background) ----

    // Opens a file or folder with its default application; `flag` has no effect here.
    static bool launchFile(const char* path, bool flag = false);
    // Opens a web address with the default browser.
    static bool launchURL(const char* url);
    // Starts a program with arguments; true when it could be started.
    static bool launchProgram(const char* path, const std::vector<std::string>& args);

    // ---- File panels (modal, main thread) ----

    // Appends the chosen files; true when the user confirmed with at least one file.
    static bool fileOpen(std::vector<std::string>& out, const FileType::TypeList& types,
                         bool allowMultiple = false);
    // Fills path with the chosen destination; true when the user confirmed.
    // suggestedName pre-fills the name field; `unused` is ignored.
    static bool fileSave(std::string& path, const FileType::TypeList& types,
                         const char* suggestedName = nullptr, const char* unused = nullptr);
    // Fills path with the chosen folder; true when the user confirmed. Both texts are ignored.
    static bool folderOpen(std::string& path, const char* unused1 = nullptr,
                           const char* unused2 = nullptr);

    // What a panel is asked to show.
    struct PanelRequest {
        enum class Kind : uint8_t { Open, Save, Folder };
        Kind kind = Kind::Open;
        bool allowMultiple = false;
        // Offered extensions without the dot: the list's custom one first, then each
        // type's primary and alternate extension. Empty: any file.
        std::vector<std::string> extensions;
        std::string suggestedName;
    };
    // Shows a panel; returns true when the user confirmed, with the chosen paths appended.
    using PanelFunction = bool (*)(const PanelRequest& request, std::vector<std::string>& chosen);
    // Replaces the system panel (null restores it). Used by tests and automation.
    static void setPanelFunction(PanelFunction function);

    // In headless runs every panel answers cancel at once, without showing anything.
    static void setHeadless(bool headless);
    static bool isHeadless();
};

}  // namespace qorv
