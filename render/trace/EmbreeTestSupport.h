#pragma once

// What the tests that check the shaders' traversal against Embree share: the rays as
// Embree's queries, a triangle list as an Embree scene, and the files written for
// review (the mesh as OBJ, the rays and hits as raw words).

#include <embree3/rtcore.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qorv::testing {

// A ray of the tests' lists (8 floats: origin, tmin, direction, tmax) as Embree's
// query, every mask bit set and nothing hit yet.
inline RTCRayHit embreeRayHit(const float* ray)
{
    RTCRayHit rh = {};
    rh.ray.org_x = ray[0];
    rh.ray.org_y = ray[1];
    rh.ray.org_z = ray[2];
    rh.ray.tnear = ray[3];
    rh.ray.dir_x = ray[4];
    rh.ray.dir_y = ray[5];
    rh.ray.dir_z = ray[6];
    rh.ray.tfar = ray[7];
    rh.ray.mask = ~0u;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    return rh;
}

// A committed scene of one triangle geometry sharing the arrays (which must outlive it),
// with `filter` as its intersection filter when given. The caller releases the scene.
inline RTCScene embreeTriangleScene(RTCDevice device, const std::vector<float>& positions,
                                    const std::vector<uint32_t>& indices, RTCFilterFunctionN filter = nullptr)
{
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, positions.data(), 0, 12,
                               positions.size() / 3);
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, indices.data(), 0, 12,
                               indices.size() / 3);
    if (filter)
        rtcSetGeometryIntersectFilterFunction(geometry, filter);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    return scene;
}

// Writes the file `name` into the folder LANTRIX_TEST_IMAGES names; nothing without it.
inline void dumpForReview(const char* name, const void* data, size_t bytes)
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    if (!folder || !*folder)
        return;
    FILE* f = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(std::fwrite(data, 1, bytes, f), bytes);
    std::fclose(f);
}

// The OBJ lines of a triangle list: a "v" line per position, then an "f" line per
// triangle numbering the vertices from `firstVertex` (1 for a file's first).
inline std::string objLines(const std::vector<float>& positions, const std::vector<uint32_t>& indices,
                            uint32_t firstVertex)
{
    std::string obj;
    char line[96];
    for (size_t v = 0; v + 2 < positions.size(); v += 3) {
        std::snprintf(line, sizeof(line), "v %.9g %.9g %.9g\n", positions[v], positions[v + 1], positions[v + 2]);
        obj += line;
    }
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        std::snprintf(line, sizeof(line), "f %u %u %u\n", indices[i] + firstVertex, indices[i + 1] + firstVertex,
                      indices[i + 2] + firstVertex);
        obj += line;
    }
    return obj;
}

}  // namespace qorv::testing
