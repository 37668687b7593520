#pragma once

// A workspace: the saved arrangement of the whole user interface as plain records (the
// main frame's docked columns, rows, stacks and windows, the floating frames, the split
// layout and cameras of every viewport container and the library windows), and the JSON
// file that stores it.
//
// Files live in the folder "workspaces" of the per-user folder, one file per workspace
// named after it with the extension ".json". The operations take the workspace name; a
// name becomes a file only through makePath, which refuses names that could leave the
// folder.
//
// The file is untrusted: loadFromFile validates every member it needs, range-checks the
// numbers that become integers, bounds the nesting of viewport nodes, and on any failure
// clears the records and returns false.
//
// A Workspace is a short-lived value, built and consumed by one save or load. Main thread
// only.

#include "gui/Window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct cJSON;

namespace qorv {

class Workspace {
public:
    static constexpr int32_t kVersion = 5;
    // Longest workspace name, in bytes, that becomes a file name.
    static constexpr size_t kMaxNameLength = 128;
    // Deepest viewport split tree a file may hold (a root is depth 1). Real layouts
    // split a handful of times; the bound keeps a hostile file off the stack.
    static constexpr int kMaxViewportDepth = 32;
    // Files larger than this are not workspaces (the built-in layout is about 4 KB).
    static constexpr uint64_t kMaxFileBytes = 16u * 1024u * 1024u;
    // The workspaces the program ships, in the order the bar shows them until the user
    // reorders it.
    static constexpr const char* kShippedOrder[] = {"Classic", "Setup", "Texture", "Render", "Animate"};

    struct WindowDesc {
        std::string id;
        bool visible = false;
        std::vector<Window::WorkspaceAux> aux;
    };
    struct StackDesc {
        int x = 0, y = 0, width = 0, height = 0;
        bool visible = false;
        bool collapsedH = false;
        bool collapsedV = false;
        int expandH = 0;
        bool autoResize = false;  // "auto": the stack resizes itself
        std::string active;       // id of the selected window
        std::vector<WindowDesc> windows;  // in tab order
    };
    struct RowDesc {
        int x = 0, y = 0, width = 0, height = 0;
        bool visible = false;
        bool collapsed = false;
        int expandH = 0;
        std::vector<StackDesc> stacks;
    };
    struct ColumnDesc {
        int x = 0, y = 0, width = 0, height = 0;
        bool visible = false;
        bool collapsed = false;
        int expandW = 0;
        std::vector<RowDesc> rows;
    };
    struct FrameDesc {
        int x = 0, y = 0, width = 0, height = 0;
        bool visible = false;
        std::vector<ColumnDesc> columns;
    };
    struct MaterialDesc {
        int itemSize = 2;
    };
    struct ViewportNodeDesc {
        int x = 0, y = 0, width = 0, height = 0;
        std::string id;
        std::string cameraName = "Main Camera";
        uint64_t cameraID = 0;
        std::string virtualCamera;
        float camX = 0, camY = 0, camZ = 0;
        float camRotateX = 0, camRotateY = -45, camRotateZ = 0;
        float camOrthoScale = 1;
        float camOrbitRadius = 0;
        int resolutionMode = 1;
        int antiAliasing = 1;
        bool wireframe = false;
        float wireframeR = 0.902f, wireframeG = 0.902f, wireframeB = 0.902f, wireframeA = 0.5f;
        int selectionMode = 1;
        bool showGuides = true;
        bool showScaleRef = false;
        float scaleRefR = 1, scaleRefG = 1, scaleRefB = 1, scaleRefA = 1;
        int renderPass = 0;  // 0 to 30
        int channelID = 0xBEEF;
        bool showComposite = true;
        bool splinePlaneView = false;
        std::string bakerPreviewMap;
        bool independentCenter = false;
        bool independentScale = false;
        bool isCanvas = false;
        float canvasPanX = 0, canvasPanY = 0;
        float canvasZoom = 1;
        bool canvasShowTileText = true, canvasShowTileBorder = true;
        int imageUpscaleAdaptiveResolution = 0;
        int imageUpscaleAlgorithm = 1;
        std::unique_ptr<ViewportNodeDesc> left, right;  // a split has both
    };
    struct ViewportContainerDesc {
        std::string id;
        std::unique_ptr<ViewportNodeDesc> root;
    };
    struct LibraryDesc {
        std::string id;
        int itemSize = 0;
        std::string activeFolder;
        std::vector<std::string> openFolders;
        bool localFilter = false, remoteFilter = false, firstPartyFilter = false;
        bool thirdPartyFilter = false, updateFilter = false, sceneFilter = false;
        std::vector<int> userFilters;
        std::vector<std::string> searchTags;
        float separatorOffset = 0;  // also when a file has no "separatorOffset"
    };

    static constexpr int kMaxRenderPass = 30;

    Workspace() = default;
    Workspace(Workspace&&) = default;
    Workspace& operator=(Workspace&&) = default;

    // "workspaces" inside the per-user folder; empty without one.
    static std::string getFolder();
    // True for a name that may become a file name: not empty, at most kMaxNameLength
    // bytes, no path separators, no "..", no ";" (the order's separator), no NUL or
    // control characters, no leading dot.
    static bool isSafeName(const std::string& name);
    // The file of a workspace name inside getFolder(), or empty (logged) when the name is
    // not safe, there is no per-user folder, or the file resolves outside the folder (a
    // link pointing elsewhere). The one helper for every operation that turns a
    // workspace name into a path.
    static std::string makePath(const std::string& name);

    // Empties the layout: editor width and height 0 and no columns, material item size 2,
    // no frames, no viewports. Leaves version, the editor's x, y and visible, and the
    // libraries.
    void clear();
    // Replaces the records with the built-in default layout (one editor of 1018 x 678
    // with the scene, viewport and material columns).
    void loadDefault();

    // Reads the named workspace. False when the file cannot be read or parsed, or when it
    // fails validation (the records are then cleared). Viewports and libraries are
    // appended to: load into a new Workspace.
    bool loadFromFile(const std::string& name);
    // Writes the records to the named file, whole or not at all (a temporary file renamed
    // over it). False (logged) when the name is unsafe or the file was not written; the
    // previous file is then intact.
    bool writeToFile(const std::string& name) const;

    // The file's text: parse and validate (as loadFromFile after reading), and print
    // formatted (exactly what writeToFile writes).
    bool readText(const char* text, size_t length);
    std::string writeText() const;

    // The recursive node reader and writer. readViewportNode is false when the node or a
    // node below it is invalid or nests deeper than kMaxViewportDepth.
    static bool readViewportNode(const cJSON* object, const char* name, ViewportNodeDesc& node, int depth = 1);
    static void writeViewportNode(cJSON* parent, const char* name, const ViewportNodeDesc& node);
    // Brings a node's viewport values read from a file into their ranges: a channel
    // outside -1..23 becomes -1 (the "no channel" marker 48879 stays), a zoom that is not
    // a positive number 1, the orthographic size into [0.001, 100000], the orbit distance
    // and camera numbers to finite values, the list choices into their item ranges.
    static void sanitizeViewportNode(ViewportNodeDesc& node);
    // Copies the viewport's own values (not the layout: rectangle, id, kind, children).
    static void copyViewportFields(const ViewportNodeDesc& from, ViewportNodeDesc& to);

    int version = kVersion;
    FrameDesc editor;
    MaterialDesc material;
    std::vector<FrameDesc> frames;
    std::vector<ViewportContainerDesc> viewports;
    std::vector<LibraryDesc> libraries;
};

}  // namespace qorv
