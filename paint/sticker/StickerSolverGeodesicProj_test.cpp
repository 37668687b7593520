// The sticker solver on a unit sphere against GeographicLib's azimuthal equidistant
// projection (its GeodesicProj program on a sphere of radius 1 and flattening 0, a
// test-only reference run with an argument vector): each solved corner's sticker place
// is its projection about the sticker centre, scaled to the sticker, and the error
// shrinks as the mesh refines.
#include "paint/sticker/StickerSolver.h"

#include "geometry/GeomUtil.h"
#include "paint/sticker/StickerTestShapes.h"
#include "platform/linux/ProcessTestSupport.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr double kDegrees = 180.0 / M_PI;

// Latitude and longitude in degrees of a point on the sphere (y is the pole axis, the
// longitude grows from +x towards +z).
void latLon(const vec4& p, double& lat, double& lon)
{
    const double r = std::sqrt((double)p.x * p.x + (double)p.y * p.y + (double)p.z * p.z);
    lat = std::asin(p.y / r) * kDegrees;
    lon = std::atan2((double)p.z, (double)p.x) * kDegrees;
}

struct Projected {
    double east, north;
};

// GeodesicProj -z about (lat0, lon0) on the unit sphere for each (lat, lon); empty when
// the program fails or answers fewer lines.
std::vector<Projected> geodesicProj(const std::string& folder, double lat0, double lon0,
                                    const std::vector<std::pair<double, double>>& points)
{
    const std::string in = folder + "/points.txt", out = folder + "/projected.txt", log = folder + "/log.txt";
    {
        std::ofstream f(in);
        f.precision(17);
        for (const auto& [lat, lon] : points)
            f << lat << ' ' << lon << '\n';
    }
    std::ostringstream a, b;
    a.precision(17);
    b.precision(17);
    a << lat0;
    b << lon0;
    const pid_t pid = test::spawnProgram(LANTRIX_GEODESICPROJ,
                                         {"-z", a.str(), b.str(), "-e", "1", "0", "-p", "12", "--input-file", in,
                                          "--output-file", out},
                                         test::environmentWith({}), log);
    if (pid < 0)
        return {};
    const int status = test::waitForProcess(pid, 120.0);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::vector<Projected> result;
    std::ifstream f(out);
    double x, y, azimuth, scale;
    while (f >> x >> y >> azimuth >> scale)
        result.push_back({x, y});
    if (result.size() != points.size())
        return {};
    return result;
}

struct SphereRun {
    double worst = INFINITY;
    size_t counted = 0;
};

// The largest distance, over solved corners within `size` of the centre, between the
// sticker place and the reference projection.
SphereRun sphereAgainstGeodesicProj(Scene* scene, const std::string& folder, uint32_t nu, uint32_t nv, float size)
{
    SphereRun run;
    test::StickerMeshObject sphere(scene, test::stickerSphereMesh(nu, nv));
    Mesh* mesh = sphere.object->getMesh().get();
    const vec4 from(2, 0, 0, 1), along(-1, 0, 0, 0);
    const MeshEditor::TriangleIntersection hit = MeshEditor::rayIntersect(mesh, from, along, true, 0, mesh->indexCount);
    if (!hit.hit)
        return run;
    vec4 centre = from + along * hit.distance;
    centre.w = 1.0f;
    StickerSolver solver;
    // The sticker's u axis is +z: east at the centre; its v axis is north turned down.
    solver.generateSticker(sphere.sub(), size, hit.triangle, centre, vec4(0, 0, 1, 0), 360, false, false);
    double lat0, lon0;
    latLon(centre, lat0, lon0);
    std::vector<std::pair<double, double>> points;
    std::vector<vec4> places;
    for (const UVTri& t : solver.mSticker)
        for (int i = 0; i < 3; ++i) {
            double lat, lon;
            latLon(t.worldPos[i], lat, lon);
            points.push_back({lat, lon});
            places.push_back(t.stickerUV[i]);
        }
    const std::vector<Projected> projected = geodesicProj(folder, lat0, lon0, points);
    if (projected.empty())
        return run;
    run.worst = 0.0;
    for (size_t i = 0; i < projected.size(); ++i) {
        const double rho = std::hypot(projected[i].east, projected[i].north);
        if (rho > size)
            continue;
        const double u = 0.5 + 0.5 * projected[i].east / size, v = 0.5 - 0.5 * projected[i].north / size;
        run.worst = std::max(run.worst, std::hypot(places[i].x - u, places[i].y - v));
        ++run.counted;
    }
    return run;
}

TEST(StickerSolverGeodesicProj, OnASphereStickerPlacesAreTheAzimuthalEquidistantProjection)
{
    SmartReference<Scene> scene = new Scene(nullptr, true);
    const std::string folder = test::makeTempFolder("geodesicproj");
    ASSERT_FALSE(folder.empty());
    const SphereRun coarse = sphereAgainstGeodesicProj(scene.get(), folder, 48, 25, 0.6f);
    const SphereRun fine = sphereAgainstGeodesicProj(scene.get(), folder, 96, 49, 0.6f);
    const SphereRun finer = sphereAgainstGeodesicProj(scene.get(), folder, 192, 97, 0.6f);
    for (const SphereRun* run : {&coarse, &fine, &finer})
        ASSERT_GT(run->counted, 100u) << "the reference answered for the solved corners";
    EXPECT_LT(coarse.worst, 0.05);
    EXPECT_LT(fine.worst, 0.7 * coarse.worst) << "coarse " << coarse.worst;
    EXPECT_LT(finer.worst, 0.7 * fine.worst) << "fine " << fine.worst;
    std::printf("worst sticker-place error against GeodesicProj: %.5f, %.5f, %.5f\n", coarse.worst, fine.worst,
                finer.worst);
    std::filesystem::remove_all(folder);
    scene = nullptr;
    EventQueue::clearEvents();
    History::getAndClearHint();
}

}  // namespace
}  // namespace qorv
