// The FBX reader on a 2 M-triangle grid (1 M quads), as binary 7400 with compressed arrays
// and as ASCII 7.5, against two floors: inflating the same compressed arrays with zlib and
// parsing the same numbers from text. Counters: corners per second through the whole
// read (tokenize, graph, corner de-duplication) and the peak resident size after it.

#include "core/GZIP.h"
#include "core/MemoryStream.h"
#include "io/fbx/FBXReader.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Times FBXReader on one generated grid mesh, serialised in memory both as binary and as ASCII
// FBX, next to two loops that only inflate or only parse numbers. The grid and both files are
// function-local statics, built on first use and shared by the benchmarks. The benchmarks fetch
// them before their timed loops, so generation and compression are not measured. Both writers take
// their numbers from the same arrays, which keeps the two formats comparable.
constexpr int kFbxGrid = 1000;  // 1000 x 1000 quads = 2 M triangles

// Flat arrays as FBX stores them: three doubles per point, four indices per quad, two doubles per
// corner for the UVs. That makes 1001 x 1001 points, 4,000,000 corners and 8,000,000 UV values.
struct GridArrays {
    std::vector<double> points;
    std::vector<int32_t> corners;
    std::vector<double> uvs;  // one per corner
};

const GridArrays& fbxGrid() {
    static const GridArrays g = [] {
        GridArrays a;
        for (int y = 0; y <= kFbxGrid; ++y)
            for (int x = 0; x <= kFbxGrid; ++x)
                a.points.insert(a.points.end(), {double(x), double(y), double((x * 7 + y * 3) % 5) * 0.1});
        for (int y = 0; y < kFbxGrid; ++y)
            for (int x = 0; x < kFbxGrid; ++x) {
                // A row holds kFbxGrid + 1 points, one more than its quads, hence the stride of
                // 1001.
                int32_t i = y * (kFbxGrid + 1) + x;
                // FBX marks the last corner of a polygon by storing -index - 1. The first quad is
                // 0, 1, 1002, -1002, where -1002 stands for point 1001.
                a.corners.insert(a.corners.end(), {i, i + 1, i + kFbxGrid + 2, -(i + kFbxGrid + 1) - 1});
                // Walks the corners in the order of the indices above: (0,0), (1,0), (1,1), (0,1).
                // Quads that meet at a point compute the same UV there, so the reader's
                // de-duplication has equal corners to merge.
                for (int k = 0; k < 4; ++k)
                    a.uvs.insert(a.uvs.end(), {double(x + (k == 1 || k == 2)) / kFbxGrid, double(y + (k >= 2)) / kFbxGrid});
            }
        return a;
    }();
    return g;
}

// ---- a minimal binary writer ----

void put(std::string& out, const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
// Appends the raw bytes of v, so the argument's type sets the field width: callers cast to the
// exact size, as in int64_t(2) for an 'L' property. The format is little-endian, and so must the
// host be.
template <typename T> void put(std::string& out, T v) { put(out, &v, sizeof v); }

// The length prefix replaces a terminator, so the string may contain zero bytes, as the object
// names do.
void propString(std::string& out, const std::string& s) {
    out.push_back('S');
    put(out, uint32_t(s.size()));
    out += s;
}

// Array property: type code, element count, encoding (1 for zlib), packed byte count, then the
// data. The count is in elements, not bytes, and T must match the type code: double for 'd',
// int32_t for 'i'.
template <typename T>
void propArray(std::string& out, char type, const std::vector<T>& values) {
    // In and out for compress2: the room available on entry, the bytes really written on return.
    // The resize below cuts off the rest.
    uLongf size = compressBound(values.size() * sizeof(T));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(values.data()),
              values.size() * sizeof(T), 1);
    packed.resize(size);
    out.push_back(type);
    put(out, uint32_t(values.size()));
    put(out, uint32_t(1));
    put(out, uint32_t(packed.size()));
    out += packed;
}

// Writes one node record by scope: the constructor reserves the header, the destructor closes the
// record. Children must be destroyed before their parent, which is why the callers nest them in
// braces. Positions are kept as offsets because out reallocates as it grows.
struct Record {
    std::string& out;
    size_t head, propsStart;
    Record(std::string& o, const char* name, uint32_t count) : out(o), head(o.size()) {
        // Three 32-bit fields, patched once known: end offset at 0, property count at 4, property
        // bytes at 8. This width holds for versions below 7500. The count comes from the caller
        // and must match the properties it then writes.
        out.append(12, '\0');
        out.push_back(char(strlen(name)));
        out += name;
        propsStart = out.size();
        memcpy(out.data() + head + 4, &count, 4);
    }
    // Call after the last property and before the first child, or the child's bytes would be
    // counted as properties.
    void endProperties() {
        uint32_t bytes = uint32_t(out.size() - propsStart);
        memcpy(out.data() + head + 8, &bytes, 4);
    }
    // The 13 zero bytes are an empty record that ends the list of children. The end offset counts
    // from the start of the file and includes them, so it is taken after the append.
    ~Record() {
        out.append(13, '\0');
        uint32_t end = uint32_t(out.size());
        memcpy(out.data() + head, &end, 4);
    }
};

const std::string& binaryFile() {
    static const std::string file = [] {
        const GridArrays& g = fbxGrid();
        // The explicit length of 23 keeps the embedded zero bytes, at which a plain C string would
        // stop.
        std::string out("Kaydara FBX Binary  \0\x1a\0", 23);
        put(out, uint32_t(7400));
        {
            Record objects(out, "Objects", 0);
            objects.endProperties();
            {
                Record geometry(out, "Geometry", 3);
                put(out, 'L');
                put(out, int64_t(2));
                // Binary files store name, 0, 1, class: 4 + 2 + 8 = 14 bytes. The ASCII file
                // writes the same thing as "Geometry::Grid".
                propString(out, std::string("Grid\0\1Geometry", 14));
                propString(out, "Mesh");
                geometry.endProperties();
                { Record v(out, "Vertices", 1); propArray(out, 'd', g.points); v.endProperties(); }
                { Record p(out, "PolygonVertexIndex", 1); propArray(out, 'i', g.corners); p.endProperties(); }
                {
                    Record uv(out, "LayerElementUV", 1);
                    put(out, 'I');
                    put(out, int32_t(0));
                    uv.endProperties();
                    { Record m(out, "MappingInformationType", 1); propString(out, "ByPolygonVertex"); m.endProperties(); }
                    { Record r(out, "ReferenceInformationType", 1); propString(out, "Direct"); r.endProperties(); }
                    { Record d(out, "UV", 1); propArray(out, 'd', g.uvs); d.endProperties(); }
                }
            }
            {
                Record model(out, "Model", 3);
                put(out, 'L');
                put(out, int64_t(1));
                propString(out, std::string("Grid\0\1Model", 11));
                propString(out, "Mesh");
                model.endProperties();
            }
        }
        {
            Record connections(out, "Connections", 0);
            connections.endProperties();
            // Child id first, then parent: geometry 2 hangs on model 1, and model 1 on the scene
            // root, 0.
            for (auto [a, b] : {std::pair<int64_t, int64_t>{2, 1}, {1, 0}}) {
                Record c(out, "C", 3);
                propString(out, "OO");
                put(out, 'L');
                put(out, a);
                put(out, 'L');
                put(out, b);
                c.endProperties();
            }
        }
        // The first 13 zeros form the empty record that ends the top-level list.
        out.append(13 + 160, '\0');
        return out;
    }();
    return file;
}

template <typename T>
void appendNumbers(std::string& out, const std::vector<T>& values) {
    char buffer[32];
    for (size_t k = 0; k < values.size(); ++k) {
        // Without a precision, to_chars gives the shortest text that reads back to the same
        // double, so both files carry equal values: 3 * 0.1 becomes 0.30000000000000004. Such text
        // needs at most 24 characters, which fit the buffer.
        auto r = std::to_chars(buffer, buffer + sizeof buffer, values[k]);
        if (k)
            out.push_back(',');
        out.append(buffer, r.ptr);
    }
}

// The number after each '*' is the count of values that follow, taken from the array itself. Ids
// and connections match those of the binary file.
const std::string& asciiFile() {
    static const std::string file = [] {
        const GridArrays& g = fbxGrid();
        std::string out = "; FBX 7.5.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7500\n}\nObjects:  {\n"
                          "\tGeometry: 2, \"Geometry::Grid\", \"Mesh\" {\n\t\tVertices: *" + std::to_string(g.points.size()) + " {\n\t\t\ta: ";
        appendNumbers(out, g.points);
        out += "\n\t\t}\n\t\tPolygonVertexIndex: *" + std::to_string(g.corners.size()) + " {\n\t\t\ta: ";
        appendNumbers(out, g.corners);
        out += "\n\t\t}\n\t\tLayerElementUV: 0 {\n\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
               "\t\t\tReferenceInformationType: \"Direct\"\n\t\t\tUV: *" + std::to_string(g.uvs.size()) + " {\n\t\t\t\ta: ";
        appendNumbers(out, g.uvs);
        out += "\n\t\t\t}\n\t\t}\n\t}\n\tModel: 1, \"Model::Grid\", \"Mesh\" {\n\t}\n}\nConnections:  {\n"
               "\tC: \"OO\",2,1\n\tC: \"OO\",1,0\n}\n";
        return out;
    }();
    return file;
}

// VmHWM is the high-water mark of the whole process and does not fall when memory is freed, so a
// benchmark's figure includes whatever ran before it. Gives 0 if the status file can't be opened.
long peakResidentKiB() {
    FILE* f = fopen("/proc/self/status", "r");
    long kib = 0;
    char line[256];
    while (f && fgets(line, sizeof line, f))
        if (strncmp(line, "VmHWM:", 6) == 0)
            kib = strtol(line + 6, nullptr, 10);
    if (f)
        fclose(f);
    return kib;
}

// Each iteration gets a fresh reader and stream, so no parsed state carries over. The read counts
// only if it yields two objects and a mesh on the one at index 1.
void readWhole(benchmark::State& state, const std::string& file) {
    for (auto _ : state) {
        qorv::FBXReader reader;
        qorv::MemoryReadStream stream(file.data(), int64_t(file.size()));
        bool ok = reader.loadFBXStream(stream, "fbx", nullptr, qorv::FBXImportParams(), true, 1.0f, false);
        if (!ok || reader.getNumObjects() != 2 || !reader.getObject(1)->skinBuffer.mesh)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(reader.getObject(1));
    }
    // Takes the corners of one iteration and scales them by the iteration count: 4,000,000 corners
    // read in 2 s show as 2 M/s.
    state.counters["corners/s"] = benchmark::Counter(double(fbxGrid().corners.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file MB"] = double(file.size()) / 1e6;
    state.counters["peak RSS MB"] = double(peakResidentKiB()) / 1024.0;
}

void BM_FBXReadBinary7400(benchmark::State& state) { readWhole(state, binaryFile()); }
BENCHMARK(BM_FBXReadBinary7400)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FBXReadAscii7500(benchmark::State& state) { readWhole(state, asciiFile()); }
BENCHMARK(BM_FBXReadAscii7500)->Unit(benchmark::kMillisecond)->Iterations(3);

// Floor: inflating the three arrays of the binary file and nothing else.
void BM_FBXFloorInflate(benchmark::State& state) {
    const GridArrays& g = fbxGrid();
    struct Block { std::string packed; size_t bytes; };
    // Packed before timing at the same level, 1, as propArray uses, so the loop inflates the same
    // streams as the binary file holds.
    std::vector<Block> blocks;
    for (auto [data, bytes] : {std::pair<const void*, size_t>{g.points.data(), g.points.size() * 8},
                               {g.corners.data(), g.corners.size() * 4}, {g.uvs.data(), g.uvs.size() * 8}}) {
        uLongf size = compressBound(bytes);
        std::string packed(size, '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &size, static_cast<const Bytef*>(data), bytes, 1);
        packed.resize(size);
        blocks.push_back({packed, bytes});
    }
    // One buffer serves all three blocks, sized for the largest: the UVs take 64 MB, the points
    // about 24 MB and the corners 16 MB.
    std::vector<uint8_t> out(g.uvs.size() * 8);
    for (auto _ : state)
        for (const Block& b : blocks)
            if (!qorv::GZIP::inflateBlock(b.packed.data(), b.packed.size(), out.data(), b.bytes))
                state.SkipWithError("inflate failed");
}
BENCHMARK(BM_FBXFloorInflate)->Unit(benchmark::kMillisecond)->Iterations(3);

// Floor: parsing the ASCII file's numbers with from_chars and nothing else.
void BM_FBXFloorTextNumbers(benchmark::State& state) {
    const std::string& text = asciiFile();
    for (auto _ : state) {
        double sum = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            // Any digit or minus sign starts a number, so the few in headers and ids are parsed
            // too, a negligible share beside the arrays. Indices are read as doubles like the
            // rest.
            if ((*p >= '0' && *p <= '9') || *p == '-') {
                double v;
                auto r = std::from_chars(p, end, v);
                sum += v;
                p = r.ptr > p ? r.ptr : p + 1;
            } else {
                ++p;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FBXFloorTextNumbers)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
