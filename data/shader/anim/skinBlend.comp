// Linear blend skinning, one vertex a thread: the skinning benchmark's device peer of
// the CPU blend (same sums, same renormalised frame vectors, same fallbacks), so the two
// can be timed on the same rig. bRest: 12 floats a vertex (position, normal, tangent,
// bitangent); bLinks: 8 words a vertex (four cluster indices, then their four weights);
// bClusters: 16 floats a cluster, translation at 12..14 (the CPU matrices' order).
// Attachment 0 receives 12 floats a vertex in bRest's order.

USE_INTERLOCKED_BUFFER(uSkinned, 0);
USE_RAWBUFFER(bRest);
USE_RAWBUFFER(bLinks);
USE_RAWBUFFER(bClusters);
int uVertexCount;
int uClusterCount;
float uScale;

void skinAddCluster(uint cluster, float weight, inout float4 c0, inout float4 c1, inout float4 c2, inout float4 c3,
                    inout float total)
{
    // A link past the clusters, or a zero weight, adds nothing (the CPU blend skips it).
    if (cluster >= (uint)uClusterCount || weight == 0.0)
        return;
    uint base = cluster * 16u;
    c0 += weight * asfloat(rawLoad4(bClusters, base));
    c1 += weight * asfloat(rawLoad4(bClusters, base + 4u));
    c2 += weight * asfloat(rawLoad4(bClusters, base + 8u));
    c3 += weight * asfloat(rawLoad4(bClusters, base + 12u));
    total += weight;
}

// Without translation, renormalised; a vector that vanishes keeps its input.
float3 skinVector(float4 c0, float4 c1, float4 c2, float3 v)
{
    float3 t = c0.xyz * v.x + c1.xyz * v.y + c2.xyz * v.z;
    float length = sqrt(dot(t, t));
    return length > 0.0 ? t / length : v;
}

COMPUTE(64, 1, 1)
{
    uint v = DISPATCH_THREAD_ID.x;
    if (v >= (uint)uVertexCount)
        return;
    float4 a = asfloat(rawLoad4(bRest, v * 12u));
    float4 b = asfloat(rawLoad4(bRest, v * 12u + 4u));
    float4 c = asfloat(rawLoad4(bRest, v * 12u + 8u));
    float3 p = a.xyz;
    float3 n = float3(a.w, b.x, b.y);
    float3 t = float3(b.z, b.w, c.x);
    float3 s = c.yzw;
    uint4 clusters = rawLoad4(bLinks, v * 8u);
    float4 weights = asfloat(rawLoad4(bLinks, v * 8u + 4u));
    float4 c0 = float4(0.0, 0.0, 0.0, 0.0);
    float4 c1 = c0;
    float4 c2 = c0;
    float4 c3 = c0;
    float total = 0.0;
    skinAddCluster(clusters.x, weights.x, c0, c1, c2, c3, total);
    skinAddCluster(clusters.y, weights.y, c0, c1, c2, c3, total);
    skinAddCluster(clusters.z, weights.z, c0, c1, c2, c3, total);
    skinAddCluster(clusters.w, weights.w, c0, c1, c2, c3, total);
    if (total > 0.0) {
        p = (c0.xyz * p.x + c1.xyz * p.y + c2.xyz * p.z + c3.xyz) * (uScale / total);
        n = skinVector(c0, c1, c2, n);
        t = skinVector(c0, c1, c2, t);
        s = skinVector(c0, c1, c2, s);
    } else {
        // Nothing moves it: it stays where it was bound, as do its vectors.
        p *= uScale;
    }
    interlockedStore4(uSkinned, v * 12u, asuint(float4(p, n.x)));
    interlockedStore4(uSkinned, v * 12u + 4u, asuint(float4(n.yz, t.xy)));
    interlockedStore4(uSkinned, v * 12u + 8u, asuint(float4(t.z, s)));
}
