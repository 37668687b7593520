#pragma once
// What renderers and panels need of a stroke profile: a 512 x 4 lookup of its height and
// arc length (red: height, green: normalised arc length, alpha: its scaled slope), a
// 64 x 64 thumbnail, and the hash of the profile it was made from. Holders keep one
// beside their profile and rebuild it when splineHash differs from the profile's
// getHash(Hash::Basis). Copies share the textures and the image.
//
// The textures are made only while the device layer runs; the images are always made.
// Main thread only (the process-wide default and thumbnail cache carry no lock).

#include "core/SmartReference.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "spline/BezierSpline.h"

#include <cstdint>
#include <string>

namespace qorv {

class ContourData {
public:
    static constexpr uint32_t kContourWidth = 512;
    static constexpr uint32_t kContourHeight = 4;
    static constexpr uint32_t kThumbnailSize = 64;

    // Builds everything from the copy; thumbnailOnly skips the contour texture.
    static ContourData generateContourData(BezierSpline spline, bool thumbnailOnly);
    // The RGBA16 lookup image behind contourTexture.
    static SmartReference<Image> generateContourImage(const BezierSpline& spline);
    // A copy of the shared default profile, read from data/splineProfile/Default.json
    // (empty while that file yields no points; it is read again on the next call).
    static BezierSpline defaultContour();
    // The contour data of the default profile, shared.
    static ContourData defaultContourData();
    // The thumbnail-only data of a profile preset file, cached by path unless force is
    // set; empty (and not cached) when the file cannot be read as a profile.
    static ContourData generateThumbnailForProfile(const std::string& presetPath, bool force);

    SmartReference<TextureResource> contourTexture;
    SmartReference<TextureResource> thumbnailTexture;
    SmartReference<Image> thumbnailImage;
    uint64_t splineHash = 0;
};

} // namespace qorv
