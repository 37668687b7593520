/*
 * Checks the tangent generators against known directions and, for Mikk, against a reference
 * implementation run under node. Mesh builders supply mirrored, seamed and degenerate shapes;
 * expectMatchesReference() sends the corners of a shape to the script through scratch files, runs
 * the Mikk generator on the same mesh and compares the two corner by corner. The remaining tests
 * cover the size limit, the in-place rules, the name lookups and the shading flags. The
 * comparisons need node and the installed package, and fail rather than skip without them.
 */
#include "geometry/TangentGenerator.h"

#include "core/ChildProcess.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/MeshTestShapes.h"
#include "geometry/MikkTSpace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace qorv {
namespace {

// Steps by the slot's own component count, so it also reads slots wider than three.
vec3 slot3(const Mesh& mesh, uint32_t slot, uint32_t v)
{
    const float* p = mesh.attribs[slot] + (uint64_t)v * mesh.attribComponents[slot];
    return {p[0], p[1], p[2]};
}

// A UV sphere whose western half is a mirrored UV island: u runs 0 to 0.5 over
// the eastern half and back from 0.5 to 0 over the western half, so the two
// halves meet on shared vertices at u = 0 and u = 0.5 with opposite winding.
// Pole caps are fans of single triangles (no zero-area triangles).
SmartReference<Mesh> makeMirroredSphere(uint32_t rings, uint32_t segments)
{
    std::vector<vec3> positions;
    std::vector<vec2> uvs;
    std::vector<uint32_t> indices;
    // Appends a new vertex on the unit sphere, with theta measured from the +y pole, and returns
    // its index. Sharing comes solely from reusing the returned indices.
    auto vertex = [&](float theta, float phi, float u, float v) {
        positions.push_back({std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
        uvs.push_back({u, v});
        return (uint32_t)positions.size() - 1;
    };
    const float pi = 3.14159265f;
    // With 16 segments, s = 4 gives 0.25 and s = 12 gives 1 - 0.75 = 0.25 again. At s = 16 the
    // result is 0, the same as at s = 0, so the texture closes without a duplicated seam column.
    auto mirroredU = [&](uint32_t s) {
        const float u = (float)s / (float)segments;
        return u <= 0.5f ? u : 1.0f - u;
    };
    // Ring vertices r = 1 .. rings - 1, segment s = 0 .. segments - 1 (closed by index wrap).
    std::vector<uint32_t> ring((rings + 1) * segments);
    // The rows for 0 and rings stay unfilled, because the poles get their own vertex per segment
    // below.
    for (uint32_t r = 1; r < rings; ++r)
        for (uint32_t s = 0; s < segments; ++s)
            ring[r * segments + s] = vertex(pi * (float)r / (float)rings, 2 * pi * (float)s / (float)segments,
                                             mirroredU(s), (float)r / (float)rings);
    for (uint32_t s = 0; s < segments; ++s) {
        const uint32_t s1 = (s + 1) % segments;
        // Placing the pole's u midway between its two ring neighbours gives the cap triangle
        // texture area. For the last of 16 segments this is 0.5 * (0.0625 + 0) = 0.03125.
        const float uMid = 0.5f * (mirroredU(s) + mirroredU(s + 1));
        const uint32_t top = vertex(0.0f, 0.0f, uMid, 0.0f);
        indices.insert(indices.end(), {top, ring[1 * segments + s1], ring[1 * segments + s]});
        const uint32_t bottom = vertex(pi, 0.0f, uMid, 1.0f);
        // The ring neighbours are listed in the opposite order from the top fan, so that both caps
        // face outwards.
        indices.insert(indices.end(), {bottom, ring[(rings - 1) * segments + s], ring[(rings - 1) * segments + s1]});
        // Stops one ring short, as the bottom fan covers the rest: 12 rings leave 10 bands of
        // quads here.
        for (uint32_t r = 1; r + 1 < rings; ++r) {
            const uint32_t a = ring[r * segments + s], b = ring[r * segments + s1];
            const uint32_t c = ring[(r + 1) * segments + s], d = ring[(r + 1) * segments + s1];
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    }
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{(uint32_t)indices.size(), (uint32_t)positions.size(), 0});
    float* p = mesh->allocAttrib(0, 3);
    float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (size_t v = 0; v < positions.size(); ++v) {
        std::memcpy(p + 3 * v, &positions[v], 12);
        // On a unit sphere around the origin the position is also the normal.
        std::memcpy(n + 3 * v, &positions[v], 12);
        std::memcpy(uv + 2 * v, &uvs[v], 8);
    }
    std::memcpy(mesh->indices, indices.data(), 4 * indices.size());
    return mesh;
}

// A UV sphere as modelling programs make it: every ring of quads, the pole rows
// included, split into two triangles, with one pole vertex per segment. Each pole
// quad keeps a zero-area triangle; at the seam (u = 1) that triangle is a pole
// corner's only one, with no tangent direction and no regular neighbour.
SmartReference<Mesh> makeSphereWithPoleQuads(uint32_t rings, uint32_t segments)
{
    const float pi = 3.14159265f;
    // The extra column repeats the seam, with u = 1 where the first column has u = 0. For 8 rings
    // and 12 segments this makes 9 * 13 = 117 vertices and 576 indices.
    const uint32_t columns = segments + 1;
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{6 * rings * segments, (rings + 1) * columns, 0});
    float* p = mesh->allocAttrib(0, 3);
    float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t r = 0; r <= rings; ++r)
        for (uint32_t s = 0; s < columns; ++s) {
            const float theta = pi * (float)r / (float)rings, phi = 2 * pi * (float)s / (float)segments;
            // Exact poles, so the pole triangles have exactly zero area.
            const vec3 at = r == 0 ? vec3(0, 1, 0) : r == rings ? vec3(0, -1, 0)
                                   : vec3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            const uint32_t v = r * columns + s;
            std::memcpy(p + 3 * v, &at.x, 12);
            std::memcpy(n + 3 * v, &at.x, 12);
            uv[2 * v] = (float)s / (float)segments;
            uv[2 * v + 1] = (float)r / (float)rings;
        }
    uint32_t* index = mesh->indices;
    for (uint32_t r = 0; r < rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            // a and b lie on row r, c and d on the row below. In the top row a and b coincide, so
            // triangle a, b, d has zero area; in the bottom row c and d coincide, and it is a, d,
            // c instead.
            const uint32_t a = r * columns + s, b = a + 1, c = a + columns, d = c + 1;
            for (uint32_t i : {a, b, d, a, d, c})
                *index++ = i;
        }
    return mesh;
}

// Runs the reference implementation (npm "mikktspace", installed by
// scripts/install-deps.sh under tests/mikktspace) on the de-indexed corners.
std::vector<float> referenceTangents(const Mesh& mesh)
{
    // Without the variable, the current directory is taken as the source folder.
    const char* source = std::getenv("LANTRIX_SOURCE_DIR");
    const std::string folder = std::string(source ? source : ".") + "/tests/mikktspace";
    if (access((folder + "/node_modules/mikktspace/package.json").c_str(), R_OK) != 0) {
        ADD_FAILURE() << "the mikktspace oracle is not installed: run scripts/install-deps.sh";
        return {};
    }
    // Must be a writable array, since mkdtemp replaces the X characters in place.
    char scratch[] = "/tmp/lantrix-mikk-XXXXXX";
    if (!mkdtemp(scratch)) {
        ADD_FAILURE() << "no scratch folder";
        return {};
    }
    const std::string input = std::string(scratch) + "/in.bin", output = std::string(scratch) + "/out.bin";
    const uint32_t corners = mesh.indexCount;
    // Eight floats per corner, stored as three blocks: first positions, then normals, then texture
    // coordinates. For 6 corners the normals start at float 18 and the texture coordinates at 36,
    // out of 48 in total.
    std::vector<float> data(8ull * corners);
    for (uint32_t j = 0; j < corners; ++j) {
        const uint32_t v = mesh.indices[j];
        // The fixed steps of 3 and 2 require a source mesh whose slots hold exactly that many
        // components.
        std::memcpy(&data[3ull * j], mesh.attribs[0] + 3ull * v, 12);
        std::memcpy(&data[3ull * corners + 3ull * j], mesh.attribs[Mesh::AttribNormal] + 3ull * v, 12);
        std::memcpy(&data[6ull * corners + 2ull * j], mesh.attribs[Mesh::AttribTexCoord] + 2ull * v, 8);
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before node opens it.
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), 4 * data.size());
    std::string log;
    int status = -1;
    const bool ran = ChildProcess::run({"node", folder + "/tangents.js", input, output}, log, status);
    // Four floats come back per corner: the tangent and the sign of the bitangent.
    std::vector<float> tangents(4ull * corners);
    std::ifstream in(output, std::ios::binary);
    in.read(reinterpret_cast<char*>(tangents.data()), 4 * tangents.size());
    // A missing or truncated output file shows up as a short read.
    const bool complete = in.gcount() == (std::streamsize)(4 * tangents.size());
    // Cleaning up before the outcome is judged removes the scratch files after a failed run too.
    // The files go first because rmdir needs an empty folder.
    std::remove(input.c_str());
    std::remove(output.c_str());
    rmdir(scratch);
    if (!ran || status != 0 || !complete) {
        ADD_FAILURE() << "node could not run the oracle: " << log;
        return {};
    }
    return tangents;
}

void expectMatchesReference(const SmartReference<Mesh>& source, bool expectMirrored)
{
    std::vector<float> reference = referenceTangents(*source);
    // When the reference could not be produced the vector is empty, and the comparison ends here.
    ASSERT_EQ(reference.size(), 4ull * source->indexCount);
    SmartReference<TangentGenerator> mikk = TangentGenerator::create(1);
    SmartReference<Mesh> result = mikk->generate(source, false);
    ASSERT_TRUE(result);
    ASSERT_NE(result.get(), source.get());
    ASSERT_EQ(result->indexCount, source->indexCount);
    int mirrored = 0;
    for (uint32_t j = 0; j < source->indexCount; ++j) {
        // Welding may merge vertices, but position j in the index list still has to mean the same
        // corner as in the source, so corners are compared by j and not by vertex number.
        const uint32_t v = result->indices[j];
        const vec3 T = slot3(*result, Mesh::AttribTangent, v), B = slot3(*result, Mesh::AttribBitangent, v);
        const vec3 N = slot3(*result, Mesh::AttribNormal, v);
        vec3 R(reference[4 * j], reference[4 * j + 1], reference[4 * j + 2]);
        // Just the direction is compared, so the reference is scaled to unit length first.
        R = R / length(R);
        const float sign = reference[4 * j + 3];
        mirrored += sign < 0;
        EXPECT_NEAR(T.x, R.x, 1e-4f) << "corner " << j;
        EXPECT_NEAR(T.y, R.y, 1e-4f) << "corner " << j;
        EXPECT_NEAR(T.z, R.z, 1e-4f) << "corner " << j;
        // The stored bitangent has to agree with the reference sign, applied to the result's own
        // normal and tangent.
        const vec3 expectedB = cross(N, T) * sign;
        EXPECT_NEAR(length(B - expectedB), 0.0f, 1e-5f) << "corner " << j;
        // Ends at the first wrong corner instead of reporting thousands that follow from the same
        // cause.
        if (::testing::Test::HasFailure())
            return;
    }
    // Confirms that the shape produced negative signs where the test expects them, so a mesh meant
    // to cover mirroring cannot pass without it.
    EXPECT_EQ(mirrored > 0, expectMirrored);
}

TEST(TangentMikk, MatchesTheReferenceOnAMirroredSphere)
{
    // An even number of segments puts the turning point u = 0.5 exactly on a vertex column, here s
    // = 8.
    SmartReference<Mesh> sphere = makeMirroredSphere(12, 16);
    expectMatchesReference(sphere, true);
}

// Corners whose triangles give no tangent direction take the default basis.
TEST(TangentMikk, MatchesTheReferenceOnASphereWithZeroAreaPoleTriangles)
{
    expectMatchesReference(makeSphereWithPoleQuads(8, 12), true);
}

// One regular triangle, then a loose triangle that gives no tangent direction.
TEST(TangentMikk, MatchesTheReferenceOnTrianglesWithoutADirection)
{
    struct Case {
        const char* what;
        vec3 positions[3];
        vec2 uvs[3];
    } cases[] = {
        {"two corners on one vertex", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {{0, 0}, {0, 0}, {1, 0}}},
        {"zero texture area", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {0, 0}, {0, 0}}},
        {"collinear texture coordinates", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {2, 0}}},
        {"zero area, texture kept", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {{0, 0}, {1, 0}, {1, 1}}},
        {"zero area, texture mirrored", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {{0, 0}, {1, 1}, {1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<Mesh> mesh = new Mesh(MeshDesc{6, 6, 0});
        float* p = mesh->allocAttrib(0, 3);
        float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
        float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
        // Placed at 5 and beyond, while the loose corners lie between 0 and 1, so the two
        // triangles share no position.
        const vec3 regular[3] = {{5, 5, 0}, {6, 5, 0}, {5, 6, 0}};
        const vec2 regularUV[3] = {{0.5f, 0.5f}, {0.6f, 0.5f}, {0.5f, 0.6f}};
        for (uint32_t v = 0; v < 6; ++v) {
            const vec3 at = v < 3 ? regular[v] : c.positions[v - 3];
            const vec2 t = v < 3 ? regularUV[v] : c.uvs[v - 3];
            std::memcpy(p + 3 * v, &at.x, 12);
            n[3 * v] = n[3 * v + 1] = 0.0f;
            n[3 * v + 2] = 1.0f;
            std::memcpy(uv + 2 * v, &t.x, 8);
            mesh->indices[v] = v;
        }
        // The regular triangle has positive texture area, 0.1 * 0.1, so the negative sign expected
        // here has to come from the loose one.
        expectMatchesReference(mesh, true);
    }
}

TEST(TangentMikk, MatchesTheReferenceOnAnExplodedCube)
{
    // No corner may come out mirrored here, which covers the other outcome of the sign check.
    expectMatchesReference(MeshEditor::explode(test::makeCube24()), false);
}

TEST(TangentMikk, KeepLayoutAndSizeLimitUseTheBaseRule)
{
    SmartReference<TangentGenerator> mikk = TangentGenerator::create(1);
    SmartReference<Mesh> cube = test::makeCube24();
    // With keepLayout the same mesh object comes back, filled in place.
    EXPECT_EQ(mikk->generate(cube, true).get(), cube.get());

    // Only the index count matters for the limit: a grid of 250,000 / 250,001 triangles.
    for (uint32_t triangles : {500000u, 500001u}) {
        // Three vertices serve the whole index list, so the index count reaches the limit while
        // the vertex data stays tiny.
        SmartReference<Mesh> mesh = new Mesh(MeshDesc{3 * triangles, 3, 0});
        const float zero[3] = {0, 0, 0}, up[3] = {0, 0, 1};
        float* p = mesh->allocAttrib(0, 3, zero);
        // Moves vertex 1 to (1,0,0) and, on the next line, vertex 2 to (0,1,0). The texture
        // coordinates below follow the same pattern, so u runs along +x.
        p[3] = 1.0f;
        p[7] = 1.0f;
        mesh->allocAttrib(Mesh::AttribNormal, 3, up);
        float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2, zero);
        uv[2] = 1.0f;
        uv[5] = 1.0f;
        for (uint32_t i = 0; i < 3 * triangles; ++i)
            mesh->indices[i] = i % 3;
        SmartReference<Mesh> result = mikk->generate(mesh, false);
        ASSERT_TRUE(result);
        if (triangles == 500001u) {
            EXPECT_EQ(result.get(), mesh.get()); // 1,500,003 indices: base rule in place
        } else {
            EXPECT_NE(result.get(), mesh.get()); // 1,500,000: exploded, welded back to 3 vertices
            EXPECT_EQ(result->vertexCount, 3u);
        }
        // Both rules agree on +x for this triangle, so one check serves either path.
        EXPECT_NEAR(slot3(*result, Mesh::AttribTangent, result->indices[0]).x, 1.0f, 1e-6f);
    }
}

TEST(TangentGenerator, BaseRulesAndVertexStage)
{
    float out[3];
    const float z[3] = {0, 0, 1}, diagonal[3] = {1, 1, 1};
    TangentGenerator::perpendicular(z, out);
    EXPECT_EQ(vec3(out[0], out[1], out[2]), vec3(1, 0, 0));
    TangentGenerator::perpendicular(diagonal, out);
    EXPECT_NEAR(out[0], 1.0f / std::sqrt(6.0f), 1e-6f);
    EXPECT_NEAR(out[2], -2.0f / std::sqrt(6.0f), 1e-6f);

    // All UVs equal: zero contributions, then perpendicular(N) and N x T.
    SmartReference<Mesh> plane = MeshEditor::createPlane(2.0f, false);
    const float constant[2] = {0.5f, 0.5f};
    // Replacing the slot gives each vertex the same texture point, so the deltas and the
    // determinant are zero.
    plane->deleteAttrib(Mesh::AttribTexCoord);
    plane->allocAttrib(Mesh::AttribTexCoord, 2, constant);
    SmartReference<TangentGenerator> base = TangentGenerator::create(0);
    ASSERT_EQ(base->generate(plane, false).get(), plane.get());
    EXPECT_EQ(slot3(*plane, Mesh::AttribTangent, 0), vec3(1, 0, 0)); // perpendicular of (0, 1, 0)
    // This is N x T = (0,0,-1), the right-handed completion used when the bitangent sum is empty.
    EXPECT_EQ(slot3(*plane, Mesh::AttribBitangent, 0), cross(vec3(0, 1, 0), vec3(1, 0, 0)));

    // A regular plane: every rule gives T along +u (x) and B along +v (z).
    for (int method : {0, 2, 3, 4}) {
        SCOPED_TRACE(method);
        SmartReference<Mesh> p = MeshEditor::createPlane(2.0f, false);
        SmartReference<Mesh> r = TangentGenerator::create(method)->generate(p, false);
        ASSERT_TRUE(r);
        EXPECT_NEAR(dot(slot3(*r, Mesh::AttribTangent, 0), vec3(1, 0, 0)), 1.0f, 1e-5f);
        EXPECT_NEAR(dot(slot3(*r, Mesh::AttribBitangent, 0), vec3(0, 0, 1)), 1.0f, 1e-5f);
        // Mirror the island: the bitangent flips under every rule.
        MeshEditor::flipTexCoords(p, true, false);
        // The slots still hold the first run's frames, so this second run also depends on the sums
        // being cleared at the start.
        r = TangentGenerator::create(method)->generate(p, false);
        // Flipping u turns the tangent to -x, while the bitangent, which follows v, stays at +z.
        EXPECT_NEAR(dot(slot3(*r, Mesh::AttribTangent, 0), vec3(-1, 0, 0)), 1.0f, 1e-5f);
        EXPECT_NEAR(dot(slot3(*r, Mesh::AttribBitangent, 0), vec3(0, 0, 1)), 1.0f, 1e-5f);
    }

    // A vertex no triangle uses still gets a unit frame.
    SmartReference<Mesh> loose = MeshEditor::createPlane(2.0f, false);
    loose->allocIndices(3);
    base->generate(loose, false);
    // Vertex 3 receives no sum, so its tangent comes from the perpendicular of its normal.
    EXPECT_NEAR(length(slot3(*loose, Mesh::AttribTangent, 3)), 1.0f, 1e-6f);
    // A default mesh lacks the needed slots, so generate() returns null.
    EXPECT_FALSE(base->generate(new Mesh(MeshDesc{}), false));
}

TEST(TangentGenerator, NamesAndShadingFlags)
{
    EXPECT_EQ(TangentGenerator::getMethodFromName("Mikk"), 1);
    // Lookup is case-sensitive, so the lower-case spelling counts as unknown.
    EXPECT_EQ(TangentGenerator::getMethodFromName("mikk"), 4);
    EXPECT_EQ(TangentGenerator::getMethodFromName(nullptr), 4);
    EXPECT_EQ(TangentGenerator::getMethodName(4), nullptr);
    EXPECT_EQ(TangentGenerator::getMethodName(-1), nullptr);
    EXPECT_STREQ(TangentGenerator::getMethodName(3), "3DS Max");
    EXPECT_EQ(TangentGenerator::getHandednessFromName("Left-Handed"), 1);
    EXPECT_EQ(TangentGenerator::getHandednessFromName(nullptr), 2);
    EXPECT_STREQ(TangentGenerator::getInterpolationName(1), "Per-Vertex");
    bool o, n, g;
    // Interpolation 1 switches the generated bitangent off for Mikk, which leaves no flag set.
    TangentGenerator::getShadingFlags(1, 1, o, n, g);
    EXPECT_FALSE(o || n || g);
    TangentGenerator::getShadingFlags(3, 0, o, n, g);
    EXPECT_TRUE(!o && n && !g);
    TangentGenerator::getShadingFlags(1, 0, o, n, g);
    EXPECT_TRUE(g);
    // The unknown id 4 is not negative, so it does not get the Mikk treatment that ids below zero
    // receive.
    TangentGenerator::getShadingFlags(4, 0, o, n, g);
    EXPECT_FALSE(o || n || g);
}

TEST(TangentMikk, IncompleteInterfaceFails)
{
    // The interface stays as constructed, with no callback assigned, and the library call has to
    // report failure with 0.
    mikk::TangentSpaceInterface empty;
    mikk::TangentSpaceContext context;
    context.interface = &empty;
    EXPECT_EQ(mikk::genTangSpaceDefault(&context), 0);
    EXPECT_EQ(mikk::genTangSpaceDefault(nullptr), 0);
}

} // namespace
} // namespace qorv
