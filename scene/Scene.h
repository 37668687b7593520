#pragma once

// The scene document. This is the part of the scene model that the application shell
// relies on today: the scene's file path and writing and reading its file. The objects
// of a scene arrive with the scene model.
//
// Main thread only.

#include "core/SmartReference.h"

#include <string>

namespace qorv {

class Stream;

class Scene : public SmartReferenceObject {
public:
    Scene() = default;

    // The file the scene was last loaded from or saved to; empty for a scene that was
    // never saved.
    const std::string& getPath() const { return mPath; }
    void setPath(const char* path) { mPath = path ? path : ""; }

    // Writes the scene as tagged blocks. False (logged) when the stream refused bytes.
    bool write(Stream& stream) const;
    // Reads a scene written by write. False (logged) when the stream holds no scene.
    bool read(Stream& stream);

    // Per-tick scene work.
    void update() {}

private:
    std::string mPath;
};

}  // namespace qorv
