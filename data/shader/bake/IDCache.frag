// The sub-mesh's object id (low 32 bits) and the triangle within its whole mesh.
int uObjectID;

BEGIN_PARAMS
    INPUT0(uint, vTriangle)
    OUTPUT_COLOR0(uint2)
END_PARAMS
{
    OUT_COLOR0 = uint2((uint)uObjectID, vTriangle);
}
