// Cell lines in colour A (uGridWidthA pixels), the rectangle's border in colour B
// (uLineWidth pixels), and, in colour C (uGridWidthC pixels), the centre cross when the
// flag is set and a circle of radius uGridAux about the centre when it is positive.
// Widths are measured in pixels through the plane coordinates' screen derivatives.
vec4 uGridColorA;
vec4 uGridColorB;
vec4 uGridColorC;
float uGridWidthA;
float uLineWidth;
float uGridWidthC;
vec2 uSize;
vec2 uGridOrigin;
float uGridCellSize;
int uGridCellCount;
float uGridAux;
int uGridFlag;

BEGIN_PARAMS
    INPUT0(vec2, vPlane)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec2 perPixel = max(fwidth(vPlane), vec2(1e-6, 1e-6));
    vec2 local = vPlane - uGridOrigin;
    vec4 c = vec4(0.0, 0.0, 0.0, 0.0);

    if (uGridCellSize > 0.0 && uGridCellCount > 0) {
        vec2 cell = local / uGridCellSize;
        vec2 toLine = abs(cell - floor(cell + 0.5)) * uGridCellSize / perPixel;
        float d = min(toLine.x, toLine.y);
        float a = clamp(uGridWidthA * 0.5 + 0.5 - d, 0.0, 1.0) * uGridColorA.w;
        c = vec4(uGridColorA.xyz, 1.0) * a + c * (1.0 - a);
    }
    if (uGridFlag != 0 || uGridAux > 0.0) {
        vec2 centre = uSize * 0.5;
        float d = 1e9;
        if (uGridFlag != 0) {
            vec2 axis = abs(local - centre) / perPixel;
            d = min(axis.x, axis.y);
        }
        if (uGridAux > 0.0) {
            float r = length(local - centre);
            d = min(d, abs(r - uGridAux) / max(perPixel.x, perPixel.y));
        }
        float a = clamp(uGridWidthC * 0.5 + 0.5 - d, 0.0, 1.0) * uGridColorC.w;
        c = vec4(uGridColorC.xyz, 1.0) * a + c * (1.0 - a);
    }
    vec2 toEdge = min(local, uSize - local) / perPixel;
    float e = min(toEdge.x, toEdge.y);
    float b = clamp(uLineWidth + 0.5 - e, 0.0, 1.0) * uGridColorB.w;
    c = vec4(uGridColorB.xyz, 1.0) * b + c * (1.0 - b);
    // Straight alpha for the drawer's straight blending.
    OUT_COLOR0 = c.w > 0.0 ? vec4(c.xyz / c.w, c.w) : vec4(0.0, 0.0, 0.0, 0.0);
}
