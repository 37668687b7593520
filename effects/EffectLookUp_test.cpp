// The look-up tables of gradient ramps and of the carve ramp against an independent
// numpy reference of the ramp model (generated at build time): every texel within 1 of
// 65535.
#include "effects/EffectCarveGroupMask.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Reads one table per line: a name, then its integers up to the end of the line. If the file
// cannot be opened the map stays empty, which the size check in the test reports.
std::map<std::string, std::vector<int>> lookUpReference()
{
    std::map<std::string, std::vector<int>> tables;
    std::ifstream in(EFFECTS_REFERENCE_PATH);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        std::vector<int>& values = tables[name];
        int v = 0;
        while (words >> v)
            values.push_back(v);
    }
    return tables;
}

// Finds the largest deviation first and reports it once, instead of failing for each texel. The
// sizes are asserted before the loop because it indexes both vectors together.
void expectLookUpTexels(const std::vector<uint16_t>& got, const std::vector<int>& want, const char* name)
{
    ASSERT_EQ(got.size(), want.size()) << name;
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const int d = std::abs(int(got[i]) - want[i]);
        if (d > worst)
            worst = d, worstAt = i;
    }
    // Four components make a texel: index 514 is texel 128, component 2.
    EXPECT_LE(worst, 1) << name << ": texel " << worstAt / 4 << " component " << worstAt % 4 << " is "
                        << got[worstAt] << ", the reference " << want[worstAt];
}

// Replaces all stops of a ramp. The two vectors must be equally long, as colors is indexed by the
// position in stops.
void lookUpStops(GradientData& ramp, const std::vector<std::pair<float, float>>& stops, const std::vector<vec4>& colors)
{
    // A ramp may start with colours of its own. The loop ends because each call takes one away.
    while (ramp.numColors() > 0)
        ramp.deleteSelectedColor();
    for (size_t i = 0; i < stops.size(); ++i)
        ramp.addColor(stops[i].first, stops[i].second, colors[i], i == 0);
}

TEST(EffectLookUp, RampTablesMatchTheReference)
{
    const std::map<std::string, std::vector<int>> reference = lookUpReference();
    // One table for each of the five comparisons below, so a missing or extra row is noticed
    // before at() is used.
    ASSERT_EQ(reference.size(), 5u) << "reference at " << EFFECTS_REFERENCE_PATH;

    GradientData w025;
    lookUpStops(w025, {{0.0f, -1.0f}, {1.0f, 0.25f}}, {vec4(0, 0, 0, 1), vec4(1, 1, 1, 1)});
    expectLookUpTexels(w025.lookUpTexels(false), reference.at("lut_w025_lin"), "lut_w025_lin");
    expectLookUpTexels(w025.lookUpTexels(true), reference.at("lut_w025_srgb"), "lut_w025_srgb");

    GradientData three;
    lookUpStops(three, {{0.0f, -1.0f}, {0.4f, 0.3f}, {1.0f, 0.8f}},
                {vec4(1, 0, 0, 1), vec4(0, 1, 0, 1), vec4(0, 0, 1, 1)});
    // Both switches are set for each table, so neither comparison depends on the ramp's defaults
    // or on the one before it.
    three.smooth = true;
    three.hsv = false;
    expectLookUpTexels(three.lookUpTexels(false), reference.at("lut_smooth3"), "lut_smooth3");
    three.smooth = false;
    three.hsv = true;
    expectLookUpTexels(three.lookUpTexels(false), reference.at("lut_hsv3"), "lut_hsv3");

    CarveGradientData carve;
    lookUpStops(carve, {{0.0f, -1.0f}, {0.25f, 0.05f}, {1.0f, 0.625f}},
                {vec4(0, 0, 0, 1), vec4(0.5f, 0.5f, 0.5f, 1), vec4(1, 1, 1, 1)});
    expectLookUpTexels(carve.lookUpTexels(false), reference.at("carve_lut"), "carve_lut");
}

} // namespace
} // namespace qorv
