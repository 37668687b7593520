#include "render/SkyModelData.h"

#include "render/SkyModelCPU.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace qorv::skydata {
namespace {

constexpr double kPi = 3.14159265358979323846;



TEST(SkyModelData, TablesHaveTheModelsShape)
{
    EXPECT_EQ(std::size(datasetXYZ1), 1080u);
    EXPECT_EQ(std::size(datasetXYZ2), 1080u);
    EXPECT_EQ(std::size(datasetXYZ3), 1080u);
    EXPECT_EQ(std::size(datasetXYZRad1), 120u);
    EXPECT_EQ(std::size(datasetXYZRad2), 120u);
    EXPECT_EQ(std::size(datasetXYZRad3), 120u);
    EXPECT_EQ(std::size(sunLUT), std::size_t(kSunLUTRows) * kSunLUTColumns * 4);
    EXPECT_EQ(kSunLUTRows, 256);
    EXPECT_EQ(kSunLUTColumns, 10);
}

TEST(SkyModelData, SpotValuesMatchThePublishedTables)
{
    struct Case
    {
        const char* table;
        const float* data;
        int index;
        float value;
    };
    // First and last values of the arrays and of albedo/turbidity blocks, and values
    // from the middle of blocks.
    const Case cases[] = {
        {"XYZ1", datasetXYZ1, 0, -1.117001e+00f},
        {"XYZ1", datasetXYZ1, 53, 5.335404e-01f},
        {"XYZ1", datasetXYZ1, 278, 5.283161e-01f},
        {"XYZ1", datasetXYZ1, 539, 6.586655e-01f},
        {"XYZ1", datasetXYZ1, 540, -1.116416e+00f},
        {"XYZ1", datasetXYZ1, 863, 6.113963e-01f},
        {"XYZ1", datasetXYZ1, 866, -1.241150e+01f},
        {"XYZ1", datasetXYZ1, 1079, 6.232887e-01f},
        {"XYZ2", datasetXYZ2, 0, -1.127942e+00f},
        {"XYZ2", datasetXYZ2, 53, 4.999363e-01f},
        {"XYZ2", datasetXYZ2, 278, 4.998696e-01f},
        {"XYZ2", datasetXYZ2, 539, 6.561432e-01f},
        {"XYZ2", datasetXYZ2, 540, -1.122998e+00f},
        {"XYZ2", datasetXYZ2, 579, -1.536505e+00f},
        {"XYZ2", datasetXYZ2, 863, 6.229612e-01f},
        {"XYZ2", datasetXYZ2, 1079, 6.118645e-01f},
        {"XYZ3", datasetXYZ3, 0, -1.310023e+00f},
        {"XYZ3", datasetXYZ3, 53, 4.999157e-01f},
        {"XYZ3", datasetXYZ3, 278, 5.098321e-01f},
        {"XYZ3", datasetXYZ3, 291, 1.007598e+01f},
        {"XYZ3", datasetXYZ3, 539, 6.789053e-01f},
        {"XYZ3", datasetXYZ3, 540, -1.279730e+00f},
        {"XYZ3", datasetXYZ3, 863, 6.600895e-01f},
        {"XYZ3", datasetXYZ3, 1079, 6.791814e-01f},
        {"XYZRad1", datasetXYZRad1, 0, 1.560219e+00f},
        {"XYZRad1", datasetXYZRad1, 5, 7.304788e+00f},
        {"XYZRad1", datasetXYZRad1, 33, 2.975347e+01f},
        {"XYZRad1", datasetXYZRad1, 59, 1.598882e+01f},
        {"XYZRad1", datasetXYZRad1, 60, 1.664273e+00f},
        {"XYZRad1", datasetXYZRad1, 119, 2.523432e+01f},
        {"XYZRad2", datasetXYZRad2, 0, 1.632341e+00f},
        {"XYZRad2", datasetXYZRad2, 5, 7.766508e+00f},
        {"XYZRad2", datasetXYZRad2, 33, 3.186082e+01f},
        {"XYZRad2", datasetXYZRad2, 59, 1.682448e+01f},
        {"XYZRad2", datasetXYZRad2, 60, 1.745162e+00f},
        {"XYZRad2", datasetXYZRad2, 119, 2.641780e+01f},
        {"XYZRad3", datasetXYZRad3, 0, 1.168084e+00f},
        {"XYZRad3", datasetXYZRad3, 5, 1.435621e+01f},
        {"XYZRad3", datasetXYZRad3, 33, 2.225271e+01f},
        {"XYZRad3", datasetXYZRad3, 59, 1.921657e+01f},
        {"XYZRad3", datasetXYZRad3, 60, 1.352858e+00f},
        {"XYZRad3", datasetXYZRad3, 119, 3.110255e+01f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.data[c.index], c.value) << c.table << "[" << c.index << "]";
}

TEST(SkyModelData, AllValuesAreFinite)
{
    struct Table
    {
        const char* name;
        const float* data;
        std::size_t size;
    };
    const Table tables[] = {
        {"datasetXYZ1", datasetXYZ1, std::size(datasetXYZ1)},
        {"datasetXYZ2", datasetXYZ2, std::size(datasetXYZ2)},
        {"datasetXYZ3", datasetXYZ3, std::size(datasetXYZ3)},
        {"datasetXYZRad1", datasetXYZRad1, std::size(datasetXYZRad1)},
        {"datasetXYZRad2", datasetXYZRad2, std::size(datasetXYZRad2)},
        {"datasetXYZRad3", datasetXYZRad3, std::size(datasetXYZRad3)},
        {"sunLUT", sunLUT, std::size(sunLUT)},
    };
    for (const Table& t : tables)
        for (std::size_t i = 0; i < t.size; ++i)
            ASSERT_TRUE(std::isfinite(t.data[i])) << t.name << "[" << i << "]";
}

// The sky model evaluated on the CPU, one channel at a time: the control points are
// blended by a quintic Bezier over the cube root of the sun's elevation / (pi / 2),
// and the nine coefficients shape the distribution that scales the mean radiance.
skymodel::ChannelModel channelModel(int channel, int albedo, int turbidity, double sunElevation)
{
    double w[6];
    skymodel::bezierWeights(std::cbrt(sunElevation / (kPi / 2.0)), w);
    return skymodel::channelModel(channel, albedo, turbidity - 1, w);
}

// theta: the view's angle from the zenith; gamma: its angle from the sun.
double radiance(const skymodel::ChannelModel& m, double theta, double gamma)
{
    return skymodel::channelRadiance(m, (float)std::cos(theta), (float)gamma, (float)std::cos(gamma));
}

// Sun elevations and view directions sampled over the upper hemisphere. The fitted model
// dips below zero on the horizon line itself (the zenith term vanishes there), so the
// views stop one degree above it.
std::vector<double> sunElevations()
{
    std::vector<double> degrees{0.0};
    for (double e = 1.0; e <= 89.0; e += 2.0)
        degrees.push_back(e);
    degrees.push_back(90.0);
    for (double& e : degrees)
        e *= kPi / 180.0;
    return degrees;
}

constexpr int kThetaSteps = 45;   // 0 to 88 degrees from the zenith, 2 degrees apart
constexpr int kPhiSteps = 24;     // 15 degrees apart

// Radiance over [elevation][theta][phi] for one channel, albedo and turbidity row.
std::vector<double> skyField(int channel, int albedo, int turbidity, const std::vector<double>& elevations)
{
    std::vector<double> field;
    field.reserve(elevations.size() * kThetaSteps * kPhiSteps);
    for (double elevation : elevations)
    {
        const skymodel::ChannelModel model = channelModel(channel, albedo, turbidity, elevation);
        // The sun lies in the y-z plane, y up.
        const double sunY = std::sin(elevation), sunZ = std::cos(elevation);
        for (int t = 0; t < kThetaSteps; ++t)
        {
            const double theta = t * 2.0 * kPi / 180.0;
            for (int p = 0; p < kPhiSteps; ++p)
            {
                const double phi = p * 15.0 * kPi / 180.0;
                const double cosGamma = std::cos(theta) * sunY + std::sin(theta) * std::cos(phi) * sunZ;
                field.push_back(radiance(model, theta, std::acos(std::fmin(1.0, std::fmax(-1.0, cosGamma)))));
            }
        }
    }
    return field;
}

std::string where(int channel, int albedo, int turbidity, std::size_t sample, const std::vector<double>& elevations)
{
    const std::size_t perElevation = std::size_t(kThetaSteps) * kPhiSteps;
    std::ostringstream out;
    out << "channel " << channel << ", albedo " << albedo << ", turbidity " << turbidity << ", sun elevation "
        << elevations[sample / perElevation] * 180.0 / kPi << " deg, view theta "
        << (sample % perElevation) / kPhiSteps * 2 << " deg, phi " << sample % kPhiSteps * 15 << " deg";
    return out.str();
}

// A sign or exponent slip in one coefficient shows up as a negative or runaway sky, a
// jump between neighbouring samples, or one turbidity row standing out from the rows
// beside it. The bounds are about twice what the published tables reach.
TEST(SkyModelData, RadianceIsPositiveFiniteAndSmoothOverTheSky)
{
    const std::vector<double> elevations = sunElevations();
    const std::size_t perElevation = std::size_t(kThetaSteps) * kPhiSteps;
    constexpr double kMaxThetaStep = 1.0;       // |log| change over 2 degrees of view angle
    constexpr double kMaxElevationStep = 2.0;   // |log| change between sampled sun elevations
    constexpr double kMaxTurbidityBend = 0.35;  // |log| distance of a row from its neighbours' mean

    for (int channel = 0; channel < 3; ++channel)
        for (int albedo = 0; albedo < 2; ++albedo)
        {
            std::vector<std::vector<double>> logFields;
            for (int turbidity = 1; turbidity <= 10; ++turbidity)
            {
                const std::vector<double> field = skyField(channel, albedo, turbidity, elevations);
                std::vector<double> logField(field.size());
                for (std::size_t s = 0; s < field.size(); ++s)
                {
                    ASSERT_TRUE(std::isfinite(field[s]) && field[s] > 0.0)
                        << field[s] << " at " << where(channel, albedo, turbidity, s, elevations);
                    logField[s] = std::log(field[s]);
                }
                for (std::size_t s = 0; s < logField.size(); ++s)
                {
                    const bool lastTheta = (s % perElevation) / kPhiSteps == kThetaSteps - 1;
                    if (!lastTheta)
                    {
                        ASSERT_LT(std::fabs(logField[s + kPhiSteps] - logField[s]), kMaxThetaStep)
                            << where(channel, albedo, turbidity, s, elevations);
                    }
                    if (s + perElevation < logField.size())
                    {
                        ASSERT_LT(std::fabs(logField[s + perElevation] - logField[s]), kMaxElevationStep)
                            << where(channel, albedo, turbidity, s, elevations);
                    }
                }
                logFields.push_back(std::move(logField));
            }
            for (int row = 1; row + 1 < 10; ++row)
                for (std::size_t s = 0; s < logFields[row].size(); ++s)
                    ASSERT_LT(std::fabs(logFields[row][s] - 0.5 * (logFields[row - 1][s] + logFields[row + 1][s])),
                              kMaxTurbidityBend)
                        << where(channel, albedo, row + 1, s, elevations);
        }
}

float sunValue(int row, int column, int channel)
{
    return sunLUT[(row * kSunLUTColumns + column) * 4 + channel];
}

TEST(SkyModelData, SunTableIsNonNegativeWithAZeroFourthChannel)
{
    for (int row = 0; row < kSunLUTRows; ++row)
        for (int column = 0; column < kSunLUTColumns; ++column)
        {
            for (int channel = 0; channel < 3; ++channel)
                ASSERT_GE(sunValue(row, column, channel), 0.0f) << "row " << row << ", column " << column;
            ASSERT_EQ(sunValue(row, column, 3), 0.0f) << "row " << row << ", column " << column;
        }
}

// Row j is the sun whose zenith angle has cosine (j + 0.5) / 256: the sun dims as it
// sinks and as the haze thickens, and reddens towards the horizon.
TEST(SkyModelData, SunDimsAndReddensTowardsTheHorizonAndWithHaze)
{
    for (int column = 0; column < kSunLUTColumns; ++column)
        for (int row = 0; row + 1 < kSunLUTRows; ++row)
        {
            ASSERT_GT(sunValue(row + 1, column, 1), sunValue(row, column, 1)) << "row " << row << ", column " << column;
            const double blueLower = double(sunValue(row, column, 2)) / sunValue(row, column, 1);
            const double blueHigher = double(sunValue(row + 1, column, 2)) / sunValue(row + 1, column, 1);
            ASSERT_GT(blueHigher, blueLower) << "row " << row << ", column " << column;
        }
    for (int row = 0; row < kSunLUTRows; ++row)
        for (int column = 0; column + 1 < kSunLUTColumns; ++column)
            ASSERT_LT(sunValue(row, column + 1, 1), sunValue(row, column, 1)) << "row " << row << ", column " << column;
}

TEST(SkyModelData, ClearZenithSunHasTheSkyModelsUnits)
{
    // Radiance summed over 1 nm steps as the sky model's XYZ is: a clear high sun is
    // about 2e6 in Y (times 683 lm/W, about 1.6e9 cd/m2) and nearly white.
    const float x = sunValue(kSunLUTRows - 1, 0, 0), y = sunValue(kSunLUTRows - 1, 0, 1),
                z = sunValue(kSunLUTRows - 1, 0, 2);
    EXPECT_GT(y, 1.5e6f);
    EXPECT_LT(y, 3.5e6f);
    const float chromaticityX = x / (x + y + z), chromaticityY = y / (x + y + z);
    EXPECT_NEAR(chromaticityX, 0.33f, 0.03f);
    EXPECT_NEAR(chromaticityY, 0.34f, 0.03f);
}

} // namespace
} // namespace qorv::skydata
