/*
 * Checks the preamble from two sides: as text, by searching it for marker macros, and as working
 * code, by handing ShaderCode one source per stage to compile. The text checks call
 * buildShaderPreamble directly, while the compile and refusal tests go through ShaderCode::create
 * and steer it with the capability flags in the shared Render::context(). Those two tests save
 * both flags, overwrite them, and write the saved values back as their last step. The sources are
 * only compiled, never run, so the arithmetic in them has no meaning beyond putting each macro to
 * use.
 */
#include "rux/src/ShaderPreamble.h"

#include <gtest/gtest.h>

#include <string>

#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderCode.h"

namespace rux {
namespace {

using test::ReportCapture;

// A plain substring search for "#define ", one space, then the name. Uses such as #ifdef X or
// defined(X) do not count, but the match is open at the end: asking for "FOO" is also satisfied by
// "#define FOO_BAR". Pick names that do not begin another macro's name, or add the character that
// must follow.
bool defines(const std::string& text, const char* macro)
{
    return text.find(std::string("#define ") + macro) != std::string::npos;
}

// Works on the text alone, without compiling anything. Each stage is checked for the blocks it
// must have, the blocks it must not have, and the order they come in; the capability defines are
// then checked once, on the pixel stage.
TEST(ShaderPreamble, BlocksDependOnTheStageAndTheDevice)
{
    // The marker does three jobs: it is the macro only this stage may define, the search key for
    // the start of the stage's block, and the label printed when a check fails.
    struct Case {
        ShaderType stage;
        const char* marker;
        bool wave;
    };
    const Case cases[] = {
        {SHADER_VERTEX, "SHADER_VERTEX", false},  {SHADER_HULL, "SHADER_HULL", false},
        {SHADER_DOMAIN, "SHADER_DOMAIN", false},  {SHADER_GEOMETRY, "SHADER_GEOMETRY", false},
        {SHADER_PIXEL, "SHADER_PIXEL", true},     {SHADER_COMPUTE, "SHADER_COMPUTE", true},
    };
    // Each stage's text is searched for all six markers, which gives 36 checks: six where the
    // marker must be there and thirty where it must not. A new stage needs an entry both here and
    // in the cases above, or its marker is not looked for in the other stages' texts.
    const char* markers[] = {"SHADER_VERTEX", "SHADER_HULL", "SHADER_DOMAIN",
                             "SHADER_GEOMETRY", "SHADER_PIXEL", "SHADER_COMPUTE"};
    for (const Case& c : cases) {
        const std::string text = buildShaderPreamble(c.stage, ShaderPreambleOptions());
        // ASSERT ends the test here, because the checks below would only pile up misleading
        // failures on an empty string.
        ASSERT_FALSE(text.empty());
        // A preprocessor directive has to start on its own line, so the leading newline lets this
        // text follow other text that does not end in one.
        EXPECT_EQ(text[0], '\n') << c.marker;
        // WAVE_LANECOUNT stands in for the whole wave block: it must be found for pixel and
        // compute and be absent for the other four stages.
        EXPECT_EQ(defines(text, "WAVE_LANECOUNT"), c.wave) << c.marker;
        // Wrapping the marker in std::string makes the comparison go by characters; comparing the
        // two char pointers would go by address. For SHADER_HULL the right side is true once, at
        // the second marker, and false for the other five.
        for (const char* marker : markers)
            EXPECT_EQ(defines(text, marker), std::string(marker) == c.marker) << c.marker << " has " << marker;
        // Platform defines first, then the blocks in their fixed order.
        const size_t platform = text.find("#define RUX_VULKAN");
        const size_t common = text.find("#define RENDERTARGET_Y_DOWN");
        const size_t types = text.find("#define vec4 float4");
        // The opening parenthesis is part of the key, so USE_TEXTURE2DARRAY( or a longer name
        // cannot be taken for this macro. The same goes for fract( below.
        const size_t resources = text.find("#define USE_TEXTURE2D(");
        const size_t functions = text.find("#define fract(");
        const size_t stage = text.find(std::string("#define ") + c.marker);
        // Comparing neighbours is enough to prove the full order of the six positions. It also
        // catches a missing key, since find then returns npos, the largest size_t: without fract(,
        // resources < npos would pass but npos < stage would fail. A missing stage marker would
        // pass the last comparison, but the marker loop above has already reported it.
        EXPECT_LT(platform, common);
        EXPECT_LT(common, types);
        EXPECT_LT(types, resources);
        EXPECT_LT(resources, functions);
        EXPECT_LT(functions, stage);
    }
    // Without a stage not even the blocks shared by all stages are produced.
    EXPECT_TRUE(buildShaderPreamble(SHADER_NONE, ShaderPreambleOptions()).empty());

    ShaderPreambleOptions both;
    both.geometryShaders = true;
    both.tessellationShaders = true;
    // The pixel stage is used on purpose for both texts: the capability defines describe the
    // device, not the stage, so a pixel source sees them too.
    const std::string withBoth = buildShaderPreamble(SHADER_PIXEL, both);
    const std::string without = buildShaderPreamble(SHADER_PIXEL, ShaderPreambleOptions());
    EXPECT_TRUE(defines(withBoth, "RUX_GEOMETRY_SHADER_SUPPORT"));
    EXPECT_TRUE(defines(withBoth, "RUX_TESSELLATION_SHADER_SUPPORT"));
    // An unsupported capability leaves its macro undefined rather than defined as 0, so sources
    // can test it with #ifdef. Writing "#define RUX_GEOMETRY_SHADER_SUPPORT 0" into the preamble
    // would fail this check.
    EXPECT_FALSE(defines(without, "RUX_GEOMETRY_SHADER_SUPPORT"));
    EXPECT_FALSE(defines(without, "RUX_TESSELLATION_SHADER_SUPPORT"));
}

// Each source uses every macro its stage offers, so a macro that the compiler does not
// accept (or warns about) fails here rather than in the first shader that uses it.
const char* const kEveryPixelMacro = R"(
USE_TEXTURE1D(t1);
USE_TEXTURE2D(t2);
USE_TEXTURE2DARRAY(t2a);
USE_TEXTURE3D(t3);
USE_TEXTURECUBE(tc);
USE_TYPEDTEXTURE1D(float4, tt1);
USE_TYPEDTEXTURE2D(uint, tt2);
USE_TYPEDTEXTURE2DARRAY(float4, tt2a);
USE_TYPEDTEXTURE3D(float4, tt3);
USE_TYPEDTEXTURECUBE(float4, ttc);
USE_TEXTURE2DSHADOW(shadow);
USE_SAMPLER(samp);
USE_SHADOW_SAMPLER(shadowSamp);
USE_TEXTURE2D_NOSAMPLER(n2);
USE_TEXTURE2DARRAY_NOSAMPLER(n2a);
USE_TEXTURECUBE_NOSAMPLER(nc);
USE_TYPEDTEXTURE2D_NOSAMPLER(int, nt2);
USE_TYPEDTEXTURE2DARRAY_NOSAMPLER(float, nt2a);
USE_TYPEDTEXTURECUBE_NOSAMPLER(float4, ntc);
USE_DEPTHTEXTURE(depth);
USE_STENCILTEXTURE(stencil);
struct Record { float4 value; };
USE_BUFFER(Record, records);
USE_STRUCTUREDBUFFER(float4, structured);
USE_TYPEDBUFFER(float4, typed);
USE_RAWBUFFER(raw);
USE_LOADSTORE_BUFFER(Record, rwRecords, 1);
USE_LOADSTORE_STRUCTUREDBUFFER(float4, rwStructured, 2);
USE_LOADSTORE_TYPEDBUFFER(float4, rwTyped, 3);
USE_LOADSTORE_TEXTURE2D(float, rw2, 4);
USE_LOADSTORE_TEXTURE3D(float, rw3, 5);
USE_LOADSTORE_TEXTURE2DARRAY(float, rw2a, 6);
USE_INTERLOCKED_BUFFER(counters, 7);
USE_DEBUG_BUFFER(debugOut);
USE_GLOBAL_TEXTURE1D(g1, 2);
USE_GLOBAL_TEXTURE2D(g2, 3);
USE_GLOBAL_TEXTURE2DARRAY(g2a, 4);
USE_GLOBAL_TEXTURE3D(g3, 5);
USE_GLOBAL_TEXTURECUBE(gc, 6);
USE_GLOBAL_TYPEDBUFFER(float4, gTyped, 7);
USE_GLOBAL_RAWBUFFER(gRaw, 8);
mat4 uMatrix;
mat3x4 uMatrix34;
vec4 uValues;
lowp mediump highp float uPrecision;
RUX_INT32 uInt;
RUX_UINT16 uUint;

BEGIN_PARAMS
    INPUT0(vec4, v0)
    INPUT1(vec2, v1)
    INPUT2(uint, v2)
    INPUT3(vec3, v3)
    INPUT4(vec4, v4)
    INPUT5(vec4, v5)
    INPUT6(vec4, v6)
    INPUT7(vec4, v7)
    INPUT8(vec4, v8)
    INPUT9(vec4, v9)
    INPUT10(vec4, v10)
    INPUT11(vec4, v11)
    INPUT12(vec4, v12)
    INPUT13(vec4, v13)
    INPUT14(vec4, v14)
    INPUT15(vec4, v15)
    OUTPUT_COLOR0(vec4)
    OUTPUT_COLOR1(vec4)
    OUTPUT_COLOR2(vec4)
    OUTPUT_COLOR3(vec4)
    OUTPUT_COLOR4(vec4)
    OUTPUT_COLOR5(vec4)
    OUTPUT_COLOR6(vec4)
    OUTPUT_COLOR7(uvec4)
    OUTPUT_DEPTH(float)
END_PARAMS
{
    vec2 uv = v1;
    vec4 c = v0 + v4 + v5 + v6 + v7 + v8 + v9 + v10 + v11 + v12 + v13 + v14 + v15 + vec4(v3, 0);
    half h = 0.5; half2 h2 = half2(h, h); half3 h3 = half3(h2, h); half4 h4 = half4(h3, h);
    short s = 1; short2 s2 = short2(s, s); short3 s3 = short3(s2, s); short4 s4 = short4(s3, s);
    ushort us = 1; ushort2 us2 = ushort2(us, us); ushort3 us3 = ushort3(us2, us); ushort4 us4 = ushort4(us3, us);
    bvec2 b2 = bvec2(true, false); bvec3 b3 = bvec3(b2, true); bvec4 b4 = bvec4(b3, false);
    ivec2 i2 = ivec2(1, 2); ivec3 i3 = ivec3(i2, 3); ivec4 i4 = ivec4(i3, 4);
    uvec2 u2 = uvec2(1, 2); uvec3 u3 = uvec3(u2, 3); uvec4 u4 = uvec4(u3, 4);
    packed_vec2 p2 = uv; packed_vec3 p3 = vec3(p2, 1); packed_vec4 p4 = vec4(p3, 1);
    packed_ivec2 pi2 = i2; packed_ivec3 pi3 = i3; packed_ivec4 pi4 = i4;
    packed_uvec2 pu2 = u2; packed_uvec3 pu3 = u3; packed_uvec4 pu4 = u4;
    mat2 m2 = mat2(1, 0, 0, 1); mat3 m3 = (mat3)uMatrix; mat2x2 m22 = m2; mat2x3 m23 = (mat2x3)uMatrix;
    mat2x4 m24 = (mat2x4)uMatrix; mat3x2 m32 = (mat3x2)uMatrix; mat3x3 m33 = m3; mat4x2 m42 = (mat4x2)uMatrix;
    mat4x3 m43 = (mat4x3)uMatrix; mat4x4 m44 = uMatrix; RUX_INT8 i8 = 1; RUX_INT16 i16 = 2; RUX_UINT8 u8 = 3u;
    RUX_UINT32 u32 = 4u;
    c += vec4(h4) + vec4(s4) + vec4(us4) + vec4(b4) + vec4(i4) + vec4(u4) + p4 + vec4(pi2, pi2) + vec4(pi3, 0) +
         vec4(pi4) + vec4(pu2, pu2) + vec4(pu3, 0) + vec4(pu4) + vec4(m22[0], m23[0].xy) + m24[0] + vec4(m32[0], 0, 0) +
         vec4(m33[0], 0) + vec4(m42[0], 0, 0) + vec4(m43[0], 0) + m44[0] + float(i8 + i16) + float(u8 + u32) +
         uPrecision + float(uInt) + float(uUint) + mul(uMatrix34, uValues).xyzx;

    c += textureWithSampler(t2, samp, uv) + textureWithSamplerLod(t2, samp, uv, 0.0) +
         textureWithSamplerGrad(t2, samp, uv, uv, uv);
    c.x += shadow2DWithSampler(shadow, shadowSamp, vec3(uv, 0.5)) + shadowCubeWithSampler(nc, shadowSamp, c);
    c += texture1D(t1, c) + texture1DProj(t1, c) + texture1DLod(t1, c, 0.0) + texture1DGrad(t1, c, 0.1, 0.1);
    c += texture2D(t2, c) + texture2DProj(t2, c) + texture2DLod(t2, c, 0.0) + texture2DGrad(t2, c, uv, uv);
    c += texture3D(t3, c) + texture3DProj(t3, c) + texture3DLod(t3, c, 0.0) + texture3DGrad(t3, c, c.xyz, c.xyz);
    c += texture2DArray(t2a, c.xyz) + texture2DArrayLod(t2a, c.xyz, 0.0) + texture2DArrayGrad(t2a, c.xyz, uv, uv);
    c += textureCube(tc, c) + textureCubeLod(tc, c, 0.0) + textureCubeGrad(tc, c, c.xyz, c.xyz);
    c.x += shadow2D(shadow, c) + shadow2DProj(shadow, c);
#if defined(TEXTURE_GATHER) && defined(TEXTURE_GATHER_RGBA)
    c += textureGather(t2, uv) + textureGatherRed(t2, uv) + textureGatherGreen(t2, uv) +
         textureGatherBlue(t2, uv) + textureGatherAlpha(t2, uv);
#endif
    c += tt1.Sample(tt1__samp, uv.x) + vec4(tt2.Load(int3(0, 0, 0))) + tt2a.Sample(tt2a__samp, c.xyz) +
         tt3.Sample(tt3__samp, c.xyz) + ttc.Sample(ttc__samp, c.xyz);
    c += n2.Sample(samp, uv) + n2a.Sample(samp, c.xyz) + nc.Sample(samp, c.xyz) + vec4(nt2.Load(int3(0, 0, 0))) +
         nt2a.Sample(samp, c.xyz) + ntc.Sample(samp, c.xyz) + depth.Sample(samp, uv) + float(stencil.Load(int3(0, 0, 0)).y);

    c += records[v2].value + structured[v2] + typed[v2] + rwRecords[v2].value + rwStructured[v2] + rwTyped[v2];
    c.x += asfloat(rawLoad(raw, 1)) + asfloat(rawLoad2(raw, 2).y) + asfloat(rawLoad3(raw, 3).z) +
           asfloat(rawLoad4(raw, 4).w);
    c.x += rawLoadT(raw, 5, float) + rawLoadT(raw, 6, vec2).y + rawLoadT(raw, 7, float3).z + rawLoadT(raw, 8, vec4).w;
    c.y += float(rawLoadT(raw, 9, int) + rawLoadT(raw, 10, ivec2).y + rawLoadT(raw, 11, int3).z +
                 rawLoadT(raw, 12, int4).w);
    c.y += float(rawLoadT(raw, 13, uint) + rawLoadT(raw, 14, uvec2).y + rawLoadT(raw, 15, uint3).z +
                 rawLoadT(raw, 16, uvec4).w);

    uint prev;
    uint4 loaded = uint4(interlockedLoad(counters, 0), interlockedLoad2(counters, 1).x,
                         interlockedLoad3(counters, 2).x, interlockedLoad4(counters, 3).x);
    interlockedStore(counters, 4, loaded.x);
    interlockedStore2(counters, 5, loaded.xy);
    interlockedStore3(counters, 6, loaded.xyz);
    interlockedStore4(counters, 7, loaded);
    interlockedAdd(counters, 8, 1u, prev);
    interlockedMin(counters, 8, 1u, prev);
    interlockedMax(counters, 8, 1u, prev);
    interlockedAnd(counters, 8, 1u, prev);
    interlockedOr(counters, 8, 1u, prev);
    interlockedXor(counters, 8, 1u, prev);
    interlockedExchange(counters, 8, 1u, prev);
    interlockedCompareExchange(counters, 8, 1u, 2u, prev);
    interlockedCompareStore(counters, 8, 1u, 2u);
    debugOut.Store(0, prev);

    c += imageLoad(n2, i2) + imageLoadOffset(n2, i2, int2(1, 1)) + imageLoadLod(n2, i2, 0) +
         imageLoadLodOffset(n2, i2, 0, int2(1, 1)) + imageLoadArray(n2a, i2, 1) + imageLoadArrayLod(n2a, i2, 1, 0);
    c += imageLoadRW(rw2, u2) + imageLoadRWOffset(rw2, u2, int2(1, 1)) + imageLoadRWArray(rw2a, u2, 1);
    imageStore(rw2, u2, c);
    imageStoreArray(rw2a, u2, 1, c);
    rw3[u3] = c;
    uint w, hgt, d, mips;
    imageSize2D(n2, w, hgt, mips);
    imageSize3D(t3, w, hgt, d, mips);
    imageSize2DRW(rw2, w, hgt);
    imageSize3DRW(rw3, w, hgt, d);
    c.z += float(w + hgt + d + mips);

    c += resourceByIndex(g1, v2).Sample(samp, uv.x) + resourceByIndex(g2, v2).Sample(samp, uv) +
         resourceByIndex(g2a, v2).Sample(samp, c.xyz) + resourceByIndex(g3, v2).Sample(samp, c.xyz) +
         resourceByUniformIndex(gc, uUint).Sample(samp, c.xyz) + resourceByIndex(gTyped, v2)[0];
    c.w += asfloat(rawLoad(resourceByIndex(gRaw, v2), 1)) + asfloat(rawLoad4(resourceByIndex(gRaw, v2), 2).w);

    c = inversesqrt(c) + dFdx(c) + dFdy(c) + fract(c) + mix(c, c, 0.5) + mod(c, 2.0);
    bvec4 cmp = lessThan(c, c) || lessThanEqual(c, c) || greaterThan(c, c) || greaterThanEqual(c, c) ||
                equal(c, c) || notEqual(c, c);
    c.x += not(cmp) ? 1.0 : 0.0;
    c += matrixCompMult(c, c);
    c += col0(uMatrix) + col1(uMatrix) + col2(uMatrix) + col3(uMatrix);
    c.xyz += col0_xyz(uMatrix) + col1_xyz(uMatrix) + col2_xyz(uMatrix) + col3_xyz(uMatrix);
    c.x += float(popcount(u2.x) + reverse_bits(u2.x) + ctz(u2.x) + clz(u2.x));

    c.x += float(WAVE_LANECOUNT + WAVE_LANEINDEX) + (waveIsFirstLane ? 1.0 : 0.0);
    c.x += waveBroadcast(c.x, 0) + waveShuffle(c.x, 1) + waveBroadcastFirst(c.x);
    c.x += (waveAny(c.x > 0) ? 1.0 : 0.0) + (waveAll(c.x > 0) ? 1.0 : 0.0) + float(waveBallot(c.x > 0).x);
    c.x += (waveAllEqual(c.x) ? 1.0 : 0.0) + float(waveBitAnd(u2.x) + waveBitOr(u2.x) + waveBitXor(u2.x));
    c.x += float(waveCountBits(c.x > 0)) + waveMax(c.x) + waveMin(c.x) + waveProduct(c.x) + waveSum(c.x);
    c.x += float(wavePrefixCountBits(c.x > 0)) + wavePrefixProduct(c.x) + wavePrefixSum(c.x);

    HINT_UNROLL for (int a = 0; a < 2; ++a) c.x += 1.0;
    HINT_UNROLL_COUNT(2) for (int b = 0; b < 2; ++b) c.x += 1.0;
    HINT_FASTOPT for (int e = 0; e < 2; ++e) c.x += 1.0;
    HINT_LOOP for (int f = 0; f < int(u2.x); ++f) c.x += 1.0;
    HINT_BRANCH if (c.x > 0.0) c.y = 1.0;
    HINT_FLATTEN if (c.x > 1.0) c.y = 2.0;

    c += IN_POSITION + float(IN_PRIMITIVEID) + (IN_FRONTFACING ? 1.0 : 0.0) + float(IN_COVERAGE);
    OUT_COLOR0 = c; OUT_COLOR1 = c; OUT_COLOR2 = c; OUT_COLOR3 = c; OUT_COLOR4 = c; OUT_COLOR5 = c; OUT_COLOR6 = c;
    OUT_COLOR7 = uvec4(c);
    OUT_DEPTH = c.x;
}
)";

// Fills all sixteen input and sixteen output slots. Declarations follow one another without
// commas, so the macros themselves must supply any separators. Slot 15 is uvec4 on both sides,
// which covers an integer type and gives the unsigned vertex and instance ids a place to be added
// without conversion. Every declared output is assigned, as is OUT_POSITION; keep that up when
// adding one, since compilers may complain about outputs left unset.
const char* const kEveryVertexMacro = R"(
mat4 uMatrix;
BEGIN_PARAMS
    INPUT0(vec4, a0) INPUT1(vec4, a1) INPUT2(vec4, a2) INPUT3(vec4, a3) INPUT4(vec4, a4) INPUT5(vec4, a5)
    INPUT6(vec4, a6) INPUT7(vec4, a7) INPUT8(vec4, a8) INPUT9(vec4, a9) INPUT10(vec4, a10) INPUT11(vec4, a11)
    INPUT12(vec4, a12) INPUT13(vec4, a13) INPUT14(vec4, a14) INPUT15(uvec4, a15)
    INPUT_VERTEXID(vertexID)
    INPUT_INSTANCEID(instanceID)
    OUTPUT0(vec4, o0) OUTPUT1(vec4, o1) OUTPUT2(vec4, o2) OUTPUT3(vec4, o3) OUTPUT4(vec4, o4) OUTPUT5(vec4, o5)
    OUTPUT6(vec4, o6) OUTPUT7(vec4, o7) OUTPUT8(vec4, o8) OUTPUT9(vec4, o9) OUTPUT10(vec4, o10)
    OUTPUT11(vec4, o11) OUTPUT12(vec4, o12) OUTPUT13(vec4, o13) OUTPUT14(vec4, o14) OUTPUT15(uvec4, o15)
END_PARAMS
{
    o0 = a0; o1 = a1; o2 = a2; o3 = a3; o4 = a4; o5 = a5; o6 = a6; o7 = a7; o8 = a8; o9 = a9; o10 = a10;
    o11 = a11; o12 = a12; o13 = a13; o14 = a14; o15 = a15 + vertexID + instanceID;
    OUT_POSITION = mul(uMatrix, a0) + col0(uMatrix);
}
)";

// The GS macros act on groupshared variables, the others on a buffer. Groupshared memory has no
// defined starting value, so both variables are stored first, and the barrier with group sync
// makes all 64 threads finish that before any of them adds; otherwise a late store of 0 could wipe
// out another thread's add. The signed variable is only stored and loaded, and is converted to
// uint to join the sum.
const char* const kEveryComputeMacro = R"(
USE_INTERLOCKED_BUFFER(uOut, 0);
groupshared interlocked_uint sCounter;
groupshared interlocked_int sSigned;
COMPUTE(64, 1, 1)
{
    uint prev;
    interlockedStoreGS(sCounter, 0u);
    interlockedStoreGS(sSigned, 0);
    groupMemoryBarrierWithGroupSync();
    interlockedAddGS(sCounter, 1u, prev);
    interlockedMinGS(sCounter, 1u, prev);
    interlockedMaxGS(sCounter, 1u, prev);
    interlockedAndGS(sCounter, 1u, prev);
    interlockedOrGS(sCounter, 1u, prev);
    interlockedXorGS(sCounter, 1u, prev);
    interlockedExchangeGS(sCounter, 1u, prev);
    interlockedCompareExchangeGS(sCounter, 1u, 2u, prev);
    interlockedCompareStoreGS(sCounter, 1u, 2u);
    allMemoryBarrier();
    allMemoryBarrierWithGroupSync();
    deviceMemoryBarrier();
    deviceMemoryBarrierWithGroupSync();
    groupMemoryBarrier();
    interlockedStore(uOut, GROUP_INDEX + GROUP_ID.x + GROUP_THREAD_ID.x + DISPATCH_THREAD_ID.x,
                     interlockedLoadGS(sCounter) + uint(interlockedLoadGS(sSigned)) + WAVE_LANECOUNT);
}
)";

// Slots 0 and 15 stand for the two ends of the range. Some names change shape with the stage:
// IN_POSITION takes a vertex index here but is a plain value in the pixel source, and
// BEGIN_OUTPUTS takes a count only in the hull source. The loop emits three vertices, in line with
// the 3 given to GEOMETRY_INSTANCED, and sets all outputs anew before each EMIT_VERTEX.
const char* const kEveryGeometryMacro = R"(
BEGIN_INPUTS
    INPUT0(vec4, i0)
    INPUT15(vec2, i15)
END_INPUTS
BEGIN_OUTPUTS
    OUTPUT0(vec4, o0)
    OUTPUT15(vec2, o15)
END_OUTPUTS
GEOMETRY_INSTANCED(TRIANGLES_IN, TRIANGLES_OUT, 3, 2)
{
    for (int v = 0; v < 3; ++v) {
        OUT(o0) = IN(i0, v) + float(INSTANCE_ID);
        OUT(o15) = IN(i15, v);
        OUT_POSITION = IN_POSITION(v);
        OUT_PRIMITIVE_ID = PRIMITIVE_ID;
        EMIT_VERTEX;
    }
    END_PRIMITIVE;
}
)";

// Inputs and outputs share the names position and texCoord, so IN and OUT must keep them apart.
// The HULL_PATCH body runs once per patch and writes the patch constants: a triangle domain needs
// three edge factors and one centre factor, hence indices 0 to 2 and 0. The HULL body runs once
// per output control point, with POINTID telling which one. The patch size of 3 recurs in several
// macros and has to agree.
const char* const kEveryHullMacro = R"(
BEGIN_INPUTS
    INPUT0(vec3, position)
    INPUT1(vec2, texCoord)
END_INPUTS
BEGIN_OUTPUTS(3)
    OUTPUT0(vec3, position)
    OUTPUT1(vec2, texCoord)
END_OUTPUTS
BEGIN_PATCH_CONSTANTS
    PATCH_EDGE_TESS(float, 3)
    PATCH_CENTER_TESS(float, 1)
    PATCH_CONSTANT0(vec4, extra, 1)
END_PATCH_CONSTANTS
float uLevel;
HULL_PATCH(3)
{
    EDGE_TESS(0) = uLevel; EDGE_TESS(1) = uLevel; EDGE_TESS(2) = uLevel;
    CENTER_TESS(0) = uLevel;
    CONSTANT(extra, 0) = vec4(IN(position, 0), float(PATCHID));
}
HULL(3, 3, DOMAIN_TRIANGLE, TOPOLOGY_TRIANGLE_CW, PARTITION_FRACTIONAL_ODD, 64.0)
{
    OUT(position) = IN(position, POINTID);
    OUT(texCoord) = IN(texCoord, POINTID);
}
)";

// Compiled on its own and never paired with the hull source, so its partition and topology
// arguments need not match that one. DOMAIN_COORD holds barycentric weights: at (1, 0, 0) the
// blend yields the texCoord of control point 0. The tessellation factors and the constant are
// added merely to read them. Only output slot 1 is declared, which shows that slots may be
// skipped.
const char* const kEveryDomainMacro = R"(
DOMAIN_INPUT(DOMAIN_TRIANGLE, TOPOLOGY_CW, PARTITION_INTEGER);
BEGIN_INPUTS
    INPUT0(vec3, position)
    INPUT1(vec2, texCoord)
END_INPUTS
BEGIN_PATCH_CONSTANTS
    PATCH_EDGE_TESS(float, 3)
    PATCH_CENTER_TESS(float, 1)
    PATCH_CONSTANT0(vec4, extra, 1)
END_PATCH_CONSTANTS
BEGIN_OUTPUTS
    OUTPUT1(vec2, texCoord)
END_OUTPUTS
DOMAIN(3, DOMAIN_TRIANGLE, vec3)
{
    OUT(texCoord) = IN(texCoord, 0) * DOMAIN_COORD.x + IN(texCoord, 1) * DOMAIN_COORD.y +
                    IN(texCoord, 2) * DOMAIN_COORD.z + EDGE_TESS(0) + CENTER_TESS(0) + CONSTANT(extra, 0).x;
    OUT_POSITION = vec4(IN(position, 0), 1.0);
}
)";

TEST(ShaderPreamble, EveryMacroCompilesWithoutDiagnosticsInItsStage)
{
    // A reference, so the writes below change the context that ShaderCode::create consults and not
    // a local copy.
    Context& context = Render::context();
    const bool geometry = context.geometryShaders, tessellation = context.tessellationShaders;
    // Forced on whatever the device reports, because create turns geometry, hull and domain
    // shaders away while their flag is off and those three sources would never reach the compiler.
    context.geometryShaders = true;
    context.tessellationShaders = true;
    struct Case {
        ShaderType stage;
        const char* source;
    };
    const Case cases[] = {
        {SHADER_PIXEL, kEveryPixelMacro},     {SHADER_VERTEX, kEveryVertexMacro},
        {SHADER_COMPUTE, kEveryComputeMacro}, {SHADER_GEOMETRY, kEveryGeometryMacro},
        {SHADER_HULL, kEveryHullMacro},       {SHADER_DOMAIN, kEveryDomainMacro},
    };
    for (const Case& c : cases) {
        // Made anew for each stage and set up before create is called, so a failure message lists
        // that stage's reports only.
        ReportCapture reports;
        ShaderCode code;
        // EXPECT lets the loop carry on after a failure, so one run shows every stage that is
        // broken. The stage is printed as its enum number.
        EXPECT_TRUE(code.create(c.source, c.stage)) << "stage " << c.stage << "\n" << reports.all();
    }
    context.geometryShaders = geometry;
    context.tessellationShaders = tessellation;
}

// The source is not valid shader code, so an attempt to compile it would add diagnostics of its
// own. Exactly one report, the refusal, therefore shows that the flag is checked before the
// compiler is called.
TEST(ShaderPreamble, StagesTheDeviceCannotRunAreRefusedBeforeCompiling)
{
    Context& context = Render::context();
    const bool geometry = context.geometryShaders, tessellation = context.tessellationShaders;
    context.geometryShaders = false;
    context.tessellationShaders = false;
    struct Case {
        ShaderType stage;
        const char* message;
    };
    // Messages are compared whole, so the text here must match the reporting code letter for
    // letter. Hull and domain share one message because both depend on the tessellation flag.
    const Case cases[] = {
        {SHADER_GEOMETRY, "geometry shader not supported"},
        {SHADER_HULL, "tesselation shaders not supported"},
        {SHADER_DOMAIN, "tesselation shaders not supported"},
    };
    for (const Case& c : cases) {
        ReportCapture reports;
        ShaderCode code;
        EXPECT_FALSE(code.create("this would not even compile", c.stage));
        // ASSERT guards the index on the next line: with no report at all, messages[0] would read
        // past the end of an empty list.
        ASSERT_EQ(reports.messages.size(), 1u) << reports.all();
        EXPECT_EQ(reports.messages[0], c.message);
    }
    // The options are default-built here, not taken from the context. The search is for the bare
    // name without "#define ", so it is stricter than defines(): even an #ifdef mentioning the
    // macro in the pixel text would fail it.
    EXPECT_EQ(buildShaderPreamble(SHADER_PIXEL, ShaderPreambleOptions()).find("RUX_GEOMETRY_SHADER_SUPPORT"),
              std::string::npos);
    context.geometryShaders = geometry;
    context.tessellationShaders = tessellation;
}

} // namespace
} // namespace rux
