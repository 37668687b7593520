#pragma once
// From one clicked texel, the connected region of texels whose value stays
// within a tolerance of the clicked one, as an 8-bit coverage mask per UDIM
// tile. Two ways:
// - UV-only: a scanline fill inside the clicked tile's image, blind to the mesh;
// - across the mesh: the region grows triangle by triangle, each a scanline
//   fill clipped to the triangle's texels; texels reached just outside an edge
//   are handed to the triangle across it, directly when the two touch in
//   texture space, else through the 3D surface position, so the region flows
//   over UV seams and across tiles.
//
// Images are per-tile CPU images (row y holds v in [y/h, (y+1)/h]). The flood
// fill tool and the magic wand each own one flooder. Main thread only; every
// scratch value belongs to the flooder.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "image/Image.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/surface/SurfaceTracer.h"

#include <map>
#include <memory>
#include <vector>

namespace qorv {

class SurfaceFlooder : public SurfaceTracer {
public:
    // A texel test: (seed texel bytes, candidate texel bytes, threshold).
    using TexelTest = bool (*)(const uint8_t* seed, const uint8_t* candidate, int32_t t);

    struct CheckData : public SmartReferenceObject {
        explicit CheckData(const SmartReference<Image>& source);
        // Reuses the buffers for an image of the same size.
        void reset(const SmartReference<Image>& source);
        vec4 pixelToUV(int32_t x, int32_t y) const;
        void UVToPixel(float u, float v, int32_t& x, int32_t& y) const;
        bool contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
        const uint8_t* texel(int32_t x, int32_t y) const;

        SmartReference<Image> image;
        bool touched = false;
        int32_t width = 0;
        int32_t height = 0;
        uint32_t bytesPerTexel = 0;
        std::vector<uint8_t> visited; // flags (UV-only) or saturating visit counters (across the mesh)
        SmartReference<Image> mask;   // R8, width x height
    };

    // A texel of a tile image by column and row: texels just past a tile's
    // edges keep their own coordinates instead of wrapping into the next row.
    struct UDIMPixel {
        UDIMTile tile;
        int32_t x = -1;
        int32_t y = -1;
    };
    struct QueuedFill {
        int32_t triangle = -1;
        std::vector<UDIMPixel> seeds;
    };
    struct SurfaceFloodResult {
        SmartReference<Image> mask;
        bool touched = false;
    };

    struct TriFloodData {
        int32_t triangle = -1;
        vec4 uv[3];  // local texture coordinates (u, v, 0, 0)
        vec4 pos[3]; // (x, y, z, 1)
        int32_t corners[3][2] = {};
        float cornersF[3][2] = {};
        UDIMTile tile;
        int32_t windowOrigin[2] = {};
        int32_t windowSize[2] = {};
        std::vector<uint8_t> done; // window-sized: 255 where this fill finished a texel
        int32_t imageSize[2] = {};
        std::vector<uint8_t> hitCache; // 0 untested, 1 inside, 2 outside

        bool bufferContains(int32_t x, int32_t y) const;
        bool triContainsPixel(int32_t x, int32_t y);
        bool triContainsPixel_safe(int32_t x, int32_t y);
        uint8_t& doneAt(int32_t x, int32_t y);
        // Edge (0..2) whose side the outside texel lies on (integer corners).
        int whichSide(int32_t x, int32_t y) const;
        // The same at the end of a right scan, with the float corners.
        int whichSideF(int32_t x, int32_t y) const;
        bool isUVAdjacent(const TriFloodData& other) const;
        vec4 pixelToPos(int32_t x, int32_t y) const;
        // The texel of `position` in this triangle (or one of its 8 neighbours
        // inside it); false when none.
        bool posToPixel(const vec4& position, int32_t& x, int32_t& y);
        bool wrapPixelToTri(int32_t x, int32_t y, TriFloodData& other, int32_t& ox, int32_t& oy) const;
        void initHitCache();
        void clear();
    };

    ~SurfaceFlooder() override;

    // Frees every per-triangle record, then sets the mesh.
    void setMesh(const SmartReference<Mesh>& mesh) override;

    // The fill from the click (triangle, UDIM coordinates uv.x, uv.y). Every
    // tile that took part is in the result, reached or not. An empty image map
    // or a null image in it gives an empty result; a start tile missing from
    // the map logs "No image for flood fill start".
    std::map<UDIMTile, SurfaceFloodResult> doFill(uint32_t triangle, const std::map<UDIMTile, SmartReference<Image>>& images,
                                                  const vec4& uv, float tolerance, bool compareNormals, bool in3D);

    // The texel test for an image format; with tolerance exactly 1 every texel passes.
    // compareToSeed makes the one-channel colour tests compare against the
    // clicked value (the wand floods raw channels) instead of against white.
    // Other formats of fewer than four bytes a texel compare the bytes they have.
    static TexelTest getComparisonFunction(uint8_t format, bool compareNormals, float tolerance, bool compareToSeed,
                                           uint32_t bytesPerTexel = 4);
    // The threshold doFill derives from a tolerance.
    static int32_t thresholdFor(float tolerance, bool compareNormals);

    // Called for a tile the fill reaches and has no image of.
    Function<SmartReference<Image>(UDIMTile)> mImageProvider;
    // How the project places triangles in tiles: 0 every triangle in (0, 0),
    // 1 the tile of the triangle's material (asked through mMaterialTile),
    // 2 by texture coordinates.
    int32_t mTileMode = 2;
    Function<UDIMTile(uint64_t)> mMaterialTile;
    int32_t mFilledTriangles = 0;
    int32_t mSeamMisses = 0;
    float mTolerance = 1.0f;
    bool mSolid = true;
    bool mCompareToSeed = false;

    const TriFloodData* getTriData(uint32_t triangle) const
    {
        return triangle < mTriData.size() ? mTriData[triangle].get() : nullptr;
    }

private:
    void syncTileData(const UDIMTile& tile);
    void initializeTile(const UDIMTile& tile);
    CheckData* checkDataFor(const UDIMTile& tile);
    TriFloodData* getTriMap(uint32_t triangle);
    UDIMTile triangleTile(uint32_t triangle, const vec4* uv) const;
    void doUVFill(const uint8_t* seed, const UDIMPixel& start, int32_t t, bool compareNormals);
    void fillTile(const UDIMPixel& start, const uint8_t* seed, int32_t t, bool compareNormals);
    void do3DFill(uint32_t triangle, const uint8_t* seed, const UDIMPixel& start, int32_t t, bool compareNormals);
    void fillTri(int32_t triangle, std::vector<UDIMPixel>& seeds, const uint8_t* seed, int32_t t, QueuedFill* outputs,
                 bool compareNormals);

    std::vector<std::unique_ptr<TriFloodData>> mTriData;
    std::map<UDIMTile, SmartReference<CheckData>> mCheckData;
    std::map<UDIMTile, SmartReference<Image>> mImages;
    int64_t mChecks = 0; // texel tests left in the current fill
};

} // namespace qorv
