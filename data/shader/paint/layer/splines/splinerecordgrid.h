#ifndef SPLINERECORDGRID_H
#define SPLINERECORDGRID_H
// The tile's records binned by cell over the stroke's space (SplineRecordGrid): the header
// (cells along x, y and z, reach, origin, cell size, then at word 11 whether the lists
// hold each cell's nearest candidates), per cell its list (first word, entry count), then
// the record indices.
USE_RAWBUFFER(uSegmentLookup);

// The list of p's cell, and the grid's reach: false when the grid cannot answer for a
// texel that needs every record within `need` of it (no grid, or a need past the reach).
// Beyond a grid of records within reach the list is empty (every record lies farther than
// the reach); beyond a grid of nearest candidates nothing is known.
bool splineGridCell(vec3 p, float need, out uint first, out uint count, out float reach)
{
    first = 0u;
    count = 0u;
    uint3 n = rawLoad3(uSegmentLookup, 0u);
    reach = asfloat(rawLoad(uSegmentLookup, 3u));
    vec3 origin = asfloat(rawLoad3(uSegmentLookup, 4u));
    vec3 cellSize = asfloat(rawLoad3(uSegmentLookup, 7u));
    if (n.x == 0u || n.y == 0u || n.z == 0u || need > reach)
        return false;
    vec3 f = floor((p - origin) / cellSize);
    if (!(all(f >= vec3(0.0, 0.0, 0.0)) && f.x < (float)n.x && f.y < (float)n.y && f.z < (float)n.z))
        return rawLoad(uSegmentLookup, 11u) == 0u;
    uint cell = ((uint)f.z * n.y + (uint)f.y) * n.x + (uint)f.x;
    first = rawLoad(uSegmentLookup, 12u + cell * 2u);
    count = rawLoad(uSegmentLookup, 12u + cell * 2u + 1u);
    return true;
}

#endif
