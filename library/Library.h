#pragma once

// The content library. Start-up boots it (folders, path variables and the service host
// of the preferences); the editor then makes the program's one Library, builds its index
// and calls update every tick. A Library owns the merged tree and three job queues for
// downloads. With no service host (the default) nothing is requested: the program stays
// off the network.
//
// The path index below (addAsset and the path forms of download) is the stand-in the
// missing-resource window still uses; its jobs run by an installed transport.
//
// Main thread only, but for the description functions, which any thread may call.

#include "core/Function.h"
#include "core/SmartReference.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <memory>
#include <string>
#include <vector>

struct cJSON;

namespace qorv {

class Image;
class TextureLoadJob;

class Library {
public:
    // Folder or asset kind; the words are those of the description file.
    enum class AssetType : uint32_t {
        Folder = 0,
        Scene = 1,
        Material = 2,
        Sky = 3,
        Texture = 4,
        SmartMaterial = 5,
        SmartMask = 6,
        Brush = 7,
        Object = 8,
        Unknown = 9,
    };

    // A node of the library tree: a folder or an asset. Always held through
    // SmartReference; a node's parent is the node whose children hold it.
    class Node : public SmartReferenceObject {
    public:
        std::string name;
        std::string author;
        std::string link;
        int32_t version = 0;
        int32_t requiredClient = 0;
        AssetType type = AssetType::Unknown;
        std::string contentsMain;  // payload file name the service serves
        std::string previewSmall;  // file names inside the asset folder
        std::string previewLarge;
        std::vector<std::string> tags;
        std::string extension;  // of the main file inside "contents", with its dot
        bool isUser = false;
        int32_t remoteVersion = 0;
        bool isLocal = false;
        bool isQueued = false;
        bool isOutdated = false;
        uint32_t filter = 0;  // marker 0..7
        uint64_t bytesReceived = 0;
        uint64_t bytesTotal = 0;  // 0 while unknown
        std::vector<std::string> dependencies;  // "%ZARUDIDEDIZ%/Folder/Asset/" and the like
        Node* parent = nullptr;
        std::vector<SmartReference<Node>> children;

        // Kept for the path index until the download jobs arrive.
        std::string path;  // slash-separated from the root
        int32_t kind = 0;  // 4 is a texture
        float progress = 0.0f;  // download progress, 0..1
        bool downloading = false;

        Node() = default;
        // Children that outlive their folder (held by a job or a window) lose their
        // parent link instead of keeping a dangling one.
        ~Node() override;

        unsigned getChildCount() const;
        // The first child whose name is exactly name, or null.
        Node* findChild(const std::string& name) const;
        // The node at the slash-separated path below this one, matching only children
        // whose isUser equals userLibrary; a closing slash is allowed, an empty step
        // finds nothing. Null when absent.
        Node* getNodeFromPath(const char* path, bool userLibrary);
        // Takes the node out of its parent's children (order of the rest kept); with
        // clearParent its parent becomes null too. The caller holds a reference.
        void removeSelf(bool clearParent);
        // True when this node or one below it has exactly that name.
        bool doesChildExist(const std::string& name) const;
        // Whether the asset is complete on disk: "info.json" beside "contents", which
        // holds a non-empty main file named after the asset, of the asset's type.
        // Always true for a folder.
        bool verifyContents() const;
        // Recomputes isLocal (and for user assets isQueued) for this node and every
        // node below it: an asset whose dependency lacks its "info.json" is not local.
        void verifyDependencies();
    };

    // A download of an asset's pieces (LibraryAssetJob.h).
    class AssetJob;

    // An empty library: no tree, three job queues (2, 2 and 1 workers), no token.
    Library();
    // Waits for every job in flight and finishes it, then releases the queues and the
    // tree.
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The program's library (the editor's); null while there is none. Set by the owner.
    static Library* get();
    static void setMain(Library* library);

    // ---- Index build ----

    // Rebuilds the tree from the service's index (cached in the local library folder
    // with its Last-Modified date, fetched again only when the date changed), the
    // local library folder and the user library folder; then raises the change count.
    // Blocks on the service (two requests of 15 s at most); no host, no request.
    void buildIndex();
    // The tree of the last buildIndex; null before.
    const SmartReference<Node>& getTree() const { return mRoot; }
    // Boots again with the staging preference (the folders and host of the
    // preferences now) and rebuilds the index: after the user changed the folders.
    void resetFolderPaths();
    // The tree on disk below a folder: asset folders (holding a readable "info.json")
    // and folders with an asset below them; every user folder. Links and names that
    // could not be a folder name are skipped.
    static SmartReference<Node> nodeFromFolder(const std::string& folder, bool user);
    // Merges the service tree into the local tree (inputs consumed).
    static SmartReference<Node> merge(SmartReference<Node> local, SmartReference<Node> service);
    // Adds the user tree's assets to the merged tree (inputs consumed).
    static SmartReference<Node> mergeUser(SmartReference<Node> merged, SmartReference<Node> user);
    // Deletes the cached previews of assets that are not downloaded.
    static void removeNonLocalPreviews(Node& node);

    // ---- Download jobs ----

    // The library service's host ("name" or "127.0.0.1:port"); empty (the default)
    // requests nothing.
    static void setServiceHost(const std::string& host);
    static const std::string& getServiceHost();
    // Sent with payload requests made from now on; never logged or stored.
    void setAuthenticationToken(const char* token);
    // Queues what flags (AssetJob's) ask for the node: false when such a job is
    // already pending for it. A folder with Recurse applies to every asset below it;
    // a payload first queues payload jobs for dependencies without "info.json" (one
    // per path: a dependency already pending is not queued again). True also when
    // nothing had to be queued.
    bool download(Node* node, uint32_t flags, const Function<void(Node*)>& completion);
    // Whether a job of the flags' kind (Contents, else SmallPreview, else
    // LargePreview) is pending for an asset of the node's name in a folder of its
    // parent's name.
    bool checkJobPending(const Node* node, uint32_t flags) const;
    // Finishes the jobs that have run (main thread).
    void updateJobs();
    // The per-tick step: finishes the jobs that have run and the path index's.
    void update();
    // Blocks until every queued job has run, then finishes them.
    void waitForTransactions();
    // Raised by one for every finished job.
    uint64_t getDownloadCount() const { return mDownloadCount.load(); }

    // ---- Payloads ----

    // Installs a downloaded payload (a gzip-compressed tar archive of files and
    // folders) as the "contents" of the asset folder assetPath ("%ZARUDIDEDIZ%/A/B/"),
    // then writes description there as "info.json". The archive is unpacked strictly
    // into a temporary folder beside "contents"; the old "contents" are renamed aside,
    // the new moved in, and the old deleted only then, so a failure at any step keeps
    // the old contents and leaves no temporary folder. False (logged) when assetPath
    // is not inside a library folder or any step fails. Any thread.
    static bool installPayload(const std::string& assetPath, const uint8_t* data, uint64_t size,
                               const Node& description);

    // ---- Folders and paths ----

    // Chooses the two library folders (the preferences libraryLocalPath and
    // libraryUserPath, defaulting to the per-user data folder's "Quorvane Lantrix 5/
    // library" and ".../userlibrary", written back) and sets the path variables
    // %ZARUDIDEDIZ% and %QORVUSERLIBRARY% to them. Creates no folder. Again after a
    // change of the preferences: the variables take the new folders. The service host
    // becomes the preference libraryStagingHost with useStagingServer, else libraryHost;
    // both are empty by default, so a default boot requests nothing.
    static void boot(bool useStagingServer);
    // The two folders, each with a closing slash; empty before boot.
    static const std::string& getLocalDir();
    static const std::string& getUserDir();
    // Names of the node's ancestors below the root and its own, joined by "/".
    static std::string getRelativePath(const Node* node);
    // "%QORVUSERLIBRARY%/" (user nodes) or "%ZARUDIDEDIZ%/" and the relative path.
    static std::string getAbsolutePath(const Node* node);
    // The absolute path and "/contents/".
    static std::string getContentsPath(const Node* node);
    // Resolves "%VARIABLE%/Folder/Asset" below from (the variable is dropped; both
    // address the same tree). Exact: each step selects the first child of that name,
    // no steps give from itself. Search: the first asset, depth first, whose name is
    // the last step and whose nearest ancestors agree with the steps before it, up to
    // the root; fewer than two steps find nothing. A leading "/" finds nothing.
    static Node* nodeFromPath(Node& from, const char* path, bool exact);
    // The same below this library's tree; null without a tree.
    Node* nodeFromPath(const char* path, bool exact) const;
    // True when the path, expanded, lies below one of the two library folders: the
    // check made before anything built from node names is written or deleted.
    static bool isInsideLibraryFolders(const std::string& path);

    // ---- Descriptions ("info.json" and the service's index) ----

    // Most nodes one document may describe; the rest is left out (logged).
    static constexpr uint64_t kMaxDescribedNodes = 1000000;
    // Largest description or index file that is read.
    static constexpr int64_t kMaxDescriptionBytes = 64ll << 20;

    // The node, or the folder tree, a parsed value describes. Nodes whose name or
    // folder key could not be a folder name, and previews, extensions and dependencies
    // that could leave their folder, are left out with one log line each. Null only
    // when the value itself is an asset with such a name.
    static SmartReference<Node> nodeFromJSON(const cJSON* value);
    // The same from JSON text; null when the text is absent or does not parse.
    static SmartReference<Node> nodeFromJSON(const char* text);
    // The node a description file describes, with isLocal set; null when the file is
    // missing, unreadable, larger than kMaxDescriptionBytes or does not parse.
    static SmartReference<Node> nodeFromFile(const char* path);
    // A new value owned by the caller (free it with cJSON_Delete).
    static cJSON* jsonFromNode(const Node& node);
    // Writes the node's description to path, replacing the file only when the whole
    // text was written. Raises the change count whenever the value was built; safe on
    // any thread.
    static bool fileFromNode(const Node& node, const char* path);
    // The word of a type in descriptions ("unknown" for Unknown and values without one).
    static const char* typeWord(AssetType type);

    // Raised whenever the tree changes or a description is written (any thread).
    static std::atomic<uint64_t> changeCount;
    static uint64_t getVersion();

    // ---- Local copies ----

    // Removes local files of the node, or with Recurse of every asset below a folder:
    // a user asset's whole folder (and the node leaves the tree), whatever the flags;
    // for a library asset its previews with SmallPreview or LargePreview, its
    // "contents" and "info.json" with Contents (the node stays, not local). Assets
    // with a queued download are left alone. Every path is checked to lie inside the
    // library folders first. Then verifies the dependencies of the whole tree and
    // raises the change count. Always true.
    static bool remove(Node* node, uint32_t flags);
    // Deletes what the library owns in one of its folders: the cached index and its
    // date, every asset folder (one holding "info.json") and folders left empty; other
    // files and folders stay and links are never followed. Refused (false, logged) for
    // a folder that is not a library folder, is the root or the home folder, or "~".
    static bool wipeLibraryFolder(const std::string& folder);
    // Waits for every job, wipes the local (resetContents) or the user library folder
    // of what the library owns, and rebuilds the index.
    void resetContents();
    void resetUserContents();
    // Writes the node's description to its folder's "info.json" (inside a library
    // folder only; logged otherwise).
    static void saveLocalChanges(const Node* node);

    // A texture load job (not yet submitted) for the node's small, or large, preview in
    // its asset folder; null when the node names none. The file is not checked: a
    // missing one fails the job, which the caller handles.
    static SmartReference<TextureLoadJob> loadPreview(const Node* node);
    static SmartReference<TextureLoadJob> loadLargePreview(const Node* node);
    // Re-downloads every outdated asset of the tree (updateLocalAsset); asks nothing
    // when none is outdated.
    void updateLocalAssets();
    // Re-downloads one asset: its fresh description (waited for, 15 s at most) names the
    // dependencies without a local copy, which are queued first; then its payload, its
    // small preview and, when it has one on disk, its large preview. A preview already
    // loaded is reloaded once its job is finished.
    void updateLocalAsset(Node* node);

    static bool isBooted();
    static bool usesStagingServer();

    // ---- User assets ----

    // What the user says about a new or edited user asset. assetFolder is the top-level
    // folder ("Materials"; empty: the type's default), category the sub-folders below it
    // joined by "/" (empty: directly in assetFolder), tags one text split at commas.
    struct UserAssetDetails {
        std::string name;
        std::string author;
        std::string assetFolder;
        std::string category;
        std::string tags;
        std::string extension;
    };
    enum class Result : int32_t { Success = 0, Cancelled = 1, Error = -1, NameExists = -2 };
    // Writes an asset's contents into the folder given (ending in "/"), appending the
    // asset's dependencies to the list; false when nothing usable was written.
    using SerializeFunction =
        Function<bool(const std::string& contentsFolder, const std::string& name, std::vector<std::string>& dependencies)>;
    // A preview of the asset at a width and height; null when there is none.
    using ThumbnailFunction = Function<SmartReference<Image>(int32_t width, int32_t height)>;

    // The top-level folder of a type's user assets ("Materials"); "" for other types.
    static const char* defaultUserFolder(AssetType type);
    // Writes a user asset below the user library folder: "contents/" through serialize,
    // "preview256.png" and "preview1024.png" through thumbnail, and "info.json"; then
    // inserts its node into the tree. The name, assetFolder and each category piece are
    // made folder names as createUserFolder does; "", "." and ".." are refused (Error,
    // nothing touched). An existing asset is overridden only when the user agrees
    // (Cancelled otherwise), and then the new one is written beside it and swapped in
    // after it was written whole, so a failed write keeps the old asset. Error when
    // serialize fails (its folder goes again) or either function is missing.
    Result createUserAsset(AssetType type, const SerializeFunction& serialize, const ThumbnailFunction& thumbnail,
                           UserAssetDetails details);
    // A user folder named name (bytes below 32 and <>:"/\|?* become "_") below parent,
    // on disk and in the tree, in out. NameExists with the existing child of that name
    // in out; Error (out null) for no parent, a name that is no folder name, or a folder
    // that cannot be made.
    Result createUserFolder(Node* parent, std::string name, SmartReference<Node>& out);
    // Gives a user asset or folder a new name (made a folder name as above), on disk and
    // in the tree. False when a sibling has that name, the node is no user node, or the
    // move fails (logged).
    bool renameUserAsset(Node* node, std::string name);
    // Moves a user asset or folder below the folder destination, on disk and in the
    // tree; true also when it is there already. False, with nothing changed, into an
    // asset, into itself or below itself, beside a sibling of its name, or when the
    // move fails (logged).
    bool moveUserFolder(const SmartReference<Node>& destination, const SmartReference<Node>& node);
    // Brings a user asset to the name, assetFolder and category of the details (the
    // folder must exist in the tree), then rewrites its "info.json" from the node.
    bool moveUserAsset(const SmartReference<Node>& node, UserAssetDetails details);
    // Deletes a user asset or folder with everything below it, on disk and in the tree.
    bool deleteUserAsset(Node* node);
    // Asks whether an existing user asset may be overridden; null (the default) asks the
    // user with a Yes/No box ("Override?"). Tests install an answer.
    static bool (*AskOverride)();

    // ---- Index ----

    // Records an asset of the index (the library's index reader calls it).
    static void addAsset(const char* path, int32_t kind);
    // Empties the index and cancels pending jobs.
    static void clearIndex();
    // True when the path names an asset of the index.
    static bool checkAssetExists(const char* path);
    static Node* getRoot();

    // ---- Downloads ----

    using Completion = Function<void(Node*)>;
    // Starts downloading the asset; the completion runs from update when the transport
    // finished it. Nothing happens for a path that names no asset, for one already
    // pending, or without a transport (logged). True when a job was started.
    static bool download(const char* path, const Completion& completion);
    // True while a download job for the path is pending.
    static bool checkJobPending(const char* path);
    // Asks the transport about every pending path and finishes the completed ones
    // (each tick, from update, or from the missing-resource window).
    static void updatePathIndex();
    // The transport: given an asset path, true once it is on disk (asked every update).
    static Function<bool(const std::string&)> transport;

    // The queues and the jobs in flight on each (LibraryDownloads.cpp).
    struct JobLists;

private:
    std::unique_ptr<JobLists> mJobs;
    SmartReference<Node> mRoot;
    std::string mAuthToken;
    std::atomic<uint64_t> mDownloadCount{0};
};

}  // namespace qorv
