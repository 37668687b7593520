/*
 * Builds the HLSL text that lets shaders written with GLSL-like names and stage macros compile as
 * HLSL. buildShaderPreamble fetches the stage's block first, then joins platform and option
 * defines, common, type, resource and function macros, wave macros for pixel and compute, and the
 * stage block last. appendSlots produces the numbered macro families inside the stage blocks.
 * Stages meet only through semantic names such as VARYING3, so the output macro of one stage and
 * the input macro of the next must keep the same spelling.
 */
#include "rux/src/ShaderPreamble.h"

#include <string_view>

namespace rux {

namespace {

// Platform defines, one per line; the text begins with an empty line.
const char* const kPlatform = "\n#define RUX_LINUX\n#define RUX_VULKAN\n";

// The HINT_ names become HLSL attributes, except HINT_FASTOPT, which becomes nothing, as do the
// GLSL precision words. Metal keywords such as device, constant and kernel all turn into one
// identifier, so two of them used as separate names in one scope collide. These macros take no
// arguments and are replaced wherever the whole word stands, also in the blocks that follow: no
// later text can use a plain word such as vertex or thread as a name of its own. SHADER_VERTEX is
// a different token and stays as it is.
const char* const kCommon = R"hlsl(#pragma warning( disable: 3571 )
#define RENDERTARGET_Y_DOWN
#define HINT_UNROLL [unroll]
#define HINT_UNROLL_COUNT(n) [unroll(n)]
#define HINT_FASTOPT
#define HINT_LOOP [loop]
#define HINT_BRANCH [branch]
#define HINT_FLATTEN [flatten]
#define HINT_EARLYDEPTHSTENCIL [earlydepthstencil]
#define lowp
#define mediump
#define highp
#define device __reserved_keyword
#define constant __reserved_keyword
#define thread __reserved_keyword
#define threadgroup __reserved_keyword
#define vertex __reserved_keyword
#define fragment __reserved_keyword
#define kernel __reserved_keyword
)hlsl";

// The preprocessor replaces whole tokens only, so half does not cover half2 and each width has its
// own line. The short, ushort and half families become min16 types, which promise at least 16
// bits, not exactly 16, so a shader cannot count on wrap-around at 16 bits. The RUX_INT and
// RUX_UINT names become 32-bit int and uint whatever width they mention, and the packed_ names
// become ordinary vectors.
const char* const kTypes = R"hlsl(#define ushort min16uint
#define short min16int
#define half min16float
#define ushort2 min16uint2
#define ushort3 min16uint3
#define ushort4 min16uint4
#define short2 min16int2
#define short3 min16int3
#define short4 min16int4
#define half2 min16float2
#define half3 min16float3
#define half4 min16float4
#define vec2 float2
#define vec3 float3
#define vec4 float4
#define bvec2 bool2
#define bvec3 bool3
#define bvec4 bool4
#define ivec2 int2
#define ivec3 int3
#define ivec4 int4
#define uvec2 uint2
#define uvec3 uint3
#define uvec4 uint4
#define packed_vec2 float2
#define packed_vec3 float3
#define packed_vec4 float4
#define packed_ivec2 int2
#define packed_ivec3 int3
#define packed_ivec4 int4
#define packed_uvec2 uint2
#define packed_uvec3 uint3
#define packed_uvec4 uint4
#define mat2 float2x2
#define mat3 float3x3
#define mat4 float4x4
#define mat2x2 float2x2
#define mat2x3 float2x3
#define mat2x4 float2x4
#define mat3x2 float3x2
#define mat3x3 float3x3
#define mat3x4 float3x4
#define mat4x2 float4x2
#define mat4x3 float4x3
#define mat4x4 float4x4
#define RUX_INT8 int
#define RUX_INT16 int
#define RUX_INT32 int
#define RUX_UINT8 uint
#define RUX_UINT16 uint
#define RUX_UINT32 uint
)hlsl";

// USE_TEXTURE2D(albedo) declares albedo and a sampler albedo__samp; texture2D(albedo, uv) pastes
// the same suffix to find it, so both families must agree on it. A texture from a _NOSAMPLER macro
// has no such sampler and goes through textureWithSampler. The raw and interlocked helpers take an
// index in 32-bit words: index 5 of a byte-addressed buffer reads byte 20. rawLoadT pastes its
// type before macros in it are replaced, so vec3 gives rux_rawLoadT_vec3, and the vec aliases
// catch that. An undefined RUX_D3D_SM counts as 0 and leaves the TEXTURE_GATHER names undefined.
const char* const kResources = R"hlsl(// Resource arrays of this many elements become unbounded (runtime) arrays after compiling.
#define RUX_UNBOUNDED_ARRAY 524287
#if RUX_D3D_SM >= 41
#define TEXTURE_GATHER
#endif
#if RUX_D3D_SM >= 50
#define TEXTURE_GATHER_RGBA
#endif
#define USE_TEXTURE1D(name) SamplerState name##__samp; Texture1D name
#define USE_TEXTURE2D(name) SamplerState name##__samp; Texture2D name
#define USE_TEXTURE2DARRAY(name) SamplerState name##__samp; Texture2DArray name
#define USE_TEXTURE3D(name) SamplerState name##__samp; Texture3D name
#define USE_TEXTURECUBE(name) SamplerState name##__samp; TextureCube name
#define USE_TYPEDTEXTURE1D(type, name) SamplerState name##__samp; Texture1D<type> name
#define USE_TYPEDTEXTURE2D(type, name) SamplerState name##__samp; Texture2D<type##4> name
#define USE_TYPEDTEXTURE2DARRAY(type, name) SamplerState name##__samp; Texture2DArray<type> name
#define USE_TYPEDTEXTURE3D(type, name) SamplerState name##__samp; Texture3D<type> name
#define USE_TYPEDTEXTURECUBE(type, name) SamplerState name##__samp; TextureCube<type> name
#define USE_TEXTURE2DSHADOW(name) SamplerComparisonState name##__samp; Texture2D name
#define USE_SAMPLER(name) SamplerState name
#define USE_SHADOW_SAMPLER(name) SamplerComparisonState name
#define USE_TEXTURE2D_NOSAMPLER(name) Texture2D name
#define USE_TEXTURE2DARRAY_NOSAMPLER(name) Texture2DArray name
#define USE_TEXTURECUBE_NOSAMPLER(name) TextureCube name
#define USE_TYPEDTEXTURE2D_NOSAMPLER(type, name) Texture2D<type##4> name
#define USE_TYPEDTEXTURE2DARRAY_NOSAMPLER(type, name) Texture2DArray<type##4> name
#define USE_TYPEDTEXTURECUBE_NOSAMPLER(type, name) TextureCube<type> name
#define USE_DEPTHTEXTURE(name) Texture2D<float> name
#define USE_STENCILTEXTURE(name) Texture2D<uint2> name
#define textureWithSampler(tex, sampler, tc) (tex).Sample(sampler, tc)
#define textureWithSamplerLod(tex, sampler, tc, lod) (tex).SampleLevel(sampler, tc, lod)
#define textureWithSamplerGrad(tex, sampler, tc, dx, dy) (tex).SampleGrad(sampler, tc, dx, dy)
#define shadow2DWithSampler(tex, sampler, tc) (tex).SampleCmpLevelZero(sampler, (tc.xy), (tc.z))
#define shadowCubeWithSampler(tex, sampler, tc) (tex).SampleCmpLevelZero(sampler, (tc.xyz), (tc.w))
#define texture1D(s, t) s.Sample(s##__samp, (t).x)
#define texture1DProj(s, t) s.Sample(s##__samp, (t).x / (t).w)
#define texture1DLod(s, t, l) s.SampleLevel(s##__samp, (t).x, l)
#define texture1DGrad(s, t, dx, dy) s.SampleGrad(s##__samp, (t).x, dx, dy)
#define texture2D(s, t) s.Sample(s##__samp, (t).xy)
#define texture2DProj(s, t) s.Sample(s##__samp, (t).xy / (t).w)
#define texture2DLod(s, t, l) s.SampleLevel(s##__samp, (t).xy, l)
#define texture2DGrad(s, t, dx, dy) s.SampleGrad(s##__samp, (t).xy, dx, dy)
#define texture3D(s, t) s.Sample(s##__samp, (t).xyz)
#define texture3DProj(s, t) s.Sample(s##__samp, (t).xyz / (t).w)
#define texture3DLod(s, t, l) s.SampleLevel(s##__samp, (t).xyz, l)
#define texture3DGrad(s, t, dx, dy) s.SampleGrad(s##__samp, (t).xyz, dx, dy)
#define texture2DArray(s, t) s.Sample(s##__samp, t)
#define texture2DArrayLod(s, t, l) s.SampleLevel(s##__samp, t, l)
#define texture2DArrayGrad(s, t, dx, dy) s.SampleGrad(s##__samp, t, dx, dy)
#define textureCube(s, t) s.Sample(s##__samp, (t).xyz)
#define textureCubeLod(s, t, l) s.SampleLevel(s##__samp, (t).xyz, l)
#define textureCubeGrad(s, t, dx, dy) s.SampleGrad(s##__samp, (t).xyz, dx, dy)
#define shadow2D(s, tc) s.SampleCmpLevelZero(s##__samp, (tc).xy, (tc).z)
#define shadow2DProj(s, tc) s.SampleCmpLevelZero(s##__samp, (tc).xy / (tc).w, (tc).z / (tc).w)
#define textureGather(s, t) s.Gather(s##__samp, t)
#define textureGatherRed(s, t) s.GatherRed(s##__samp, t)
#define textureGatherGreen(s, t) s.GatherGreen(s##__samp, t)
#define textureGatherBlue(s, t) s.GatherBlue(s##__samp, t)
#define textureGatherAlpha(s, t) s.GatherAlpha(s##__samp, t)
#define USE_BUFFER(type, name) StructuredBuffer<type> name
#define USE_STRUCTUREDBUFFER(type, name) StructuredBuffer<type> name
#define USE_TYPEDBUFFER(type, name) Buffer<type> name
#define USE_RAWBUFFER(name) ByteAddressBuffer name
#define USE_LOADSTORE_BUFFER(type, name, id) RWStructuredBuffer<type> name : register(u##id)
#define USE_LOADSTORE_STRUCTUREDBUFFER(type, name, id) RWStructuredBuffer<type> name : register(u##id)
#define USE_LOADSTORE_TYPEDBUFFER(type, name, id) RWBuffer<type> name : register(u##id)
#define USE_LOADSTORE_TEXTURE2D(type, name, id) RWTexture2D<type##4> name : register(u##id)
#define USE_LOADSTORE_TEXTURE3D(type, name, id) RWTexture3D<type##4> name : register(u##id)
#define USE_LOADSTORE_TEXTURE2DARRAY(type, name, id) RWTexture2DArray<type##4> name : register(u##id)
#define USE_INTERLOCKED_BUFFER(name, id) RWByteAddressBuffer name : register(u##id)
#define USE_DEBUG_BUFFER(name) RWByteAddressBuffer name : register(u0, space1)
// Debug printing: records for the shader debugger, appended to the debug buffer.
#define DEBUG_INFO 0u
#define DEBUG_WARNING 1u
#define DEBUG_ERROR 2u
#define RUX_DEBUG_MESSAGE_WORDS 48
struct DebugMessage { uint words[RUX_DEBUG_MESSAGE_WORDS]; uint count; uint severity; };
DebugMessage debugMessage(uint severity) { DebugMessage m; m.count = 0u; m.severity = severity; return m; }
void rux_debugItem(inout DebugMessage m, uint type, uint n, uint4 v)
{
    if (m.count + 1u + n > RUX_DEBUG_MESSAGE_WORDS) return;
    m.words[m.count] = n | (type << 16);
    for (uint i = 0u; i < n; ++i) m.words[m.count + 1u + i] = v[i];
    m.count += 1u + n;
}
void debugAdd(inout DebugMessage m, int v) { rux_debugItem(m, 0u, 1u, uint4(asuint(v), 0u, 0u, 0u)); }
void debugAdd(inout DebugMessage m, int2 v) { rux_debugItem(m, 0u, 2u, uint4(asuint(v), 0u, 0u)); }
void debugAdd(inout DebugMessage m, int3 v) { rux_debugItem(m, 0u, 3u, uint4(asuint(v), 0u)); }
void debugAdd(inout DebugMessage m, int4 v) { rux_debugItem(m, 0u, 4u, uint4(asuint(v))); }
void debugAdd(inout DebugMessage m, uint v) { rux_debugItem(m, 1u, 1u, uint4(v, 0u, 0u, 0u)); }
void debugAdd(inout DebugMessage m, uint2 v) { rux_debugItem(m, 1u, 2u, uint4(v, 0u, 0u)); }
void debugAdd(inout DebugMessage m, uint3 v) { rux_debugItem(m, 1u, 3u, uint4(v, 0u)); }
void debugAdd(inout DebugMessage m, uint4 v) { rux_debugItem(m, 1u, 4u, uint4(v)); }
void debugAdd(inout DebugMessage m, float v) { rux_debugItem(m, 2u, 1u, uint4(asuint(v), 0u, 0u, 0u)); }
void debugAdd(inout DebugMessage m, float2 v) { rux_debugItem(m, 2u, 2u, uint4(asuint(v), 0u, 0u)); }
void debugAdd(inout DebugMessage m, float3 v) { rux_debugItem(m, 2u, 3u, uint4(asuint(v), 0u)); }
void debugAdd(inout DebugMessage m, float4 v) { rux_debugItem(m, 2u, 4u, uint4(asuint(v))); }
void debugAdd(inout DebugMessage m, bool v) { rux_debugItem(m, 6u, 1u, uint4(uint(v), 0u, 0u, 0u)); }
void debugAdd(inout DebugMessage m, bool2 v) { rux_debugItem(m, 6u, 2u, uint4(uint2(v), 0u, 0u)); }
void debugAdd(inout DebugMessage m, bool3 v) { rux_debugItem(m, 6u, 3u, uint4(uint3(v), 0u)); }
void debugAdd(inout DebugMessage m, bool4 v) { rux_debugItem(m, 6u, 4u, uint4(uint4(v))); }
void debugAddShort(inout DebugMessage m, int v) { rux_debugItem(m, 3u, 1u, uint4(asuint(v) & 0xFFFFu, 0u, 0u, 0u)); }
void debugAddShort(inout DebugMessage m, int2 v) { rux_debugItem(m, 3u, 2u, uint4(asuint(v) & 0xFFFFu, 0u, 0u)); }
void debugAddShort(inout DebugMessage m, int3 v) { rux_debugItem(m, 3u, 3u, uint4(asuint(v) & 0xFFFFu, 0u)); }
void debugAddShort(inout DebugMessage m, int4 v) { rux_debugItem(m, 3u, 4u, uint4(asuint(v) & 0xFFFFu)); }
void debugAddUShort(inout DebugMessage m, uint v) { rux_debugItem(m, 4u, 1u, uint4(v & 0xFFFFu, 0u, 0u, 0u)); }
void debugAddUShort(inout DebugMessage m, uint2 v) { rux_debugItem(m, 4u, 2u, uint4(v & 0xFFFFu, 0u, 0u)); }
void debugAddUShort(inout DebugMessage m, uint3 v) { rux_debugItem(m, 4u, 3u, uint4(v & 0xFFFFu, 0u)); }
void debugAddUShort(inout DebugMessage m, uint4 v) { rux_debugItem(m, 4u, 4u, uint4(v & 0xFFFFu)); }
void debugAddHalf(inout DebugMessage m, float v) { rux_debugItem(m, 5u, 1u, uint4(f32tof16(v), 0u, 0u, 0u)); }
void debugAddHalf(inout DebugMessage m, float2 v) { rux_debugItem(m, 5u, 2u, uint4(f32tof16(v), 0u, 0u)); }
void debugAddHalf(inout DebugMessage m, float3 v) { rux_debugItem(m, 5u, 3u, uint4(f32tof16(v), 0u)); }
void debugAddHalf(inout DebugMessage m, float4 v) { rux_debugItem(m, 5u, 4u, uint4(f32tof16(v))); }
void rux_debugPrint(RWByteAddressBuffer b, DebugMessage m)
{
    // Never trust the capacity word beyond the bound buffer. This compiler reports the
    // length of a raw buffer in 32-bit words, not bytes.
    uint length;
    b.GetDimensions(length);
    const uint capacity = min(b.Load(4), length);
    if (capacity <= 4u) return;
    const uint total = m.count + 1u;
    uint first;
    b.InterlockedAdd(0, total, first);
    // A record that does not fit keeps its header where there is room for it, so the
    // reader stops there instead of decoding words left from an earlier frame.
    if (first >= capacity - 4u) return;
    const uint at = 4u + first;
    b.Store(at * 4u, m.count | (m.severity << 16));
    if (total > capacity - at) return;
    for (uint i = 0u; i < m.count; ++i) b.Store((at + 1u + i) * 4u, m.words[i]);
}
bool rux_debugIsCoord(RWByteAddressBuffer b, int2 c)
{
    const int2 wanted = asint(b.Load2(8));
    return b.Load(4) != 0u && wanted.x >= 0 && wanted.y >= 0 && all(c == wanted);
}
#define USE_DEBUG_PRINT USE_DEBUG_BUFFER(rux_debugBuffer)
#define debugPrint(m) rux_debugPrint(rux_debugBuffer, m)
#define debugIsPixel(position) rux_debugIsCoord(rux_debugBuffer, int2((position).xy))
#define debugIsThread(id) rux_debugIsCoord(rux_debugBuffer, int2((id).xy))
uint rux_rawLoad(ByteAddressBuffer b, uint i) { return b.Load(i * 4); }
uint2 rux_rawLoad2(ByteAddressBuffer b, uint i) { return b.Load2(i * 4); }
uint3 rux_rawLoad3(ByteAddressBuffer b, uint i) { return b.Load3(i * 4); }
uint4 rux_rawLoad4(ByteAddressBuffer b, uint i) { return b.Load4(i * 4); }
uint rux_rawLoad(Buffer<uint> b, uint i) { return b.Load(i); }
uint2 rux_rawLoad2(Buffer<uint> b, uint i) { return uint2(b.Load(i), b.Load(i + 1)); }
uint3 rux_rawLoad3(Buffer<uint> b, uint i) { return uint3(b.Load(i), b.Load(i + 1), b.Load(i + 2)); }
uint4 rux_rawLoad4(Buffer<uint> b, uint i) { return uint4(b.Load(i), b.Load(i + 1), b.Load(i + 2), b.Load(i + 3)); }
#define rawLoad(buf, i) rux_rawLoad(buf, i)
#define rawLoad2(buf, i) rux_rawLoad2(buf, i)
#define rawLoad3(buf, i) rux_rawLoad3(buf, i)
#define rawLoad4(buf, i) rux_rawLoad4(buf, i)
#define rux_rawLoadT_uint(buf, i) rux_rawLoad(buf, i)
#define rux_rawLoadT_uint2(buf, i) rux_rawLoad2(buf, i)
#define rux_rawLoadT_uint3(buf, i) rux_rawLoad3(buf, i)
#define rux_rawLoadT_uint4(buf, i) rux_rawLoad4(buf, i)
#define rux_rawLoadT_int(buf, i) asint(rux_rawLoad(buf, i))
#define rux_rawLoadT_int2(buf, i) asint(rux_rawLoad2(buf, i))
#define rux_rawLoadT_int3(buf, i) asint(rux_rawLoad3(buf, i))
#define rux_rawLoadT_int4(buf, i) asint(rux_rawLoad4(buf, i))
#define rux_rawLoadT_float(buf, i) asfloat(rux_rawLoad(buf, i))
#define rux_rawLoadT_float2(buf, i) asfloat(rux_rawLoad2(buf, i))
#define rux_rawLoadT_float3(buf, i) asfloat(rux_rawLoad3(buf, i))
#define rux_rawLoadT_float4(buf, i) asfloat(rux_rawLoad4(buf, i))
#define rux_rawLoadT_uvec2 rux_rawLoadT_uint2
#define rux_rawLoadT_uvec3 rux_rawLoadT_uint3
#define rux_rawLoadT_uvec4 rux_rawLoadT_uint4
#define rux_rawLoadT_ivec2 rux_rawLoadT_int2
#define rux_rawLoadT_ivec3 rux_rawLoadT_int3
#define rux_rawLoadT_ivec4 rux_rawLoadT_int4
#define rux_rawLoadT_vec2 rux_rawLoadT_float2
#define rux_rawLoadT_vec3 rux_rawLoadT_float3
#define rux_rawLoadT_vec4 rux_rawLoadT_float4
#define rawLoadT(buf, i, T) rux_rawLoadT_##T(buf, i)
#define interlockedLoad(buf, i) (buf).Load((i) * 4)
#define interlockedLoad2(buf, i) (buf).Load2((i) * 4)
#define interlockedLoad3(buf, i) (buf).Load3((i) * 4)
#define interlockedLoad4(buf, i) (buf).Load4((i) * 4)
#define interlockedStore(buf, i, val) (buf).Store((i) * 4, val)
#define interlockedStore2(buf, i, val) (buf).Store2((i) * 4, val)
#define interlockedStore3(buf, i, val) (buf).Store3((i) * 4, val)
#define interlockedStore4(buf, i, val) (buf).Store4((i) * 4, val)
#define interlockedAdd(buf, i, val, prev) (buf).InterlockedAdd((i) * 4, val, prev)
#define interlockedMin(buf, i, val, prev) (buf).InterlockedMin((i) * 4, val, prev)
#define interlockedMax(buf, i, val, prev) (buf).InterlockedMax((i) * 4, val, prev)
#define interlockedAnd(buf, i, val, prev) (buf).InterlockedAnd((i) * 4, val, prev)
#define interlockedOr(buf, i, val, prev) (buf).InterlockedOr((i) * 4, val, prev)
#define interlockedXor(buf, i, val, prev) (buf).InterlockedXor((i) * 4, val, prev)
#define interlockedExchange(buf, i, val, prev) (buf).InterlockedExchange((i) * 4, val, prev)
#define interlockedCompareExchange(buf, i, c, val, prev) (buf).InterlockedCompareExchange((i) * 4, c, val, prev)
#define interlockedCompareStore(buf, i, c, val) do { uint rux_previous; (buf).InterlockedCompareExchange((i) * 4, c, val, rux_previous); } while (false)
#define imageLoad(t, c) t.Load(uint3(c, 0))
#define imageLoadOffset(t, c, offset) t.Load(uint3(c, 0), offset)
#define imageLoadLod(t, c, lod) t.Load(uint3(c, lod))
#define imageLoadLodOffset(t, c, lod, offset) t.Load(uint3(c, lod), offset)
#define imageLoadArray(t, c, layer) t.Load(uint4(c, layer, 0))
#define imageLoadArrayLod(t, c, layer, lod) t.Load(uint4(c, layer, lod))
#define imageLoadRW(t, c) t.Load(uint2(c))
#define imageLoadRWOffset(t, c, offset) t.Load(uint2(int2(c) + int2(offset)))
#define imageLoadRWArray(t, c, layer) t.Load(uint3(c, layer))
#define imageStore(t, c, v) (t[c] = (v))
#define imageStoreArray(t, c, layer, v) (t[uint3(c, layer)] = (v))
#define imageSize2D(t, w, h, mips) (t).GetDimensions(0, w, h, mips)
#define imageSize3D(t, w, h, d, mips) (t).GetDimensions(0, w, h, d, mips)
#define imageSize2DRW(t, w, h) (t).GetDimensions(w, h)
#define imageSize3DRW(t, w, h, d) (t).GetDimensions(w, h, d)
#define USE_ACCELERATION_STRUCTURE(name) RaytracingAccelerationStructure name : register(t0, space9)
#define USE_GLOBAL_TEXTURE1D(name, spc) Texture1D name[RUX_UNBOUNDED_ARRAY] : register(t0, space##spc)
#define USE_GLOBAL_TEXTURE2D(name, spc) Texture2D name[RUX_UNBOUNDED_ARRAY] : register(t0, space##spc)
#define USE_GLOBAL_TEXTURE2DARRAY(name, spc) Texture2DArray name[RUX_UNBOUNDED_ARRAY] : register(t0, space##spc)
#define USE_GLOBAL_TEXTURE3D(name, spc) Texture3D name[RUX_UNBOUNDED_ARRAY] : register(t0, space##spc)
#define USE_GLOBAL_TEXTURECUBE(name, spc) TextureCube name[RUX_UNBOUNDED_ARRAY] : register(t0, space##spc)
#define USE_GLOBAL_TYPEDBUFFER(type, name, spc) Buffer<type> name[RUX_UNBOUNDED_ARRAY] : register(t0, space##spc)
#define USE_GLOBAL_RAWBUFFER(name, spc) Buffer<uint> name[RUX_UNBOUNDED_ARRAY] : register(t0, space##spc)
#define USE_GLOBAL_ACCELERATION_STRUCTURE(name, spc) RaytracingAccelerationStructure name[RUX_UNBOUNDED_ARRAY] : register(t0, space##spc)
#define resourceByIndex(resources, i) resources[i]
#define resourceByUniformIndex(resources, i) resources[i]
)hlsl";

// Most of these macros take arguments, so they act only where the name is followed by a
// parenthesis: a variable called mix is left alone, but a shader function of that name would be
// rewritten. The col macros exist for reading columns, since indexing an HLSL matrix gives a row.
// In _m13 the first digit is the row and the second the column, both from 0, so col3 collects
// _m03, _m13, _m23 and _m33.
const char* const kFunctions = R"hlsl(#define inversesqrt(x) rsqrt(x)
#define dFdx(x) ddx(x)
#define dFdy(x) ddy(x)
#define fract(x) frac(x)
#define mix(x, y, t) lerp(x, y, t)
#define mod(x, y) fmod(x, y)
#define lessThan(x, y) ((x) < (y))
#define lessThanEqual(x, y) ((x) <= (y))
#define greaterThan(x, y) ((x) > (y))
#define greaterThanEqual(x, y) ((x) >= (y))
#define equal(x, y) ((x) == (y))
#define notEqual(x, y) ((x) != (y))
#define not(x) (!any(x))
#define matrixCompMult(x, y) ((x) * (y))
#define col0(mat) float4((mat)._m00, (mat)._m10, (mat)._m20, (mat)._m30)
#define col1(mat) float4((mat)._m01, (mat)._m11, (mat)._m21, (mat)._m31)
#define col2(mat) float4((mat)._m02, (mat)._m12, (mat)._m22, (mat)._m32)
#define col3(mat) float4((mat)._m03, (mat)._m13, (mat)._m23, (mat)._m33)
#define col0_xyz(mat) float3((mat)._m00, (mat)._m10, (mat)._m20)
#define col1_xyz(mat) float3((mat)._m01, (mat)._m11, (mat)._m21)
#define col2_xyz(mat) float3((mat)._m02, (mat)._m12, (mat)._m22)
#define col3_xyz(mat) float3((mat)._m03, (mat)._m13, (mat)._m23)
#define popcount(i) countbits(i)
#define reverse_bits(i) reversebits(i)
#define ctz(i) firstbitlow(i)
#define clz(i) firstbithigh(i)
)hlsl";

// The first three names take no arguments and already contain the call, so a shader writes
// waveIsFirstLane without parentheses; adding them would call the result. waveBroadcast and
// waveShuffle are the same operation here. The prefix forms leave out the current lane: for active
// lanes holding 3, 1 and 4, wavePrefixSum gives 0, 3 and 4.
const char* const kWave = R"hlsl(#define WAVE_LANECOUNT WaveGetLaneCount()
#define WAVE_LANEINDEX WaveGetLaneIndex()
#define waveIsFirstLane WaveIsFirstLane()
#define waveBroadcast(x, lane) WaveReadLaneAt(x, lane)
#define waveShuffle(x, lane) WaveReadLaneAt(x, lane)
#define waveBroadcastFirst(x) WaveReadLaneFirst(x)
#define waveAny(x) WaveActiveAnyTrue(x)
#define waveAll(x) WaveActiveAllTrue(x)
#define waveBallot(x) WaveActiveBallot(x)
#define waveAllEqual(x) WaveActiveAllEqual(x)
#define waveBitAnd(x) WaveActiveBitAnd(x)
#define waveBitOr(x) WaveActiveBitOr(x)
#define waveBitXor(x) WaveActiveBitXor(x)
#define waveCountBits(x) WaveActiveCountBits(x)
#define waveMax(x) WaveActiveMax(x)
#define waveMin(x) WaveActiveMin(x)
#define waveProduct(x) WaveActiveProduct(x)
#define waveSum(x) WaveActiveSum(x)
#define wavePrefixCountBits(x) WavePrefixCountBits(x)
#define wavePrefixProduct(x) WavePrefixProduct(x)
#define wavePrefixSum(x) WavePrefixSum(x)
)hlsl";

// Appends `count` copies of `line`, each with every '@' replaced by its slot number
// (0, 1, ...): the numbered INPUTn/OUTPUTn macro families differ only in that number.
void appendSlots(std::string& text, int count, std::string_view line)
{
    for (int slot = 0; slot < count; ++slot) {
        // Text rather than a single digit, because slots 10 to 15 need two characters. For slot
        // 12, kStructInput becomes #define INPUT12(type, name) type name : VARYING12; with its
        // line break. The line must bring that break itself, or the next copy would continue the
        // same directive.
        const std::string number = std::to_string(slot);
        for (char c : line) {
            if (c == '@')
                text += number;
            else
                text += c;
        }
    }
}

// Vertex attributes, interpolated varyings and patch constants come in sixteen slots.
constexpr int kSlotCount = 16;
// A pixel shader writes up to eight colour targets.
constexpr int kColorTargetCount = 8;

// The varying struct members the hull, domain and geometry stages declare.
const char* const kStructInput = "#define INPUT@(type, name) type name : VARYING@;\n";
// Same semantic as kStructInput: what a hull shader writes through OUTPUT2 is what the domain
// shader reads through INPUT2, whatever member name each of them chose.
const char* const kStructOutput = "#define OUTPUT@(type, name) type name : VARYING@;\n";

// Patch-constant declarations and the domain and partitioning names, shared by the
// hull stage that writes the constants and the domain stage that reads them.
std::string patchBlock()
{
    // The tessellation factors get fixed member names, so that EDGE_TESS and CENTER_TESS can reach
    // them without the shader naming them. The counts come from the shader and must suit the
    // domain: a triangle has three edge factors and one inside factor, a quad four and two.
    std::string text = R"hlsl(#define BEGIN_PATCH_CONSTANTS struct rux_patchconstants_t {
#define END_PATCH_CONSTANTS };
#define PATCH_EDGE_TESS(type, count) type _rux_edge[count] : SV_TessFactor;
#define PATCH_CENTER_TESS(type, count) type _rux_center[count] : SV_InsideTessFactor;
)hlsl";
    // An HLSL array takes one semantic index per element, so three floats in slot 2 occupy
    // PATCHCONST2 to PATCHCONST4 and the next free slot is 5.
    appendSlots(text, kSlotCount, "#define PATCH_CONSTANT@(type, name, count) type name[count] : PATCHCONST@;\n");
    // rux_pconstants is a parameter name in the HULL_PATCH and DOMAIN macros, so these accessors
    // work only in those two bodies, which write and read the constants. The domain and partition
    // names include their quotes because the HLSL attributes take string literals.
    text += R"hlsl(#define EDGE_TESS(index) rux_pconstants._rux_edge[index]
#define CENTER_TESS(index) rux_pconstants._rux_center[index]
#define CONSTANT(name, index) rux_pconstants.name[index]
#define DOMAIN_LINE "isoline"
#define DOMAIN_TRIANGLE "tri"
#define DOMAIN_QUAD "quad"
#define PARTITION_INTEGER "integer"
#define PARTITION_FRACTIONAL_EVEN "fractional_even"
#define PARTITION_FRACTIONAL_ODD "fractional_odd"
#define PARTITION_POW2 "pow2"
)hlsl";
    return text;
}

std::string vertexBlock()
{
    // The macros together spell out the parameter list of main. BEGIN_PARAMS INPUT0(vec3, p)
    // OUTPUT0(vec2, uv) END_PARAMS becomes void main( float3 p : ATTRIB0, out float2 uv :
    // VARYING0, out float4 OUT_POSITION : SV_Position), and the shader's braces follow.
    std::string text = "#define SHADER_VERTEX\n#define BEGIN_PARAMS void main(\n";
    appendSlots(text, kSlotCount, "#define INPUT@(type, name) type name : ATTRIB@,\n");
    text += "#define INPUT_VERTEXID(name) uint name : SV_VertexID,\n"
            "#define INPUT_INSTANCEID(name) uint name : SV_InstanceID,\n";
    appendSlots(text, kSlotCount, "#define OUTPUT@(type, name) out type name : VARYING@,\n");
    // Each earlier entry ends in a comma, so the list needs a last parameter without one; the
    // position fills that place and is therefore declared in every vertex shader.
    text += "#define END_PARAMS out float4 OUT_POSITION : SV_Position)\n";
    return text;
}

std::string hullBlock()
{
    // Hull inputs are struct members, not parameters as in the vertex block, because HLSL hands
    // them over as an InputPatch of a struct type. Hence the semicolons in the slot macros and the
    // index in IN(name, index).
    std::string text = "#define SHADER_HULL\n#define BEGIN_INPUTS struct rux_hinputs_t {\n#define END_INPUTS };\n";
    appendSlots(text, kSlotCount, kStructInput);
    text += "#define IN(name, index) rux_hinputs[index].name\n"
            "#define BEGIN_OUTPUTS(vertexCount) struct rux_houtputs_t {\n"
            "#define END_OUTPUTS };\n";
    appendSlots(text, kSlotCount, kStructOutput);
    text += "#define OUT(name) rux_houtputs.name\n";
    text += patchBlock();
    // Both macros declare a body function, define the wrapper that HLSL calls, and end with the
    // body's header, so that the shader's braces supply the body. The wrapper carries the
    // semantics and attributes and returns by value what the body fills through an out parameter.
    // The name in patchconstantfunc must match the wrapper made by HULL_PATCH. The backslashes are
    // kept by the raw string and continue the macro in HLSL. TOPOLOGY_TRIANGLE_CW expands to
    // triangle_ccw and its counterpart to triangle_cw, so the macro name is not the HLSL winding.
    text += R"hlsl(#define TOPOLOGY_POINT "point"
#define TOPOLOGY_LINE "line"
#define TOPOLOGY_TRIANGLE_CW "triangle_ccw"
#define TOPOLOGY_TRIANGLE_CCW "triangle_cw"
#define HULL_PATCH(inCount) \
    void rux_hs_constants_body(InputPatch<rux_hinputs_t, inCount> rux_hinputs, uint PATCHID, out rux_patchconstants_t rux_pconstants); \
    rux_patchconstants_t rux_hs_constants(InputPatch<rux_hinputs_t, inCount> rux_hinputs, uint rux_patchID : SV_PrimitiveID) \
    { rux_patchconstants_t rux_result; rux_hs_constants_body(rux_hinputs, rux_patchID, rux_result); return rux_result; } \
    void rux_hs_constants_body(InputPatch<rux_hinputs_t, inCount> rux_hinputs, uint PATCHID, out rux_patchconstants_t rux_pconstants)
#define HULL(inCount, outCount, dom, topology, partition, maxtess) \
    void rux_main(InputPatch<rux_hinputs_t, inCount> rux_hinputs, uint POINTID, out rux_houtputs_t rux_houtputs); \
    [partitioning(partition)] [patchconstantfunc("rux_hs_constants")] [domain(dom)] [outputtopology(topology)] [outputcontrolpoints(outCount)] \
    rux_houtputs_t main(InputPatch<rux_hinputs_t, inCount> rux_hinputs, uint pointID : SV_OutputControlPointID) \
    { rux_houtputs_t rux_result; rux_main(rux_hinputs, pointID, rux_result); return rux_result; } \
    void rux_main(InputPatch<rux_hinputs_t, inCount> rux_hinputs, uint POINTID, out rux_houtputs_t rux_houtputs)
)hlsl";
    return text;
}

std::string domainBlock()
{
    std::string text = "#define SHADER_DOMAIN\n#define BEGIN_INPUTS struct rux_dinputs_t {\n#define END_INPUTS };\n";
    appendSlots(text, kSlotCount, kStructInput);
    text += "#define IN(name, index) rux_dinputs[index].name\n";
    // The same text as in the hull block, which keeps the patch-constant struct and its semantics
    // alike on both sides.
    text += patchBlock();
    // The position member is added by END_OUTPUTS, so a shader that declares no outputs of its own
    // still gets a valid struct.
    text += "#define BEGIN_OUTPUTS struct rux_doutputs_t {\n"
            "#define END_OUTPUTS float4 _rux_pos : SV_Position; };\n";
    appendSlots(text, kSlotCount, kStructOutput);
    // DOMAIN(3, DOMAIN_TRIANGLE, vec3) gives [domain("tri")] void main with a float3 DOMAIN_COORD
    // and a patch of three control points. The parameter names rux_dinputs, rux_pconstants and
    // rux_doutputs are what IN, CONSTANT and OUT expand to, so they must change together.
    // DOMAIN_INPUT ignores its arguments and becomes an unused static variable, which lets the
    // shader end that line with a semicolon.
    text += R"hlsl(#define OUT(name) rux_doutputs.name
#define OUT_POSITION rux_doutputs._rux_pos
#define TOPOLOGY_CW 0
#define TOPOLOGY_CCW 1
#define DOMAIN_INPUT(primitive, winding, partition) static float _rux_domain_input_unused
#define DOMAIN(inCount, domainType, coordType) [domain(domainType)] void main(rux_patchconstants_t rux_pconstants, coordType DOMAIN_COORD : SV_DomainLocation, const OutputPatch<rux_dinputs_t, inCount> rux_dinputs, out rux_doutputs_t rux_doutputs)
)hlsl";
    return text;
}

std::string geometryBlock()
{
    // The input struct ends with the position that the stage before wrote as SV_Position;
    // IN_POSITION reads it per vertex.
    std::string text = "#define SHADER_GEOMETRY\n#define BEGIN_INPUTS struct rux_ginputs_t {\n"
                       "#define END_INPUTS float4 _rux_pos : SV_Position; };\n";
    appendSlots(text, kSlotCount, kStructInput);
    text += "#define IN(name, index) rux_ginputs[index].name\n"
            "#define IN_POSITION(index) rux_ginputs[index]._rux_pos\n"
            "#define BEGIN_OUTPUTS struct rux_goutputs_t {\n"
            "#define END_OUTPUTS float4 _rux_pos : SV_Position; uint _rux_primid : SV_PrimitiveID; };\n";
    appendSlots(text, kSlotCount, kStructOutput);
    // GEOMETRY(TRIANGLES_IN, TRIANGLES_OUT, 3) gives a main that takes rux_ginputs[3] and an inout
    // TriangleStream. The array sizes follow the primitive: 1, 2 or 3 vertices, and 4 or 6 with
    // adjacency. The output vertex is a static variable outside main, so OUT and EMIT_VERTEX also
    // work in helper functions placed after the macro. Append copies it, and members that are not
    // written again keep their value for the next vertex.
    text += R"hlsl(#define OUT(name) rux_goutputs.name
#define OUT_POSITION rux_goutputs._rux_pos
#define OUT_PRIMITIVE_ID rux_goutputs._rux_primid
#define POINTS_IN point rux_ginputs_t rux_ginputs[1]
#define LINES_IN line rux_ginputs_t rux_ginputs[2]
#define LINES_ADJ_IN lineadj rux_ginputs_t rux_ginputs[4]
#define TRIANGLES_IN triangle rux_ginputs_t rux_ginputs[3]
#define TRIANGLES_ADJ_IN triangleadj rux_ginputs_t rux_ginputs[6]
#define POINTS_OUT PointStream<rux_goutputs_t> rux_outstream
#define LINES_OUT LineStream<rux_goutputs_t> rux_outstream
#define TRIANGLES_OUT TriangleStream<rux_goutputs_t> rux_outstream
#define GEOMETRY(inDecl, outDecl, maxVerts) static rux_goutputs_t rux_goutputs; [maxvertexcount(maxVerts)] void main(inDecl, inout outDecl, uint PRIMITIVE_ID : SV_PrimitiveID, uint INSTANCE_ID : SV_GSInstanceID)
#define GEOMETRY_INSTANCED(inDecl, outDecl, maxVerts, instanceCount) static rux_goutputs_t rux_goutputs; [maxvertexcount(maxVerts)] [instance(instanceCount)] void main(inDecl, inout outDecl, uint PRIMITIVE_ID : SV_PrimitiveID, uint INSTANCE_ID : SV_GSInstanceID)
#define EMIT_VERTEX rux_outstream.Append(rux_goutputs)
#define END_PRIMITIVE rux_outstream.RestartStrip()
)hlsl";
    return text;
}

std::string pixelBlock()
{
    // The parameter list is built as in the vertex block, but the inputs use VARYING, the semantic
    // the vertex, domain and geometry outputs carry.
    std::string text = "#define SHADER_PIXEL\n#define BEGIN_PARAMS void main(\n";
    appendSlots(text, kSlotCount, "#define INPUT@(type, name) type name : VARYING@,\n");
    text += "#define INPUT_BARYCENTRICS(name) float3 name : SV_Barycentrics,\n";
    // The slot number appears three times in this line: OUTPUT_COLOR2(vec4) declares out float4
    // OUT_COLOR2 : SV_Target2.
    appendSlots(text, kColorTargetCount, "#define OUTPUT_COLOR@(type) out type OUT_COLOR@ : SV_Target@,\n");
    // END_PARAMS closes the list with system inputs that every pixel shader then has, used or not.
    // IN_COVERAGE carries RUX_SAMPLEMASK, which is no SV_ name, so HLSL itself attaches no meaning
    // to it and the exact spelling matters to whatever handles it.
    text += "#define OUTPUT_DEPTH(type) out type OUT_DEPTH : SV_Depth,\n"
            "#define END_PARAMS float4 IN_POSITION : SV_Position, uint IN_PRIMITIVEID : SV_PrimitiveID, bool IN_FRONTFACING : SV_IsFrontFace, in uint IN_COVERAGE : RUX_SAMPLEMASK)\n";
    return text;
}

// The GS macros work on a variable directly, where the interlocked macros of the resource block
// take a buffer and a word index. interlockedCompareStoreGS needs a place for the previous value
// that HLSL returns; the do and while (false) keep that variable local and let the macro stand as
// one statement, also after an if without braces. COMPUTE(8, 8, 1) gives a main with numthreads(8,
// 8, 1) and the four ID parameters under fixed names.
const char* const kCompute = R"hlsl(#define SHADER_COMPUTE
#define interlocked_int int
#define interlocked_uint uint
#define interlockedLoadGS(src) (src)
#define interlockedStoreGS(dst, val) ((dst) = (val))
#define interlockedAddGS(dst, val, prev) InterlockedAdd(dst, val, prev)
#define interlockedMinGS(dst, val, prev) InterlockedMin(dst, val, prev)
#define interlockedMaxGS(dst, val, prev) InterlockedMax(dst, val, prev)
#define interlockedAndGS(dst, val, prev) InterlockedAnd(dst, val, prev)
#define interlockedOrGS(dst, val, prev) InterlockedOr(dst, val, prev)
#define interlockedXorGS(dst, val, prev) InterlockedXor(dst, val, prev)
#define interlockedExchangeGS(dst, val, prev) InterlockedExchange(dst, val, prev)
#define interlockedCompareExchangeGS(dst, c, val, prev) InterlockedCompareExchange(dst, c, val, prev)
#define interlockedCompareStoreGS(dst, c, val) do { uint rux_previous; InterlockedCompareExchange(dst, c, val, rux_previous); } while (false)
#define allMemoryBarrier AllMemoryBarrier
#define allMemoryBarrierWithGroupSync AllMemoryBarrierWithGroupSync
#define deviceMemoryBarrier DeviceMemoryBarrier
#define deviceMemoryBarrierWithGroupSync DeviceMemoryBarrierWithGroupSync
#define groupMemoryBarrier GroupMemoryBarrier
#define groupMemoryBarrierWithGroupSync GroupMemoryBarrierWithGroupSync
#define COMPUTE(groupSizeX, groupSizeY, groupSizeZ) [numthreads(groupSizeX, groupSizeY, groupSizeZ)] void main(uint3 GROUP_THREAD_ID : SV_GroupThreadID, uint3 GROUP_ID : SV_GroupID, uint GROUP_INDEX : SV_GroupIndex, uint3 DISPATCH_THREAD_ID : SV_DispatchThreadID)
)hlsl";

std::string stageBlock(ShaderType stage)
{
    switch (stage) {
    case SHADER_VERTEX: return vertexBlock();
    case SHADER_HULL: return hullBlock();
    case SHADER_DOMAIN: return domainBlock();
    case SHADER_GEOMETRY: return geometryBlock();
    case SHADER_PIXEL: return pixelBlock();
    case SHADER_COMPUTE: return kCompute;
    // SHADER_NONE and unknown values end up here; the empty text is the signal buildShaderPreamble
    // tests for.
    default: return std::string();
    }
}

} // namespace

// The result depends only on the stage and the two options read here. An empty string means that
// the stage has no preamble.
std::string buildShaderPreamble(ShaderType stage, const ShaderPreambleOptions& options)
{
    const std::string block = stageBlock(stage);
    if (block.empty())
        return std::string();
    // Each block ends with a line break and has to keep it, because the next one may start with a
    // directive, which is recognised only at the start of a line.
    std::string text = kPlatform;
    // The two option defines say what is supported, not which stage is being built, so they appear
    // in the text of every stage.
    if (options.geometryShaders)
        text += "#define RUX_GEOMETRY_SHADER_SUPPORT\n";
    if (options.tessellationShaders)
        text += "#define RUX_TESSELLATION_SHADER_SUPPORT\n";
    text += kCommon;
    text += kTypes;
    // The debug functions in this block use a fixed layout: word 0 is the running total, word 1
    // the capacity, words 2 and 3 the wanted coordinate, and records begin at word 4. A float2
    // item is the header 2 | (2 << 16) = 0x20002 plus two value words, so a message holding just
    // that has count 3 and reserves 4 words. Space is reserved before the fit is checked, so the
    // total can exceed the capacity.
    text += kResources;
    // Follows the resource block, whose functions are real code: names such as mix or equal are
    // not yet macros while those bodies are read.
    text += kFunctions;
    // In other stages the wave names stay undefined, so using one there is a compile error.
    if (stage == SHADER_PIXEL || stage == SHADER_COMPUTE)
        text += kWave;
    text += block;
    return text;
}

} // namespace rux
