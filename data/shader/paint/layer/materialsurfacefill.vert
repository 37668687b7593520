#if defined(SPLINE_TUBE) && defined(SPARSE_QUADS)
// A Tube stroke laying the surface over the tile's surface: one quad per block.
#include "../sparsequads.vert"
#elif defined(SPLINE_TUBE)
// A Tube stroke laying the surface along its tube: the tile's sub-meshes flat in UV.
#include "../tubemesh.vert"
#else
// The full-tile quad of a material surface fill: six vertices from the vertex ID, no
// vertex buffer. uSurfaceFillRect is the part of the tile drawn (x, y, width, height in
// tile units, y from the tile's first row); uSurfaceFillTile (1, 1, -2u, -2v) names the
// UDIM tile (u, v), whose coordinate goes to vUDIM.
vec4 uSurfaceFillTile;
vec4 uSurfaceFillRect;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
    OUTPUT1(vec2, vUDIM)
END_PARAMS
{
    // Corners 0 top left, 1 top right, 2 bottom left, 3 bottom right, as 0, 2, 1 and 1, 2, 3.
    uint k = (3672u >> (2u * ((uint)vertexId % 6u))) & 3u;
    vec2 corner = vec2((float)(k & 1u), (float)(k >> 1));
    vec2 uv = uSurfaceFillRect.xy + corner * uSurfaceFillRect.zw;
    vTexCoord = uv;
    vUDIM = uv - 0.5 * uSurfaceFillTile.zw;
    vec2 p = uv * uSurfaceFillTile.xy;
    OUT_POSITION = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.0, 1.0);
}
#endif
