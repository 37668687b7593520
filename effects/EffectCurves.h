#pragma once
// The curves adjustment layer ("CURV", "Curves"): per channel five tone curves, the
// master and one each for red, green, blue and alpha, applied as a colour look-up
// table: (master(red(x)), master(green(x)), master(blue(x)), alpha(x)), clamped to
// 0..1. It never writes Normal (1) or Anisotropic Dir. (16).
//
// Stored after the look-up base's blocks: "EfCurve" ("channels", written as all 24),
// then five "EfCurvEd" blocks per channel of the set ("hcount" points, "hbuff" their x
// and y).

#include "effects/EffectColorLUT.h"
#include "geometry/Spline.h"

#include <array>

namespace qorv {

class SplineEditor;

class EffectCurves : public EffectColorLUT {
public:
    // A stored curve with more points than this is refused (its curve kept).
    static constexpr uint32_t kMaxStoredPoints = 1024;

    EffectCurves();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Curves"; }

    vec4 evaluate(uint32_t channel, float x) const override;
    // The five curve editors in the base's histogram frame, only the current one shown.
    AutoWindow* placeChannelSettingsDrawer(AutoWindow* window, uint32_t channel) override;
    void selectEditor(int32_t editor, uint32_t channel) override;
    // The editor's curve becomes the identity (0, 0)-(1, 1).
    void resetEditor(int32_t editor, uint32_t channel) override;
    static void resetSpline(Spline& spline);

    // The look-up base's hash, then per curve of the channel its point count (mod 256)
    // and each point's slope, x and y.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // The look-up base's blocks; then, for each channel "channels" lists, five curves.
    // "hcount" 0 gives the identity; a count the "hbuff" field does not hold exactly,
    // or above kMaxStoredPoints, keeps the curve.
    void read(Serializer& serializer) override;

    std::array<std::array<Spline, kEditorCount>, kEffectChannels> curves;
    // Not owned; the editors of a channel while its drawer exists.
    std::array<std::array<SplineEditor*, kEditorCount>, kEffectChannels> editors{};
};

} // namespace qorv
