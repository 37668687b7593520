// Prints values of every item type at the debug pixel, then draws the vertex colour.
// The debug-print tests read the records back and compare them with the parameters.

USE_DEBUG_PRINT;
int uInt;
uint uUint;
vec3 uFloats;

BEGIN_PARAMS
    INPUT0(vec4, vColor)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    if (debugIsPixel(IN_POSITION)) {
        DebugMessage m = debugMessage(DEBUG_WARNING);
        debugAdd(m, int2(IN_POSITION.xy));
        debugAdd(m, uInt);
        debugAdd(m, uUint);
        debugAdd(m, uFloats);
        debugAdd(m, uInt < 0);
        debugAdd(m, bool2(uInt > 0, uInt < 0));
        debugAddShort(m, uInt * 100);
        debugAddUShort(m, uUint);
        debugAddHalf(m, uFloats.xy);
        debugPrint(m);

        DebugMessage e = debugMessage(DEBUG_ERROR);
        debugAdd(e, IN_FRONTFACING);
        debugAdd(e, uFloats.z * 2.0);
        debugPrint(e);
    }
    OUT_COLOR0 = vColor;
}
