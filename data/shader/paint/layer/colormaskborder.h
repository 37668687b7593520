// Whether a texel of an identification map is a border texel: a blend of two colours
// of its 7 x 7 neighbourhood, its steps `radius` map texels apart. A is the
// neighbourhood's colour farthest from the texel's, B the one farthest from A; the
// texel is a border texel when it lies on the line from B to A (within 4 steps a
// channel), short of both ends; `share` is then its share of A (its projection onto
// the line). Region colours themselves are never border texels (their share is 0 or 1).
//
// The test looks at the neighbourhood's colours only, never at the palette: a map's
// blended colours are palette colours too whenever they cover more texels than the
// palette's coverage threshold (0.003 % of the map), which every straight border
// of a map below 33,000 texels a side gives them (a blend level runs the border's
// length).
//
// The including shader defines int3 colorMaskAt(int2 t): the map's 8-bit colour at a
// texel, clamped to the map.

bool colorMaskBlend(int2 t, int3 c, int radius, out int3 a, out int3 b, out float share)
{
    a = c;
    b = c;
    share = 0.0;
    // Inside a flat region the nearest ring already matches: most texels stop here.
    bool flat = true;
    for (int ry = -1; ry <= 1; ++ry)
        for (int rx = -1; rx <= 1; ++rx)
            flat = flat && all(colorMaskAt(t + int2(rx, ry) * radius) == c);
    if (flat)
        return false;
    // The 48 neighbours of the 7 x 7 block, row by row (the order does not matter: the
    // farthest colours are taken).
    int3 colors[48];
    bool same = true;
    int n = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            if (dx == 0 && dy == 0)
                continue;
            colors[n] = colorMaskAt(t + int2(dx, dy) * radius);
            same = same && all(colors[n] == c);
            ++n;
        }
    if (same)
        return false;
    int far = -1;
    for (int j = 0; j < 48; ++j) {
        int3 d = colors[j] - c;
        int dd = dot(d, d);
        if (dd > far) {
            far = dd;
            a = colors[j];
        }
    }
    far = -1;
    for (int k = 0; k < 48; ++k) {
        int3 d = colors[k] - a;
        int dd = dot(d, d);
        if (dd > far) {
            far = dd;
            b = colors[k];
        }
    }
    vec3 colorA = vec3(a), colorB = vec3(b), texel = vec3(c);
    vec3 d = colorA - colorB;
    float span = dot(d, d);
    if (span < 1.0)
        return false;
    share = dot(texel - colorB, d) / span;
    vec3 off = abs(colorB + share * d - texel);
    return share > 0.0 && share < 1.0 && max(off.x, max(off.y, off.z)) <= 4.0;
}

// The mask an entry of threshold t gives a texel holding `share` of its region's
// colour: the texel is taken when the share is at least 1 - t, over a ramp 1/8 wide.
float colorMaskThresholdShare(float threshold, float share)
{
    if (threshold < 0.0)
        return 0.0;
    return saturate((share - (1.0 - threshold)) * 8.0 + 0.5);
}
