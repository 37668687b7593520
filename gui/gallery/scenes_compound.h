#pragma once

// The compound widgets' scenes of gui_gallery (see scenes_compound.cpp).

#include "core/SmartReference.h"

#include <functional>
#include <map>
#include <string>

namespace qorv {

class Control;
class GUIRoot;

namespace gallery {

// Reports a value line whenever the printed value changes.
using WatchValue = std::function<void(const char* name, std::function<std::string()> value)>;

// "explorer": the Keyframes window's property explorer ("explorer", 20-point rows from
// its top edge; "explorer_rows" lists the shown rows from the top) over a small scene: "Cube" with a group "Color" (R, G, B) and its child
// "Handle", and the light "Lamp", both selected. Its value is the selected rows' names.
void buildExplorerScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named, const WatchValue& watch);
// "curve": the curve window ("curve", its "curve_channel" and "curve_presets" lists,
// "curve_clear" button and the shown channel's editor "curve_editor") over four curves, RGB (0, 0.1) (0.5, 0.3) (1, 0.9) and the
// identity elsewhere. Its value is the four curves' text, red, green, blue, RGB.
void buildCurveScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named, const WatchValue& watch);
// "viewer": the image viewer ("viewer", its canvas "viewer_canvas") with three pictures,
// Red, Green and Blue, the first shown. Its value is {"tab": shown, "tabs": captions}.
void buildViewerScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named, const WatchValue& watch);
// "viewerdiff": the viewer scene with Red as the reference image and Green shown, so the
// canvas shows their comparison ("Basic": |image - reference| per channel).
void buildViewerDiffScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named, const WatchValue& watch);
// "viewerheat": the same comparison shown as "Heat Map" (the heat colour map: black for
// no difference, white from twice the tolerance up).
void buildViewerHeatScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named, const WatchValue& watch);
// "canvas": a 400 x 400 canvas ("canvas") framing a UDIM set of tile 1001 (red) and
// tile 1012 (blue), tile names and borders off.
void buildCanvasScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named, const WatchValue& watch);
// "perf": the performance window ("perf", its "Interval:" box "perf_interval"); its value
// is the interval, and quitting writes the preferences.
void buildPerfScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named, const WatchValue& watch);
void compoundSceneQuit();

}  // namespace gallery
}  // namespace qorv
