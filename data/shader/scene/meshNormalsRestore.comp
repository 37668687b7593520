// Puts a mesh's undeformed tangent frames back into its drawn attribute stream after a
// deformation that computed normals on the device: per vertex, the bind pose's tangent
// word and normal word (2 words each in bufferTangentsNormalsIN) over the first two
// words of the vertex's attribute record. The texture coordinates after them stay.
//
// Records are 3 words with MESHBUFFER_ATTRIBS_PACKED (16-bit coordinates), else 4.
// A mesh past the device's binding range runs in ranges: both streams are then bound
// from the range's first vertex, uNumVertices the range's count, so nothing here
// changes.
// Vertex v = (GROUP_ID.y * 65535 + GROUP_ID.x) * RESTORE_GROUP_SIZE + the thread;
// threads past uNumVertices return.

USE_LOADSTORE_BUFFER(uint, bAttribsOUT, 0);
USE_STRUCTUREDBUFFER(uint, bufferTangentsNormalsIN);

int uNumVertices;

#define RESTORE_GROUP_SIZE 64

#ifdef MESHBUFFER_ATTRIBS_PACKED
#define RESTORE_RECORD_WORDS 3u
#else
#define RESTORE_RECORD_WORDS 4u
#endif

COMPUTE(RESTORE_GROUP_SIZE, 1, 1)
{
    uint group = GROUP_ID.y * 65535u + GROUP_ID.x;
    uint vertex = group * (uint)RESTORE_GROUP_SIZE + GROUP_THREAD_ID.x;
    if (vertex >= (uint)uNumVertices)
        return;
    bAttribsOUT[vertex * RESTORE_RECORD_WORDS] = bufferTangentsNormalsIN[vertex * 2u];
    bAttribsOUT[vertex * RESTORE_RECORD_WORDS + 1u] = bufferTangentsNormalsIN[vertex * 2u + 1u];
}
