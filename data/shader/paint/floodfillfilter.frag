// The flood fill's comparison image: per texel of the tile, how like the clicked colour
// the tile's colour is, as the 16-bit value the flooder tests against its tolerance.
//   colours:    s = 1 - max(|c - k|) over the four channels (c the texel, k the clicked
//               colour, both as stored fractions)
//   directions: s = saturate(0.5 + 0.5 * dot(normalize(2c - 1), normalize(2k - 1))) on xyz
// so the clicked colour itself gives 65535. s is then multiplied by the painted
// selection (when there is one) and, with culling, by the facing of the surface: full
// where the normal lies within the culling angle of the reference (uMaxAngle its
// cosine), fading over uFalloffAmount of cosine beyond it, as the selection's culling
// does. The target has the tile texture's size, so a fragment is a tile texel.
USE_TEXTURE2D_NOSAMPLER(tTile);
USE_TEXTURE2D_NOSAMPLER(tClicked);
USE_TEXTURE2D(tSelection);
int2 uClickTexel;
int uHasSelection;
int uDirections;
int uCull;
float uFalloffAmount;
float uMaxAngle;
vec3 uRefNormal;

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    INPUT1(vec3, vNormal)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 c = tTile.Load(int3(int2(IN_POSITION.xy), 0));
    vec4 k = tClicked.Load(int3(uClickTexel, 0));
    float s;
    if (uDirections != 0) {
        vec3 a = c.xyz * 2.0 - 1.0;
        vec3 b = k.xyz * 2.0 - 1.0;
        float la = length(a);
        float lb = length(b);
        s = (la > 1e-6 && lb > 1e-6) ? saturate(0.5 + 0.5 * dot(a / la, b / lb)) : (la == lb ? 1.0 : 0.0);
    } else {
        vec4 d = abs(c - k);
        s = 1.0 - max(max(d.x, d.y), max(d.z, d.w));
    }
    if (uHasSelection != 0)
        s *= texture2DLod(tSelection, vUV, 0.0).x;
    float refLength = length(uRefNormal);
    float normalLength = length(vNormal);
    if (uCull != 0 && refLength > 1e-6 && normalLength > 1e-6) {
        float f = dot(vNormal / normalLength, uRefNormal / refLength);
        if (f + 1e-4 < uMaxAngle)
            s *= uFalloffAmount > 0.0 ? saturate(1.0 - (uMaxAngle - f) / uFalloffAmount) : 0.0;
    }
    OUT_COLOR0 = vec4(s, s, s, s);
}
