#pragma once

// A workspace file: which tool windows sit where. Files live in the folder "workspaces"
// of the per-user folder, named after the workspace with the extension ".json":
//
//   {"version": 5, "frames": [ {"columns": [ {"rows": [ {"stacks": [
//       {"windows": [ {"id": "scene", "visible": true, "aux": {...}} ]} ]} ]} ]} ]}
//
// frames[0] is the main frame. "aux" holds a window's auxiliary values and is kept as
// it was read. The file is untrusted: members of the wrong type are skipped.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Workspace {
public:
    struct WindowDesc {
        std::string id;
        bool visible = true;
        std::string aux;  // the "aux" object as JSON text; empty when there is none
    };
    struct Stack {
        std::vector<WindowDesc> windows;
    };
    struct Row {
        std::vector<Stack> stacks;
    };
    struct Column {
        std::vector<Row> rows;
    };
    struct Frame {
        std::vector<Column> columns;
    };

    static constexpr int32_t kVersion = 5;

    // "workspaces" inside the per-user folder; empty without one.
    static std::string getFolder();
    // The file of a workspace name, or empty when the name could leave the folder (path
    // separators, a leading dot, control characters) or there is no per-user folder.
    static std::string getPath(const std::string& name);

    // True when the file was read; the workspace is left empty otherwise.
    bool loadFromFile(const std::string& name);
    // Replaces the file whole. False (logged) when it was not written.
    bool writeToFile(const std::string& name) const;

    bool fromJSON(const std::string& text);
    std::string toJSON() const;

    int32_t version = 0;
    std::vector<Frame> frames;
};

}  // namespace qorv
