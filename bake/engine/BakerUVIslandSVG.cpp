/*
 * Draws the UV islands of a mesh as an SVG, one filled path for each island with more than two
 * boundary edges, and writes it beside the map. svgText() collects an island's boundary edges and
 * chains them into closed loops, taking fill colours and pixel coordinates from the two helpers.
 * writeSVG() derives the file name and hands the finished text to the atomic writer.
 */
#include "bake/engine/BakerPassUVIsland.h"

#include "core/AtomicFile.h"
#include "core/Log.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qorv {

namespace {

// The golden-ratio hue of island i, as two upper-case hex digits a channel.
std::string uvIslandSVGColour(uint32_t island) {
    // The product is formed in double and narrowed afterwards, which keeps the hue accurate for
    // high island numbers. Island 0 is FF0000; island 1 has hue 222.49, so sector 3 with q = 0.29,
    // giving 004AFF.
    const float hue = std::fmod((float)((double)island * 360.0 * 0.618033988749895), 360.0f);
    const float h = hue / 60.0f;
    const int sector = (int)std::floor(h) % 6;
    const float f = h - std::floor(h);
    const float q = 1.0f - f, t = f;
    float rgb[3];
    switch (sector) {
    case 0: rgb[0] = 1; rgb[1] = t; rgb[2] = 0; break;
    case 1: rgb[0] = q; rgb[1] = 1; rgb[2] = 0; break;
    case 2: rgb[0] = 0; rgb[1] = 1; rgb[2] = t; break;
    case 3: rgb[0] = 0; rgb[1] = q; rgb[2] = 1; break;
    case 4: rgb[0] = t; rgb[1] = 0; rgb[2] = 1; break;
    default: rgb[0] = 1; rgb[1] = 0; rgb[2] = q; break;
    }
    char text[8];
    std::snprintf(text, sizeof(text), "%02X%02X%02X", (unsigned)(int)(rgb[0] * 255.0f), (unsigned)(int)(rgb[1] * 255.0f),
                  (unsigned)(int)(rgb[2] * 255.0f));
    return text;
}

// A point is two floats packed into 64 bits, u in the first four bytes in memory and v in the
// next. SVG's y runs downwards, so v is flipped: (0.5, 0.25) in a 64 x 64 map becomes 32,48. The
// trailing space separates points in the path.
std::string uvIslandSVGPoint(uint64_t point, uint32_t width, uint32_t height) {
    float u, v;
    std::memcpy(&u, &point, 4);
    std::memcpy(&v, reinterpret_cast<const char*>(&point) + 4, 4);
    char text[96];
    std::snprintf(text, sizeof(text), "%f,%f ", (double)(u * (float)width),
                  (double)(v * -(float)height + (float)height));
    return text;
}

}  // namespace

std::string BakerPassUVIsland::IslandData::svgText(uint32_t width, uint32_t height) const {
    std::string svg = "<svg id=\"Quorvane Lantrix SVG Export\" xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
                      "width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">\n";
    for (uint32_t i = 0; i < (uint32_t)islands.size(); ++i) {
        // An edge is met from both of its end points, and the set keeps it once. Its order also
        // fixes where each loop starts.
        std::set<uint32_t> boundary;
        for (uint32_t p : islands[i])
            for (uint32_t e : pointEdges[p])
                if (edgeTriangles[e].size() <= 1)
                    boundary.insert(e);
        if (boundary.size() <= 2)
            continue;  // keeps its number: later islands keep their hues
        svg += "<path style=\"fill: #" + uvIslandSVGColour(i) + ";\" d=\"";
        bool firstLoop = true;
        while (!boundary.empty()) {
            if (!firstLoop)
                svg += "\n";
            firstLoop = false;
            svg += "M ";
            uint32_t current = edges[*boundary.begin()].first;
            const std::string start = uvIslandSVGPoint(points[current], width, height);
            // Walks from edge to edge, erasing each one used, until none touches the current
            // point. The first search always finds an edge, so the outer loop ends. A square A B C
            // D is written as "M A B C D A z"; pairs after the first are implied line segments.
            for (;;) {
                auto next = boundary.begin();
                while (next != boundary.end() && edges[*next].first != current && edges[*next].second != current)
                    ++next;
                if (next == boundary.end())
                    break;
                svg += uvIslandSVGPoint(points[current], width, height);
                const auto& edge = edges[*next];
                current = edge.first != current ? edge.first : edge.second;
                boundary.erase(next);
            }
            svg += start + "z";
        }
        svg += "\" />\n";
    }
    svg += " </svg>\n";
    return svg;
}

bool BakerPassUVIsland::IslandData::writeSVG(uint32_t width, uint32_t height, const std::string& path) const {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.rfind('.');
    // A dot counts only inside the file name and not as its first character after a slash:
    // "/a.b/rock" becomes "/a.b/rock.svg" and "/maps/.rock" becomes "/maps/.rock.svg".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string file = (hasExtension ? path.substr(0, dot) : path) + ".svg";
    Log::info("writing SVG %s", file.c_str());
    const std::string text = svgText(width, height);
    // writeFileAtomic logs its own failure; the previous file stays whole.
    return writeFileAtomic(file.c_str(), text.data(), text.size());
}

}  // namespace qorv
