#pragma once

// A denoising filter on images in CPU memory, made by DenoiseDevice::newFilter.
//
// "RT" denoises "color" into "output" guided by the optional "albedo" and "normal"
// (3 floats or 3 halves a pixel, the normal in [-1, 1]); with "albedo" or "normal"
// and "output" but no "color" it prefilters that guide image (in place when output
// and input are the same memory). "RTLightmap" uses "color" alone.
// Parameters: "quality" 4 (fast), 5 (balanced), 6 (high; 0 means 6); "hdr" (colour
// may exceed 1; default true); "cleanAux" (the guides are noise-free: sharper
// edges); "inputScale" (colours are multiplied by it before filtering and divided
// after; default 1).
// The filter keeps pointers to the caller's memory; the caller keeps it valid and
// unchanged until `execute` has returned. Errors go to the device.
//
// `execute` runs on the calling thread with the device's pool. Non-finite colour
// values are taken as 0 (one warning with their count), so one NaN cannot spread. A
// cancelled run (the progress monitor answered false) sets DenoiseError::Cancelled,
// logs nothing and leaves the output untouched.

#include "render/denoise/DenoiseDevice.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qorv {

enum class DenoiseFormat : int32_t { Undefined = 0, Float3 = 1, Half3 = 2 };

class DenoiseFilter {
public:
    ~DenoiseFilter();

    // `pixelStride` 0 means packed (12 or 6 bytes), `rowStride` 0 means width times
    // the pixel stride. Only the three channels are read and written.
    void setImage(const char* name, void* data, DenoiseFormat format, uint32_t width, uint32_t height,
        size_t byteOffset = 0, size_t pixelStride = 0, size_t rowStride = 0);
    void unsetImage(const char* name);
    void set(const char* name, bool value);
    void set(const char* name, int32_t value);
    void set(const char* name, float value);
    // Called with the share done (0 to 1) per pass and per tile, never by two threads
    // at once; false cancels the run.
    void setProgressMonitor(std::function<bool(double)> monitor) { mMonitor = std::move(monitor); }

    // Checks the images and parameters; false with the device's error set.
    bool commit();
    // Filters; false with the device's error set (DenoiseError::Cancelled when the
    // monitor stopped it).
    bool execute();

private:
    friend class DenoiseDevice;
    DenoiseFilter(std::shared_ptr<DenoiseDevice> device, bool lightmap);

    struct Image {
        uint8_t* data = nullptr;
        DenoiseFormat format = DenoiseFormat::Undefined;
        uint32_t width = 0, height = 0;
        size_t pixelStride = 0, rowStride = 0;
        explicit operator bool() const { return data != nullptr; }
    };
    Image* imageNamed(const char* name);
    bool checkImage(const Image& image, const char* name);
    // Reads three channels a pixel as floats; counts non-finite values (made 0).
    void readImage(const Image& image, float* out, size_t& nonFinite) const;
    void writeImage(const Image& image, const float* in) const;

    std::shared_ptr<DenoiseDevice> mDevice;
    bool mLightmap;
    Image mColor, mAlbedo, mNormal, mOutput;
    int32_t mQuality = 6;
    bool mHdr = true;
    bool mCleanAux = false;
    float mInputScale = 1.0f;
    bool mCommitted = false;
    std::function<bool(double)> mMonitor;
};

}  // namespace qorv
