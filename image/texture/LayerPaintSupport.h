#pragma once

// The texture upload and download helpers the texture resources and the paint engine
// share: turning a CPU image into per-slice level data (settling sRGB against what the
// device can sample), reading a texture back into an image, and comparing a texture
// with a description; and the surface data of a ray hit on a sub-mesh, which picking
// and painting share. Main thread (device calls).

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/texture/TextureResourceSet.h"
#include "geometry/MeshEditor.h"
#include "geometry/SubMeshIndexRange.h"
#include "rux/src/Rect.h"
#include "rux/src/TextureDesc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rux {
class Output;
class Shader;
class Texture;
class VertexLayout;
}

namespace qorv {

class Brush;
class Image;
class Mesh;
class SubMeshSceneObject;
class TextureResource;
class TextureResourceSet;
class ViewportCanvas;
struct SurfaceContact;

class LayerPaintSupport {
public:
    // A scope that keeps the device's bound output across a pass that binds its own, and
    // with `full` also the matrix mode, shader, vertex layout, view and scissor
    // rectangles: whoever drew before the pass carries on as if it had not run. The
    // output comes back for all its attachments.
    class OutputKeeper {
    public:
        explicit OutputKeeper(bool full);
        ~OutputKeeper();
        OutputKeeper(const OutputKeeper&) = delete;
        OutputKeeper& operator=(const OutputKeeper&) = delete;

    private:
        rux::Output* mOutput = nullptr;
        int mMatrixMode = 0;
        rux::Shader* mShader = nullptr;
        rux::VertexLayout* mVertexLayout = nullptr;
        rux::Rect mView{};
        rux::Rect mScissor{};
        bool mFull = false;
    };

    // Fills one record per face from `firstMip` on, sets the description's texture type
    // (3D with depth, cube for 6 faces, array for other face counts above 1, else 2D)
    // and settles sRGB: with load-flag bit 4 or the description's sRGB flag set, the
    // texture stays sRGB when the device samples an sRGB form of the format (bit 4
    // cleared); otherwise the image is made linear here, the description's flag is
    // cleared and bit 4 set. The records point into the image: keep it alive until the
    // texture is created. False when the image cannot be converted.
    static bool getTextureData(Image* image, uint32_t& flags, rux::TextureDesc& desc,
                               std::vector<rux::TextureData>& data, uint32_t firstMip);

    // Copies the source into the destination: on the device when both agree in format,
    // type, size, depth, mips and sRGB; otherwise drawn into the destination (a render
    // target), sampled over the whole target so that sizes scale, with the components
    // converted (one-component sources grey, two-component ones grey and alpha, 16-bit
    // into 8-bit dithered). Nothing when either is null.
    static void copyTextureToTexture(rux::Texture* source, rux::Texture* destination);
    // One slice of an array texture drawn into a two-dimensional render target.
    static void copyTextureSliceToTexture(rux::Texture* source, uint32_t slice, rux::Texture* destination);
    // Lets the copy programs go (before the device does).
    static void releasePrograms();

    // Level 0 (face 0) of the texture as a new image in the texture's format, rows in
    // the device's order (row 0 at the bottom), or flipped when `flip` is set. Null when
    // the texture cannot be read back.
    static SmartReference<Image> downloadTexture(rux::Texture& texture, bool flip);
    static SmartReference<Image> downloadTexture(TextureResource* texture, bool flip);

    // True when the texture exists and has the description's size, depth, mip count,
    // type, format and sRGB choice.
    static bool checkTDMatch(const TextureResource* texture, const rux::TextureDesc& desc);
    // FNV-1 over what makes two textures interchangeable for a copy: the sRGB flag and
    // the pixel format (32 bits each), then width and height (16 bits each).
    static uint64_t getTDHash(const rux::TextureDesc& desc);

    // Reads the texture back and writes it to `path` in the file type its extension
    // names, top row first. Without `keepFormat` the image is written as 8-bit BGRA; a
    // Photoshop document takes one-channel images widened (8-bit to BGRA, 16-bit to
    // RGBA16). False when the texture cannot be read or the file not written (the writer
    // logs why).
    static bool exportTexture(const std::string& path, rux::Texture* texture, bool keepFormat);

    // Texture sets are values: each of these returns a new set (or the same one when
    // nothing changes). One tile's size, as a project paints it.
    struct TileSize {
        UDIMTile tile;
        uint32_t width = 0;
        uint32_t height = 0;
    };
    // A set holding a texture for exactly these tiles: each tile's texture kept when it
    // has the tile's size (half of it on a half-size texture) and the description's
    // format, else a new one made from the description at the tile's size, named
    // `debugName`; textures of other tiles dropped. A null set starts empty.
    static SmartReference<TextureResourceSet> syncWithTiles(SmartReference<TextureResourceSet> set,
                                                            const std::vector<TileSize>& tiles,
                                                            rux::TextureDesc desc, const char* debugName);
    // The set with `texture` in its tile's place (null: the set as it is).
    static SmartReference<TextureResourceSet> addOrReplaceTexture(SmartReference<TextureResourceSet> set,
                                                                  const SmartReference<TextureResource>& texture);
    // The set without the tile's texture (null stays null).
    static SmartReference<TextureResourceSet> removeTexture(SmartReference<TextureResourceSet> set,
                                                            const UDIMTile& tile);

    // The scissor rectangle of `region` (x, y, width, height, y counting texel rows as a
    // texture keeps them, row 0 first in memory) in a target `height` rows high: the
    // device counts scissor rows from the other end when its textures start at the top.
    static rux::Rect textureRowsScissor(const rux::Rect& region, uint32_t height);

    // Where a hit lies on a sub-mesh's surface.
    struct SurfaceData {
        bool valid = false;
        // Triangle of the sub-mesh (relative to its first index), -1 when not valid.
        int32_t triangle = -1;
        vec4 weights{0, 0, 0, 0};   // barycentric, w 0
        vec4 uv{0, 0, 0, 0};        // first UV set, zw 0; 0 for a mesh without UVs
        vec4 localPosition{0, 0, 0, 1};
        vec4 position{0, 0, 0, 1};  // world
    };
    // The surface data of a hit whose triangle is relative to the sub-mesh's first
    // index. Not valid for a miss, a missing mesh or a triangle outside the sub-mesh.
    // A template so this layer needs no scene object: any sub-mesh with getMesh(),
    // getIndexRange() and getWorldTransform() will do.
    template <class SubMesh>
    static SurfaceData getSurfaceData(const MeshEditor::TriangleIntersection& hit, const SubMesh* subMesh)
    {
        const Mesh* mesh = subMesh ? subMesh->getMesh() : nullptr;
        if (!hit.hit || !mesh)
            return SurfaceData();
        return getSurfaceData(hit, *mesh, subMesh->getIndexRange(), subMesh->getWorldTransform());
    }
    // The same for a hit on `range` of `mesh`, placed in the world by `world`.
    static SurfaceData getSurfaceData(const MeshEditor::TriangleIntersection& hit, const Mesh& mesh,
                                      const SubMeshIndexRange& range, const matrix& world);

    // Casts in UV space (defined by the paint engine, paint/LayerPaintUVCast.cpp, which
    // knows contacts, brushes and projects). traceUV: the first of the selected project's
    // paintable sub-meshes (`only` alone when given) whose UV triangle holds `uv`; with a
    // texture set per material the sub-meshes of the set whose tile holds it, at the UV
    // within the tile. False, with no sub-mesh, when none does.
    static bool traceUV(const vec4& uv, MeshEditor::TriangleIntersection& hit, SubMeshSceneObject*& hitSubMesh,
                        SubMeshSceneObject* only = nullptr);
    // The surface contact at `uv` (world position, interpolated and face normals, tangent
    // frame, weights, the triangle over the whole mesh), its reference normal as `brush`
    // orients dabs (a Tangent-Wrap brush's frame refined by its sphere cast). False, the
    // contact untouched, when nothing holds the UV.
    static bool UVCast(const vec4& uv, SurfaceContact& contact, const Brush* brush, SubMeshSceneObject* only = nullptr);
    // The same at a point of the 2D canvas (x, y local to the canvas; defined by the
    // viewports, viewport/VPCanvasUVCast.cpp): the sub-mesh, triangle and weights the
    // canvas's picking finds there, the UV the canvas maps the point to. False, the contact
    // untouched, beside every island or on another sub-mesh than `only`.
    static bool UVCast(const ViewportCanvas* canvas, float x, float y, SurfaceContact& contact, const Brush* brush,
                       SubMeshSceneObject* only = nullptr);
    // The surface contact on `subMesh` at its `triangle` (counted from the sub-mesh's
    // first) with barycentric `weights`, as UVCast builds it; a contact with the sub-mesh
    // alone and no triangle (triIndex -1) when the mesh or the triangle cannot be read.
    static SurfaceContact getSurfaceData(SubMeshSceneObject* subMesh, uint32_t triangle, const vec4& weights);
    // A cast's ending by the brush that paints at it (none: the reference normal is the
    // normal): a Tangent-Wrap brush's frame refined by its sphere cast (on `hit` alone
    // when the brush paints one sub-mesh), the reference normal as the brush orients dabs.
    static void orientContactForBrush(SurfaceContact& contact, const Brush* brush, SubMeshSceneObject* hit);

    // Stroke curves (LayerPaintCurves.cpp): the centripetal Catmull-Rom curve through
    // p0..p3 at s between p1 (0) and p2 (1), over x, y and z with w 0. Neighbouring points
    // too close to divide their knot span by give the straight line p1 to p2.
    static vec4 catmullRom(const vec4& p0, const vec4& p1, const vec4& p2, const vec4& p3, float s);
    // The same curve prepared once and sampled many times; its state is shared (main
    // thread only), and a sample follows whatever the last prep stored.
    class fastcat {
    public:
        static void prep(const vec4& q0, const vec4& q1, const vec4& q2, const vec4& q3);
        // Writes x, y and z and leaves w; without valid knots the straight line p1 to p2
        // on all four components.
        static void sample(float s, vec4& result);

        static vec4 p0, p1, p2, p3;
        static float t0, t1, t2, t3;
        // Reciprocal knot spans.
        static float t10, t20, t21, t31, t32;
        static vec4 a1, a2, a3, b1, b2;
        // Every knot span is long enough to divide by.
        static bool validKnot;
    };
};

}  // namespace qorv
