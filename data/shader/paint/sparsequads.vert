// One quad (two triangles, six vertices, no vertex layout) per block of the
// SPARSE_BUFFER_SIZE^2 grid over the target: block i / 6, row-major from the top left.
// A block covers the pixels x whose floor(x SPARSE_BUFFER_SIZE / size) is its column
// (uSparseTileSize the target's size in pixels), as the paint passes mark them, so its
// edges lie on whole pixels. With uSparseMode 0 only the blocks the sparseness marks
// with uSparseRef are drawn: the others collapse to a point outside the target and
// rasterise nothing, so a pass over the marked blocks costs their pixels alone.
#ifndef SPARSE_BUFFER_SIZE
#define SPARSE_BUFFER_SIZE 32
#endif

USE_TEXTURE2D_NOSAMPLER(uSparseness);
int uSparseMode;
int uSparseRef;
int2 uSparseTileSize;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vCorner)
END_PARAMS
{
    uint i = (uint)vertexId;
    int block = (int)(i / 6u);
    int2 b = int2(block % SPARSE_BUFFER_SIZE, block / SPARSE_BUFFER_SIZE);
    // Corners 0 top left, 1 top right, 2 bottom left, 3 bottom right, taken as 0, 2, 1
    // and 1, 2, 3 (as quad.vert).
    uint k = (3672u >> (2u * (i % 6u))) & 3u;
    int2 n = b + int2((int)(k & 1u), (int)(k >> 1));
    int2 size = max(uSparseTileSize, int2(1, 1));
    // The first pixel of block n: ceil(n size / blocks).
    int2 edge = (n * size + (SPARSE_BUFFER_SIZE - 1)) / SPARSE_BUFFER_SIZE;
    vec2 corner = vec2(edge) / vec2(size);
    vCorner = corner;
    int mark = (int)round(uSparseness.Load(int3(b, 0)).r * 255.0);
    if (uSparseMode == 0 && mark != uSparseRef)
        OUT_POSITION = vec4(-2.0, -2.0, 0.0, 1.0);
    else
        OUT_POSITION = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
