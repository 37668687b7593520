/*
 * Turns one sample of a curves object into flat arrays for a groom. translateGroom picks a sample
 * index from the positions' time sampling and uses it for the counts, basis, widths, knots and
 * schema UVs, while the arbitrary colours and root UVs are read from sample 0. Segments are built
 * before widths, knots and root UVs, which are laid out by them. Once the object has proved to be
 * curves with positions and counts of the right type, only a failed read of those two fails the
 * call; other gaps are filled with defaults.
 */
#include "io/alembic/AbcGroom.h"

#include "io/alembic/AbcSchemas.h"

#include <cstring>

namespace qorv::abc {

namespace {

// Indexed by GroomDesc::curveType, not by the type code in the file: a stored cubic, 0, becomes
// curveType 2 and so degree 3.
constexpr uint32_t kCurveDegree[] = {1, 2, 3};
// The format's curve types and bases, as stored in curveBasisAndType.
constexpr uint8_t kCubic = 0;
constexpr uint8_t kNoBasis = 0, kBezier = 1, kBSpline = 2;

// Reads one sample as an array of T. A null header is accepted, so the result of find can be
// passed straight in. On false, out is empty. Only the element size is compared, so a caller that
// needs a certain type checks the pod itself, as translateGroom does for positions and counts.
template <typename T>
bool read(Archive& archive, const PropertyHeader* header, uint32_t index, std::vector<T>& out) {
    out.clear();
    Sample sample;
    std::string error;
    if (!header || header->numSamples == 0 || !archive.readSample(*header, index, sample, error))
        return false;
    if (podSize(header->pod) != sizeof(T))
        return false;
    // The division drops a trailing part of an element.
    out.resize(sample.bytes.size() / sizeof(T));
    // An empty vector may return a null data pointer, which memcpy must not be given.
    if (!out.empty())
        std::memcpy(out.data(), sample.bytes.data(), out.size() * sizeof(T));
    return true;
}

// A geometry parameter's values, expanded through its indices when it has them.
bool readParam(Archive& archive, const CompoundProperty& parent, const char* name, uint32_t index, uint32_t width,
               std::vector<float>& values, GeometryScope& scope) {
    values.clear();
    scope = GeometryScope::Unknown;
    const PropertyHeader* header = parent.find(name);
    if (!header)
        return false;
    // A plain array holds the values itself; a compound holds them in .vals, with optional
    // .indices beside it.
    const PropertyHeader* vals = header;
    const PropertyHeader* indices = nullptr;
    CompoundProperty compound;
    if (header->type == PropertyType::Compound) {
        compound = parent.compound(name);
        vals = compound.valid() ? compound.find(".vals") : nullptr;
        indices = compound.valid() ? compound.find(".indices") : nullptr;
    }
    // An extent of 0 counts as 1, so it passes where a width of 1 is asked for.
    if (!vals || vals->type != PropertyType::Array || vals->pod != Pod::F32 || (vals->extent ? vals->extent : 1) != width)
        return false;
    std::vector<float> raw;
    if (!read(archive, vals, index, raw))
        return false;
    std::vector<uint32_t> idx;
    if (indices && indices->pod == Pod::U32 && read(archive, indices, index, idx)) {
        values.reserve(idx.size() * width);
        for (uint32_t i : idx) {
            // With width 2 and 8 floats, index 3 ends at 3 × 2 + 2 = 8 and fits, while index 4
            // ends at 10. One bad index discards the whole parameter. The cast keeps the product
            // from wrapping at 32 bits.
            if (size_t(i) * width + width > raw.size()) {
                values.clear();
                return false;
            }
            values.insert(values.end(), raw.begin() + size_t(i) * width, raw.begin() + size_t(i) * width + width);
        }
    } else {
        values = std::move(raw);
    }
    // Set last, so that scope stays Unknown on each failure. The width code relies on this, as it
    // ignores the return value. The scope comes from the outer header, also when the values lie in
    // a compound.
    scope = scopeOf(header->metaData);
    return true;
}

// "Cd" / "groom_color": RGB(A) of 8-bit, 32-bit or 64-bit (RGB only) values.
bool readColours(Archive& archive, const PropertyHeader& header, std::vector<float>& rgb) {
    rgb.clear();
    const uint32_t extent = header.extent;
    Sample sample;
    std::string error;
    if (!archive.readSample(header, 0, sample, error))
        return false;
    // sample.count counts single values, not tuples: two RGBA colours have count 8, and 8 / 4 = 2
    // elements. The test also avoids dividing by a zero extent.
    const uint64_t elements = extent ? sample.count / extent : 0;
    if (header.pod == Pod::U8 && (extent == 3 || extent == 4)) {
        // Stepping by extent but copying three channels skips the alpha. A byte of 51 becomes 51 /
        // 255 = 0.2.
        for (uint64_t e = 0; e < elements; ++e)
            for (int c = 0; c < 3; ++c)
                rgb.push_back(float(sample.bytes[e * extent + c]) / 255.0f);
    } else if (header.pod == Pod::F32 && (extent == 3 || extent == 4)) {
        for (uint64_t e = 0; e < elements; ++e)
            for (int c = 0; c < 3; ++c) {
                float v;
                // Copied through memcpy because reading the byte buffer through a float pointer
                // would break the aliasing rules.
                std::memcpy(&v, sample.bytes.data() + (e * extent + c) * 4, 4);
                rgb.push_back(v);
            }
    } else if (header.pod == Pod::F64 && extent == 3) {
        for (uint64_t e = 0; e < elements * 3; ++e) {
            double v;
            std::memcpy(&v, sample.bytes.data() + e * 8, 8);
            rgb.push_back(float(v));
        }
    } else {
        return false;
    }
    return true;
}

// Reads sample 0 as u, v pairs, narrowing doubles to float. The loop runs over single values, so
// three pairs, with a count of 6, give 6 floats.
bool readPairs(Archive& archive, const PropertyHeader& header, std::vector<float>& uv) {
    uv.clear();
    if (header.extent != 2 || (header.pod != Pod::F32 && header.pod != Pod::F64))
        return false;
    Sample sample;
    std::string error;
    if (!archive.readSample(header, 0, sample, error))
        return false;
    for (uint64_t i = 0; i < sample.count; ++i) {
        if (header.pod == Pod::F32) {
            float v;
            std::memcpy(&v, sample.bytes.data() + i * 4, 4);
            uv.push_back(v);
        } else {
            double v;
            std::memcpy(&v, sample.bytes.data() + i * 8, 8);
            uv.push_back(float(v));
        }
    }
    return true;
}

}  // namespace

bool translateGroom(const Object& object, double time, GroomDesc& desc, GroomNotes& notes, std::string& error) {
    // Reset before any check, so a reused desc or notes keeps nothing of an earlier groom even
    // when this call fails.
    desc = GroomDesc();
    notes = GroomNotes();
    if (!object.valid() || !isCurves(object.header().metaData)) {
        error = "Alembic: " + object.header().fullName + " is not a curves object";
        return false;
    }
    Archive& archive = *object.archive();
    const CompoundProperty geom = object.properties().compound(".geom");
    const PropertyHeader* positionsHeader = geom.valid() ? geom.find("P") : nullptr;
    const PropertyHeader* countsHeader = geom.valid() ? geom.find("nVertices") : nullptr;
    if (!positionsHeader || positionsHeader->pod != Pod::F32 || positionsHeader->extent != 3 || !countsHeader ||
        countsHeader->pod != Pod::I32) {
        error = "Alembic: curves " + object.header().fullName + " lack positions or vertex counts";
        return false;
    }
    // The positions decide the index, and the other properties of .geom are read at the same one.
    const uint32_t index =
        archive.timeSampling(positionsHeader->timeSamplingIndex).nearIndex(time, positionsHeader->numSamples);
    std::vector<float> positions;
    std::vector<int32_t> counts;
    if (!read(archive, positionsHeader, index, positions) || !read(archive, countsHeader, index, counts)) {
        error = "Alembic: curves " + object.header().fullName + " sample unreadable";
        return false;
    }
    const uint64_t positionCount = positions.size() / 3;

    std::vector<uint8_t> basisAndType;
    // The result may be ignored: a failed read leaves the vector empty, the size tests below fail,
    // and the curves become linear without a basis.
    read(archive, geom.find("curveBasisAndType"), index, basisAndType);
    const uint8_t type = basisAndType.size() == 4 ? basisAndType[0] : 1;
    const uint8_t basis = basisAndType.size() == 4 ? basisAndType[2] : kNoBasis;
    desc.curveType = type == kCubic ? 2 : 0;
    // Any other basis code becomes none, and without a basis the curves are made linear below. A
    // cubic type with basis code 3 thus ends as curveType 0.
    desc.curveBasis = basis == kBezier ? 1 : basis == kBSpline ? 2 : 0;
    if (desc.curveBasis == 0)
        desc.curveType = 0;

    std::vector<float> widths;
    GeometryScope widthScope = GeometryScope::Unknown;
    readParam(archive, geom, "width", index, 1, widths, widthScope);
    switch (widthScope) {
    case GeometryScope::Constant: case GeometryScope::Uniform: desc.widthMode = 1; break;
    case GeometryScope::Vertex: desc.widthMode = 2; break;
    default: desc.widthMode = 0; break;
    }

    // Segments; a curve running past the positions ends the list.
    const uint32_t degree = kCurveDegree[desc.curveType];
    // The sums are 64-bit, so adding a 32-bit count cannot wrap them past the check against
    // positionCount.
    uint64_t start = 0, knotStart = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        // Each curve starts where the one before ends, so once one does not fit, those after it
        // cannot be placed either. With 10 positions and counts 4, 4, 4, the third would end at
        // 12, and droppedCurves is 3 - 2 = 1.
        if (counts[i] < 0 || start + uint64_t(counts[i]) > positionCount) {
            notes.droppedCurves = uint32_t(counts.size() - i);
            break;
        }
        GroomSegment segment;
        segment.start = uint32_t(start);
        segment.count = uint32_t(counts[i]);
        if (desc.curveBasis == 2 && desc.curveType != 0) {
            segment.knotStart = uint32_t(knotStart);
            // A B-spline needs its point count plus degree plus 1 knots. Three cubic curves of 4
            // points take 8 each and start at 0, 8 and 16; knotStart ends at 24, the total that
            // the knot check below compares with.
            segment.knotCount = segment.count + degree + 1;
            knotStart += segment.knotCount;
            // One curve of 64 or more points clears the flag for the whole groom.
            if (segment.count >= 64)
                desc.gpuEvaluable = false;
        }
        start += segment.count;
        desc.segments.push_back(segment);
    }
    const size_t curves = desc.segments.size();

    // Sized by the positions, not the segments, so the points of dropped curves stay in the array
    // with width 1 unless per-point widths cover them. Colours start white.
    desc.points.assign(positionCount * 4, 0.0f);
    desc.vertexColors.assign(positionCount * 3, 1.0f);
    for (uint64_t j = 0; j < positionCount; ++j) {
        std::memcpy(&desc.points[j * 4], &positions[j * 3], 12);
        desc.points[j * 4 + 3] = 1.0f;
    }
    if (desc.widthMode == 1) {
        notes.missingWidths = widths.empty();
        float w0 = widths.empty() ? 1.0f : widths[0];
        if (w0 <= 0.01f) {
            notes.widthTooSmall = true;
            w0 = 1.0f;
        }
        // A constant width goes to each curve, others are looked up by curve. Widths {0.5} for
        // three curves give 0.5, 1.0 and 1.0, and set missingWidths.
        for (size_t i = 0; i < curves; ++i) {
            float w = w0;
            if (widthScope != GeometryScope::Constant) {
                if (i < widths.size()) {
                    w = widths[i];
                } else {
                    w = 1.0f;
                    notes.missingWidths = true;
                }
            }
            // Stays inside points because each kept segment was checked to end within the
            // positions.
            for (uint32_t k = 0; k < desc.segments[i].count; ++k)
                desc.points[(desc.segments[i].start + k) * 4 + 3] = w;
        }
    } else if (desc.widthMode == 2) {
        for (uint64_t j = 0; j < positionCount; ++j) {
            if (j < widths.size()) {
                // Points past the end of the widths keep the 1.0 set above.
                desc.points[j * 4 + 3] = widths[j];
            } else {
                notes.missingWidths = true;
            }
        }
    }

    if (basis != kNoBasis) {
        std::vector<float> knots;
        read(archive, geom.find(".knots"), index, knots);
        // Too few knots are replaced as a whole, not topped up. One cubic curve of 4 points needs
        // 8, so a file with 3 gets 0 to 7. The count restarts at 0 for each curve.
        if (desc.curveBasis == 2 && desc.curveType != 0 && knots.size() < knotStart) {
            notes.uniformKnots = true;
            for (const GroomSegment& s : desc.segments)
                for (uint32_t k = 0; k < s.knotCount; ++k)
                    desc.knots.push_back(float(k));
        } else {
            desc.knots = std::move(knots);
        }
    }

    // Root UVs from the schema's UV parameter.
    std::vector<float> uvs;
    GeometryScope uvScope = GeometryScope::Unknown;
    if (readParam(archive, geom, "uv", index, 2, uvs, uvScope)) {
        desc.rootUVs.assign(curves * 2, 0.0f);
        for (size_t i = 0; i < curves; ++i) {
            // Uniform values are one per curve; of per-vertex values, a curve takes the one at its
            // first point. Other scopes leave the UV at 0, 0.
            const size_t at = uvScope == GeometryScope::Uniform ? i
                              : uvScope == GeometryScope::Vertex ? desc.segments[i].start
                                                                 : SIZE_MAX;
            // SIZE_MAX has to be ruled out first: SIZE_MAX * 2 + 2 wraps to 0 and would pass the
            // bound.
            if (at != SIZE_MAX && at * 2 + 2 <= uvs.size()) {
                desc.rootUVs[i * 2] = uvs[at * 2];
                desc.rootUVs[i * 2 + 1] = uvs[at * 2 + 1];
            }
        }
    }

    const CompoundProperty arb = geom.compound(".arbGeomParams");
    if (arb.valid()) {
        // Parameters are taken in stored order, so if both colour names are present the later one
        // overwrites the earlier.
        for (const PropertyHeader& header : arb.headers()) {
            if (header.type != PropertyType::Array)
                continue;
            const GeometryScope scope = scopeOf(header.metaData);
            if (header.name == "Cd" || header.name == "groom_color") {
                std::vector<float> rgb;
                if (!readColours(archive, header, rgb) || rgb.empty())
                    continue;
                const uint64_t m = rgb.size() / 3;
                // With a scope that is neither constant nor vertex, a count equal to the points is
                // taken as one colour per point.
                if (!(scope == GeometryScope::Constant || scope == GeometryScope::Vertex || m == positionCount))
                    continue;
                // A count equal to the points wins even over a constant scope; otherwise a
                // constant parameter gives its first colour to each point.
                const bool perPoint = scope != GeometryScope::Constant || m == positionCount;
                for (uint64_t j = 0; j < positionCount; ++j) {
                    const uint64_t e = perPoint ? j : 0;
                    if (e < m)
                        std::memcpy(&desc.vertexColors[j * 3], &rgb[e * 3], 12);
                }
            } else if (header.name == "groom_root_uv" && desc.rootUVs.empty()) {
                std::vector<float> uv;
                if (!readPairs(archive, header, uv) || uv.empty())
                    continue;
                const uint64_t m = uv.size() / 2;
                if (!(scope == GeometryScope::Constant || scope == GeometryScope::Uniform || m == curves))
                    continue;
                // The same rule as for colours, counted by curves instead of points.
                const bool perCurve = scope != GeometryScope::Constant || m == curves;
                desc.rootUVs.assign(curves * 2, 0.0f);
                for (size_t i = 0; i < curves; ++i) {
                    const uint64_t e = perCurve ? i : 0;
                    if (e < m)
                        std::memcpy(&desc.rootUVs[i * 2], &uv[e * 2], 8);
                }
            }
        }
    }
    return true;
}

}  // namespace qorv::abc
