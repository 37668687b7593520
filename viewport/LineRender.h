#pragma once

// Thick, textured, coloured line overlays in the 3D viewport (the gizmo's arrows and
// rings, projector outlines, camera lines, motion paths). A caller describes its lines
// once as segments (MeshDesc), makes a mesh of them and draws the mesh as often as it
// likes between begin and end, under the current model-view and projection matrices,
// with a scale and an optional colour per draw. A mesh of fixed size is rewritten in
// place with updateMesh. Each segment is a quad of two triangles whose vertices carry
// the segment's direction and a signed half-width; the line shader widens it (no device
// line widths), so colours are premultiplied and blended over the target.
//
// Main thread only.

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "rux/src/Buffer.h"
#include "rux/src/States.h"
#include "rux/src/VertexLayout.h"

#include <cstdint>
#include <vector>

namespace qorv {

class ShaderResource;
class TextureResource;

class LineRender {
public:
    struct Vertex {
        float position[3] = {0, 0, 0};
        float tangent[3] = {0, 0, 0};
        float width = 0.0f;   // half-width; the sign tells the side
        uint8_t color[4] = {0, 0, 0, 0};
        float uv[2] = {0, 0};  // set by the renderer
    };
    static_assert(sizeof(Vertex) == 40, "a line vertex is 40 bytes");

    struct MeshDesc {
        std::vector<Vertex> vertices;  // six per segment
        // Appends the segment's six vertices: a, a', b', a, b', b (' negates the width).
        void addSegment(const Vertex& a, const Vertex& b);
        // Empties the list and makes room for n zeroed segments to be set.
        void allocSegments(uint32_t n);
        // Writes segment i (below the number allocated) as addSegment would.
        void setSegment(const Vertex& a, const Vertex& b, uint32_t i);
    };

    class Mesh : public SmartReferenceObject {
    public:
        ~Mesh() override;
        SmartReference<TextureResource> texture;
        rux::VertexLayout layout;
        rux::Buffer buffer;
        uint32_t vertexCount = 0;
        bool fadeBackSide = false;
    };

    LineRender();
    ~LineRender();

    // A mesh of the description's vertices with the texture drawn along the lines (the
    // white image when none is given); null for an empty description or when the device
    // refuses the buffer.
    SmartReference<Mesh> createMesh(const MeshDesc& desc, const SmartReference<TextureResource>& texture,
                                    bool fadeBackSide);
    // Rewrites the mesh's vertices from a description of the same size; false (mesh
    // unchanged, a warning logged) otherwise.
    bool updateMesh(Mesh& mesh, const MeshDesc& desc);

    // Pushes the blend state, a depth state (tested against the scene, never written; or
    // untested) and a raster state without culling, and binds the shader.
    void begin(bool depthTest);
    // Draws a mesh scaled by scale; with a colour, its red, green and blue replace the
    // vertex colours and its fourth value is the alpha.
    void drawMesh(const Mesh& mesh, float scale, const float* color = nullptr);
    void end();

    // The model matrix that lays a mesh of the unit segment (0, 0, 0) to (1, 1, 1), drawn
    // at scale s, onto a to b: each axis scaled by its own component of (b - a) / s, so
    // the segment's end lands on b whatever its direction. False (nothing to draw) for a
    // scale that is not above 0, a segment of no length or a value that is not finite.
    static bool unitSegmentTransform(const vec3& a, const vec3& b, float s, matrix& out);
    // Draws such a mesh from a to b at scale s (widths scale with s) in the colour.
    void drawLineSegment(const Mesh& unitSegment, const vec3& a, const vec3& b, float s, const float* color);

private:
    SmartReference<ShaderResource> mShader;
    rux::BlendState mBlend;
    rux::DepthStencilState mDepthTest;
    rux::DepthStencilState mNoDepthTest;
    rux::RasterState mRaster;
};

}  // namespace qorv
