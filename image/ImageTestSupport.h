#pragma once

// Helpers for the image tests: images from bytes, captured log text, a private scratch
// folder and third-party reference tools run through an argument vector.

#include "core/ChildProcess.h"
#include "core/Log.h"
#include "core/StreamTestFolder_test.h"
#include "image/Image.h"

#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace qorv::testing {

inline SmartReference<Image> makeImage(uint32_t width, uint32_t height, uint8_t format,
                                       const std::vector<uint8_t>& bytes = {})
{
    SmartReference<Image> image(new Image(ImageDesc(width, height, format)));
    if (!bytes.empty())
        std::memcpy(image->getData(), bytes.data(), std::min<size_t>(bytes.size(), image->getDataSize()));
    return image;
}

inline std::vector<uint8_t> levelBytes(const Image& image, uint32_t index = 0)
{
    const Image::MipLevel& level = image.getLevel(index);
    return std::vector<uint8_t>(level.data, level.data + level.size);
}

// Error (or whole) log text written since construction.
class LogCapture {
public:
    explicit LogCapture(bool errors = true) : mErrors(errors), mStart(Log::getBufferLength(errors)) {}
    std::string text() const
    {
        std::string all;
        Log::getBuffer(all, mErrors);
        return mStart <= all.size() ? all.substr(mStart) : all;
    }
    bool contains(const char* s) const { return text().find(s) != std::string::npos; }

private:
    bool mErrors;
    uint32_t mStart;
};

inline bool toolExists(const char* path) { return access(path, X_OK) == 0; }

// Runs a tool; returns its standard output, and its exit status through status.
inline std::string runTool(const std::vector<std::string>& argv, int* status = nullptr)
{
    std::string out;
    int exitStatus = -1;
    if (!ChildProcess::run(argv, out, exitStatus))
        exitStatus = -1;
    if (status)
        *status = exitStatus;
    return out;
}

// Runs a Python snippet with Debian's interpreter (which has Pillow and numpy).
inline std::string runPython(const std::string& code, int* status = nullptr)
{
    return runTool({"/usr/bin/python3", "-c", code}, status);
}

inline bool havePillow()
{
    static const int has = [] {
        int status = -1;
        runPython("import PIL, numpy", &status);
        return status == 0 ? 1 : 0;
    }();
    return has == 1;
}

}  // namespace qorv::testing
