// The clone source's fall-off: in each of 32 directions round the source sticker's centre,
// how far the sticker reaches (in its square: 0.5 is the square's half width) before the
// surface under it runs into another island. Direction k lies along the sticker's ray
// floor(1.875 k) of 60, the rays starting a quarter turn past the sticker's u; between two
// directions the reach is interpolated. Places beyond it take nothing from the source.
float uSourceFallOff[32];

float fallOffAngle(int k)
{
    return floor(1.875 * (float)k) * (6.2831853 / 60.0);
}

bool beyondFallOff(vec2 place)
{
    vec2 d = place - vec2(0.5, 0.5);
    float r = length(d);
    if (!(r > 0.0))
        return false;
    const float turn = 6.2831853;
    float a = atan2(d.y, d.x) - 1.5707963;
    a = a - turn * floor(a / turn);
    int k = 0;
    for (int i = 1; i < 32; ++i)
        if (fallOffAngle(i) <= a)
            k = i;
    int next = k == 31 ? 0 : k + 1;
    float from = fallOffAngle(k), to = k == 31 ? turn : fallOffAngle(next);
    float t = saturate((a - from) / max(to - from, 1e-6));
    return r > mix(uSourceFallOff[k], uSourceFallOff[next], t);
}
