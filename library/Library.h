#pragma once

// The content library. Start-up boots it with the server choice of the preferences.
// Until the library's own subsystem arrives this holds the least its users need: the
// index of known asset paths (filled by whoever reads the index), the node tree built
// from it, and download jobs run by an installed transport. Without a transport nothing
// is downloaded: the program stays off the network.
//
// Main thread only.

#include "core/Function.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class Library {
public:
    // A node of the library tree: a folder or an asset.
    class Node {
    public:
        std::string name;
        std::string path;  // slash-separated from the root
        int32_t kind = 0;  // 4 is a texture
        float progress = 0.0f;  // download progress, 0..1
        bool downloading = false;
        std::vector<std::unique_ptr<Node>> children;

        // The node at the slash-separated path below this one, or null. The user
        // library is not held here: with userLibrary set nothing is found.
        Node* getNodeFromPath(const char* path, bool userLibrary);
        Node* findChild(const std::string& name) const;
    };

    static void boot(bool useStagingServer);
    static bool isBooted();
    static bool usesStagingServer();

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
    // The per-frame work: asks the transport about every pending job and finishes the
    // completed ones (running their completions).
    static void update();
    // The transport: given an asset path, true once it is on disk (asked every update).
    static Function<bool(const std::string&)> transport;
};

}  // namespace qorv
