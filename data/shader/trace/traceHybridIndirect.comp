// The hybrid renderer's indirect light at each first hit: a path of uBounceCount
// bounces, the first off the first hit's diffuse lobe (cosine-sampled), each further one
// off the diffuse or, on a glossy surface, the GGX lobe of the surface met
// (hybridPathBounce), each hit lit by every light through its shadow ray (through both
// lobes) and giving what it emits, and rays that leave the scene seeing the sky. The surfaces
// of the first uMappedBounces bounces are the materials' own (textured, emitting): the
// bounce passes (traceHybridBounce.comp) traced and the materials shaded them, the last
// of them in bHybridBounceHits/bHybridBounceSurface, the ones before in bBounceKept;
// their lights' shadow rays went in a step of their own after each bounce's shading
// ("Indirect Light Ray", traceHybridIndirectLight.h), which left the light in their
// emission (uBounceLightsTraced).
// Those whose light scatters beneath them take in the light around the point met, by
// probes as the first hits' (hybridSubsurface.h). Bounces beyond (when the kept slices
// would not fit one binding) and reflections see the sub-mesh's albedo, its reflection
// lobe where its material gives one by plain values, and its untextured emission
// (bSurfaceEmission; hybridPlainSurface). A bounce ray
// that meets glass goes on reflected or bent by it (hybridPathRay; the bounce passes'
// rays likewise, their weight what the glass let through). Each first hit
// then submits what it sends back (its albedo times its direct and indirect light, and
// its emission) to the
// radiance cache; a path that ends on a surface adds what the cache holds for that
// surface's cell beyond the light already counted there, weighted by uCacheWeight (0
// while the cache is stale or off). With uReflectedPass the pass is the reflected step
// instead: each glossy first hit's reflection ray was traced (traceHybridBounce.comp,
// into the bounce records) and what it met shaded by the materials; that surface lit by
// the lights and its emission, with uReflectedBounces bounces on from it as a path's
// (then the cache's light beyond), or the sky, weighted by the lobe is the reflected light, and the first hit's submission to the cache is made
// again with it. A pixel off the frame's checkerboard traces no diffuse path and no
// reflection ray and submits nothing to the cache (its indirect and reflected light are
// missing); the resolve (checkerboardResolve.comp) fills them in. The diffuse paths and
// the reflected steps run one a thread over their queue (uPathQueueMode). Where the
// materials shaded every bounce, the diffuse path is walked a bounce at a time, each
// step right after its bounce was lit (uWalkStep).
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"
#include "data/shader/scene/raytracing/spatialhash/spatialhashLookup.h"
#include "data/shader/scene/raytracing/hybrid/hybridSubsurface.h"
#define HYBRID_PATH_QUEUE
#define HYBRID_MISS_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"
#include "data/shader/trace/traceHybridLights.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
USE_LOADSTORE_BUFFER(float4, bHashSubmission, 6);
// The diffuse path's first bounce as a sample for the bounce light's resampling
// (restirGI.comp): its point (w 1) or the sky's direction (w 2), or nothing (w 0); then
// the radiance the path brought back from it and the point's geometric normal (packed).
USE_LOADSTORE_BUFFER(float4, bHybridGISample, 7);
// The reflection ray's sample for the reflections' resampling (restirGI.comp's specular
// pass), as bHybridGISample's records: what it met (point w 1, the sky's direction w 2,
// nothing w 0), then the radiance arriving from it (before the lobe's weight) and the
// point's geometric normal (packed).
USE_LOADSTORE_BUFFER(float4, bHybridSpecularSample, 8);
USE_BUFFER(float4, bSurfaceEmission);
// The first bounce's hits and surfaces as the materials' traced programs shaded them
// (traceHybridBounce.comp), laid out as bPathHits and bPathSurface.
USE_BUFFER(float4, bHybridBounceHits);
USE_BUFFER(uint4, bHybridBounceSurface);
// The mapped bounces before the last, as traceHybridBounce.comp keeps them.
USE_BUFFER(float4, bBounceKept);
// The reflection rays' lobe weights (w: a surface was met) and directions.
USE_BUFFER(float4, bHybridBounceStates);
USE_BUFFER(float4, bHybridBounceAttribs);
int uReflectedPass;
// The diffuse paths (or the reflected steps): 0 each pixel walks its own; 1 a pass over
// every pixel queues the hits that walk one and writes the others' records (misses,
// pixels off the checkerboard, no bounces, no reflection met); 2 the queued walks, one a
// thread (hybridRayQueue.h).
int uPathQueueMode;
int uBounceCount;
int uMappedBounces;
// The reflected step's bounces beyond the surface its ray met: the frame's bounces are
// one loop for every kind of ray, so what a reflection meets is lit by the light off
// what lies around it as a diffuse path's hit is (a ceiling that only a mirror floor
// shows has no light of its own in the cache).
int uReflectedBounces;
float uCacheWeight;
// 1: the lights' step ("Indirect Light Ray", traceHybridIndirectLight.h) lit every
// mapped bounce's surface into its record's emission, the surfaces whose light scatters
// beneath them with uBounceSubsurfaceTraced ("SSS Ray", traceHybridSSS.comp); 0: this
// pass lights them itself.
int uBounceLightsTraced;
int uBounceSubsurfaceTraced;
// -1: the diffuse path is walked whole. b >= 0: the walk's step at bounce b, run after
// that bounce was traced, shaded and lit (every bounce mapped): the path's throughput
// and sum so far come from its state (bPathStates[2p]: throughput, w 1 while it goes on,
// [2p + 1]: the sum, w the last surface's light, RGB9E5) and go back to it; a ray that
// left the scene is queued for the miss pass (uPathQueueMode 3, over the miss queue),
// which adds the sky it sees; the path's end (the cache's term beyond it, the GI sample,
// the submission) is written at its last bounce or where it ends.
int uWalkStep;

float3 hybridEmissionOf(uint geometry)
{
    return geometry < uint(uSurfaceCount) ? bSurfaceEmission[2u * geometry].rgb : float3(0.0, 0.0, 0.0);
}

// A surface no material program shaded, by its plain record: its albedo, and where the
// material reflects by values of its own (bSurfaceEmission[2g + 1]: x 1, metalness,
// roughness), the specular colour metals take from it (dielectrics 0.04) and the diffuse
// they leave.
void hybridPlainSurface(uint geometry, out float3 albedo, out float3 f0, out float roughness)
{
    bool known = geometry < uint(uSurfaceCount);
    albedo = known ? bSurfaces[2u * geometry].rgb : float3(0.8, 0.8, 0.8);
    f0 = float3(0.0, 0.0, 0.0);
    roughness = 1.0;
    float4 lobe = known ? bSurfaceEmission[2u * geometry + 1u] : float4(0.0, 0.0, 0.0, 0.0);
    if (lobe.x > 0.5) {
        f0 = lerp(float3(0.04, 0.04, 0.04), albedo, lobe.y);
        albedo *= 1.0 - lobe.y;
        roughness = lobe.z;
    }
}

// What the first hit sends back (its direct, indirect and reflected light and its
// emission), as the cache takes it; NaN for a pixel that submits nothing.
float4 hybridSubmission(uint p, float3 position, float3 radiance, float3 reflected, bool skipped)
{
    TracePathSurface surface = tracePathLoadSurface(p);
    // The lighting views keep the lobe they leave out in w: the cache takes it too.
    float4 first = bHybridLighting[4u * p];
    float3 direct = uLightCountTotal > 0 ? first.rgb + spatialHashUnpackRGB9E5(asuint(first.w)) : float3(0.0, 0.0, 0.0);
    float3 sent = direct + surface.diffuse * radiance + reflected + surface.emission;
    return skipped ? float4(asfloat(0x7FC00000u), 0.0, 0.0, 0.0)
                   : float4(position, asfloat(spatialHashPackRGB9E5(sent)));
}

// The path's end: the cache's light beyond its last surface (unless it ended there),
// then what the first hit receives, its sample for the resampling and its submission.
void hybridPathEnd(uint p, float3 radiance, bool ended, float3 position, float3 lastLit,
                   float3 lastThroughput, bool skipped)
{
    float3 cached;
    if (!ended && uCacheWeight > 0.0 && spatialHashCached(position, cached))
        radiance += uCacheWeight * lastThroughput * max(cached - lastLit, float3(0.0, 0.0, 0.0));
    radiance = tracePathSanitize(radiance);
    bHybridLighting[4u * p + 1u] = float4(radiance, 0.0);
    bHybridGISample[2u * p + 1u] = float4(radiance, bHybridGISample[2u * p + 1u].w);
    // The reflected light comes in the reflected step, which submits to the cache again.
    bHybridLighting[4u * p + 2u] = float4(0.0, 0.0, 0.0, 0.0);
    bHashSubmission[p] = hybridSubmission(p, bPathHits[2u * p].xyz, radiance, float3(0.0, 0.0, 0.0), skipped);
    bPathStates[2u * p] = float4(0.0, 0.0, 0.0, 0.0);
}

// One loop walks the diffuse path and the reflected step alike (the reflected step is
// a path whose first surface is the one the materials shaded, the lobe's weight put on
// what it brings back): each call of the scene walk and of the lights' loop is inlined and
// compiled on its own, and these are most of the program.
COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    bool reflectedPass = uReflectedPass != 0;
    int step = reflectedPass ? -1 : uWalkStep;
    if (uPathQueueMode >= 2) {
        uint queued;
        // Not a conditional expression: it runs both, the last one's pixel kept.
        bool inQueue;
        if (uPathQueueMode == 3)
            inQueue = hybridQueuedMiss(GROUP_ID, GROUP_INDEX, queued);
        else
            inQueue = hybridQueuedPath(GROUP_ID, GROUP_INDEX, queued);
        if (!inQueue)
            return;
        pixel = uint2(queued % uint(max(uTraceSize.x, 1)), queued / uint(max(uTraceSize.x, 1)));
    }
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float nan = asfloat(0x7FC00000u);
    float4 hit = bPathHits[2u * p];
    float4 keep = bHybridLighting[4u * p + 3u];
    // The walk's steps after the first: the paths that go on (or, for the miss pass, the
    // rays that left the scene at this bounce) come from their state.
    float4 carried = bPathStates[2u * p], sum = bPathStates[2u * p + 1u];
    if (uPathQueueMode == 3) {
        // What the bounce's ray saw of the sky, along its last direction (bent through
        // glass), weighted by what the way let through.
        float3 sky = carried.rgb * bHybridBounceStates[2u * p].rgb * tracePathMiss(bHybridBounceAttribs[2u * p + 1u].xyz);
        if (step == 0)
            bHybridLighting[4u * p + 3u] = float4(keep.x, tracePathSanitize(sky));
        hybridPathEnd(p, sum.rgb + sky, true, hit.xyz, float3(0.0, 0.0, 0.0), carried.rgb,
                      hybridGISkipped(pixel));
        return;
    }
    if (step > 0) {
        if (carried.w < 0.5)
            return;
        if (uPathQueueMode == 1) {
            hybridQueuePath(p);
            return;
        }
    }
    if (step == 0)
        bPathStates[2u * p] = float4(0.0, 0.0, 0.0, 0.0);
    if (asuint(hit.w) == HYBRID_NO_HIT) {
        if (reflectedPass)
            return;
        bHybridLighting[4u * p + 1u] = float4(0.0, 0.0, 0.0, 0.0);
        bHybridLighting[4u * p + 2u] = float4(0.0, 0.0, 0.0, 0.0);
        bHybridLighting[4u * p + 3u] = float4(keep.x, 0.0, 0.0, 0.0);
        bHashSubmission[p] = float4(nan, 0.0, 0.0, 0.0);
        return;
    }
    float3 n, g;
    tracePathHitFrame(p, n, g);
    float3 position = hit.xyz;
    float3 throughput = step > 0 ? carried.rgb : float3(1.0, 1.0, 1.0);
    float3 radiance = step > 0 ? sum.rgb : float3(0.0, 0.0, 0.0);
    float3 straight = float3(0.0, 0.0, 0.0);
    // The diffuse path follows the GI's pattern, the reflected step the checkerboard; the
    // reflected step's submission to the cache holds the pixel's indirect light too, which
    // a pixel off the GI's pattern does not have yet.
    bool skipped = reflectedPass ? hybridCheckerSkipped(pixel) : hybridGISkipped(pixel);
    bool unsubmitted = skipped || hybridGISkipped(pixel);
    int bounces = skipped ? 0 : uBounceCount;
    int mapped = step >= 0 ? step + 1 : uMappedBounces;
    // The reflected step walks with a throughput of one: the lobe's weight comes after,
    // so the radiance arriving along the ray is its sample for the resampling.
    float3 lobe = float3(1.0, 1.0, 1.0);
    if (reflectedPass) {
        // The reflection ray's lobe weight (w: a surface was met) and direction.
        float4 weight = bHybridBounceStates[2u * p];
        lobe = weight.rgb;
        bounces = !skipped && max(weight.r, max(weight.g, weight.b)) > 0.0 ? 1 + max(uReflectedBounces, 0) : 0;
        mapped = 1;
    }
    if (uPathQueueMode == 1 && bounces > 0) {
        hybridQueuePath(p);
        return;
    }
    bool ended = bounces == 0;
    float4 giSample = float4(0.0, 0.0, 0.0, 0.0);
    uint giNormal = 0u;
    float3 lastLit = float3(0.0, 0.0, 0.0), lastThroughput = throughput;
    // The surface the path stands on beyond the first hit: its diffuse albedo, specular
    // colour (0 where unknown or where its light scatters beneath it), roughness, the
    // direction it was reached along, and, where a bounce pass went on from it, that way
    // (its direction and the throughput's factor: the same choice, so not drawn again).
    float3 standing = float3(0.0, 0.0, 0.0), standingF0 = float3(0.0, 0.0, 0.0);
    float standingRoughness = 1.0;
    float3 arrival = float3(0.0, 0.0, 1.0);
    bool keptWay = false;
    uint2 way = uint2(0u, 0u);
    int from = 0;
    if (step > 0) {
        // The surface the path stands on, kept when the bounce's ray left it, and the
        // way it took on from there.
        uint k = 4u * (uint(step - 1) * uint(uTraceSize.x) * uint(uTraceSize.y) + p);
        float4 frame = bBounceKept[k + 1u];
        position = bBounceKept[k].xyz;
        n = normalize(frame.xyz + float3(0.0, 0.0, 1e-12));
        g = asuint(frame.w) == 0u ? n : tracePathUnpackOct(asuint(frame.w));
        if (dot(n, g) < 0.0)
            n = -n;
        way = asuint(bBounceKept[k + 3u]).zw;
        keptWay = true;
        lastLit = spatialHashUnpackRGB9E5(asuint(sum.w));
        from = step;
    }
    if (step >= 0)
        bounces = min(bounces, step + 1);
    bool missed = false;
    for (int b = from; b < bounces; ++b) {
        float3 direction;
        float3 factor = float3(1.0, 1.0, 1.0);
        // The reflected step's further bounces draw numbers of their own.
        uint drawn = uint(b) + (reflectedPass ? 8u : 0u);
        if (reflectedPass && b == 0)
            direction = bHybridBounceAttribs[2u * p + 1u].xyz;
        else if (b == 0)
            direction = hybridCosineDirection(n, tracePathRandom(p, 0x400u), tracePathRandom(p, 0x401u));
        else if (keptWay) {
            direction = tracePathUnpackOct(way.x);
            factor = spatialHashUnpackRGB9E5(way.y);
        } else {
            direction = hybridPathBounce(p, drawn, n, g, -arrival, standing, standingF0, standingRoughness, factor);
        }
        // A kept way was judged by the bounce pass (its packed direction may round across
        // the horizon).
        if ((!reflectedPass || b > 0) &&
            ((!keptWay && dot(direction, g) <= 0.0) || max(factor.r, max(factor.g, factor.b)) <= 0.0)) {
            ended = true;
            break;
        }
        throughput *= factor;
        float3 next, normal, shading, albedo, emitted;
        // What the way to the surface met (or out of the scene) lets through: the ray goes
        // on straight through surfaces that let light through.
        float3 passed = float3(1.0, 1.0, 1.0);
        bool found;
        // What light does beneath the surface: a material's surface that scatters it
        // takes in the light around where it was met (the scatter radius words).
        bool scatterKind = false;
        uint geometryMet = HYBRID_NO_HIT;
        uint2 scatterRadius = uint2(0u, 0u);
        float3 f0 = float3(0.0, 0.0, 0.0);
        float roughness = 1.0;
        keptWay = false;
        if (b < mapped) {
            // Traced and shaded already: the material's surface and shading normal.
            float4 head, frame;
            uint4 words;
            if (b == mapped - 1) {
                head = bHybridBounceHits[2u * p];
                frame = bHybridBounceHits[2u * p + 1u];
                uint4 transport = bHybridBounceSurface[2u * p + 1u];
                uint4 surface = bHybridBounceSurface[2u * p];
                words = uint4(surface.xy, transport.xy);
                scatterRadius = transport.zw;
                f0 = float3(tracePathHalves(surface.z), tracePathHalves(surface.w).x);
                // The reflected step puts it on the lobe's weight. A ray that left the
                // scene did so along its last direction (bent through glass).
                if (!reflectedPass)
                    passed = bHybridBounceStates[2u * p].rgb;
                if (asuint(head.w) == HYBRID_NO_HIT)
                    direction = bHybridBounceAttribs[2u * p + 1u].xyz;
            } else {
                uint k = 4u * (uint(b) * uint(uTraceSize.x) * uint(uTraceSize.y) + p);
                head = bBounceKept[k];
                frame = bBounceKept[k + 1u];
                words = asuint(bBounceKept[k + 2u]);
                uint4 beyond = asuint(bBounceKept[k + 3u]);
                scatterRadius = beyond.xy;
                f0 = float3(tracePathHalves(beyond.x), tracePathHalves(beyond.y).x);
                way = beyond.zw;
                keptWay = true;
            }
            found = asuint(head.w) != HYBRID_NO_HIT;
            next = head.xyz;
            shading = normalize(frame.xyz + float3(0.0, 0.0, 1e-12));
            normal = asuint(frame.w) == 0u ? shading : tracePathUnpackOct(asuint(frame.w));
            albedo = float3(tracePathHalves(words.x), tracePathHalves(words.y).x);
            emitted = float3(tracePathHalves(words.z), tracePathHalves(words.w).x);
            scatterKind = found && tracePathHalves(words.w).y == 1.0;
            if (scatterKind)
                f0 = float3(0.0, 0.0, 0.0);
            roughness = tracePathHalves(words.y).y;
            geometryMet = asuint(head.w);
            // A kept bounce has it in its albedo and emission already, or, where its ray
            // left the scene, in place of the albedo (traceHybridBounce.comp).
            if (b != mapped - 1 && !found)
                passed = albedo;
        } else {
            uint geometry, instance, primitive;
            float2 uv;
            found = hybridPathRay(p, 0x5C0u + 16u * drawn, hybridOffset(position, g), direction, next, normal,
                                  geometry, instance, primitive, uv, passed);
            bool known = found && geometry < uint(uSurfaceCount);
            if (found)
                hybridPlainSurface(geometry, albedo, f0, roughness);
            else
                albedo = float3(0.8, 0.8, 0.8);
            emitted = found ? hybridEmissionOf(geometry) : float3(0.0, 0.0, 0.0);
            uint words = known ? uint(bSurfaces[2u * geometry].w) : 0u;
            float4 texOffset = known ? bSurfaces[2u * geometry + 1u] : float4(0.0, 0.0, 0.0, 0.0);
            TracePathVertex a = tracePathVertex(instance, primitive, uv, words, texOffset);
            shading = dot(a.normal, a.normal) > 1e-12 ? normalize(a.normal) : normal;
        }
        if (b == 0) {
            giSample = found ? float4(next, 1.0) : float4(direction, 2.0);
            giNormal = found ? tracePathPackOct(normal) : 0u;
            if (step == 0) {
                bHybridGISample[2u * p] = giSample;
                bHybridGISample[2u * p + 1u] = float4(0.0, 0.0, 0.0, asfloat(giNormal));
            }
        }
        if (!found && step >= 0) {
            // The miss pass sees the sky along the ray (its record holds the way).
            missed = true;
            break;
        }
        if (!found) {
            float3 sky = throughput * passed * tracePathMiss(direction);
            radiance += sky;
            if (b == 0)
                straight += sky;
            ended = true;
            break;
        }
        if (dot(shading, normal) < 0.0)
            shading = -shading;
        // A mapped bounce lit by the steps has its light in its emission already.
        bool litAlready = b < mapped && (scatterKind ? uBounceSubsurfaceTraced : uBounceLightsTraced) != 0;
        HybridSSSHit beneath;
        bool scatters = scatterKind && !litAlready &&
                        hybridSSSHitOf(next, shading, normal, geometryMet, scatterRadius, beneath);
        // Not a conditional expression, which would run both.
        float3 arriving = float3(0.0, 0.0, 0.0), reflectedLit = float3(0.0, 0.0, 0.0);
        if (scatters)
            arriving = hybridSSSBounceLight(beneath, p, 0x800u + 8u * uint(b));
        else if (!litAlready)
            arriving = hybridLightsAt(next, shading, normal, -direction, f0, roughness, reflectedLit);
        // The cache holds what surfaces send, emission included: the path's end compares
        // it with all this hit sends.
        float3 lit = albedo * arriving + reflectedLit + emitted;
        radiance += throughput * passed * lit;
        if (b == 0)
            straight += passed * lit;
        lastLit = lit;
        lastThroughput = throughput * passed;
        // The way on from here weighs by the lobe it takes (above): a kept bounce's
        // factor holds what the way here let through, as the next step's does.
        if (step < 0)
            throughput *= passed;
        standing = albedo;
        standingF0 = f0;
        standingRoughness = roughness;
        arrival = direction;
        position = next;
        n = shading;
        g = normal;
    }
    if (step >= 0 && !ended) {
        if (step == 0)
            bHybridLighting[4u * p + 3u] = float4(keep.x, tracePathSanitize(straight));
        if (missed) {
            bPathStates[2u * p] = float4(throughput, 0.0);
            bPathStates[2u * p + 1u] = float4(radiance, 0.0);
            hybridQueueMiss(p);
            return;
        }
        if (step + 1 < uBounceCount) {
            bPathStates[2u * p] = float4(throughput, 1.0);
            bPathStates[2u * p + 1u] = float4(radiance, asfloat(spatialHashPackRGB9E5(lastLit)));
            return;
        }
    }
    if (step > 0) {
        hybridPathEnd(p, radiance, ended, position, lastLit, lastThroughput, skipped);
        return;
    }
    float3 cached;
    if (!ended && uCacheWeight > 0.0 && spatialHashCached(position, cached))
        radiance += uCacheWeight * lastThroughput * max(cached - lastLit, float3(0.0, 0.0, 0.0));
    radiance = tracePathSanitize(radiance);
    if (reflectedPass) {
        bHybridSpecularSample[2u * p] = bounces > 0 ? giSample : float4(0.0, 0.0, 0.0, 0.0);
        bHybridSpecularSample[2u * p + 1u] = float4(radiance, asfloat(giNormal));
        // The first hit's submission to the cache again, with the reflected light.
        float3 reflected = lobe * radiance;
        bHybridLighting[4u * p + 2u] = float4(reflected, 0.0);
        bHashSubmission[p] = hybridSubmission(p, hit.xyz, bHybridLighting[4u * p + 1u].rgb, reflected, unsubmitted);
        return;
    }
    bHybridLighting[4u * p + 1u] = float4(radiance, 0.0);
    bHybridLighting[4u * p + 3u] = float4(keep.x, tracePathSanitize(straight));
    bHybridGISample[2u * p] = giSample;
    bHybridGISample[2u * p + 1u] = float4(radiance, asfloat(giNormal));
    // The reflected light comes in the reflected step, which submits to the cache again.
    bHybridLighting[4u * p + 2u] = float4(0.0, 0.0, 0.0, 0.0);
    bHashSubmission[p] = hybridSubmission(p, hit.xyz, radiance, float3(0.0, 0.0, 0.0), skipped);
}
