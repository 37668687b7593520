/*
 * Adds up texture sizes per category and prints the report. countTexture feeds the category
 * figures and the running total, and toString formats the categories with a sum of its own.
 */
#include "geometry/ProjectVRAMDetails.h"

#include <cstdio>

namespace qorv {

// The position in the table is the category number, so the order must follow the header's
// constants: 9 has to stay "Layer Cache".
const char* ProjectVRAMDetails::getUsageName(uint32_t category)
{
    static const char* const kNames[kCategories] = {
        "Texture Refs", "Material Refs",    "Input Maps",          "Composite Buffers", "Output Buffers",
        "Paint Textures", "Paint Overhead", "Clone Overhead",      "Cache",             "Layer Cache",
        "Compositor Data", "Sparse Render Data", "G-Buffers",      "Seamless Data",     "Spline Data",
        "Other"};
    return category < kCategories ? kNames[category] : "Unknown";
}

bool ProjectVRAMDetails::countTexture(const rux::Texture* texture, uint32_t category, bool countAgain)
{
    // Checked before the insert, so a refused texture is not marked as counted.
    if (!texture || category >= kCategories || !texture->valid(false))
        return false;
    // The insert runs even with countAgain, so a later call without it finds the texture already
    // counted.
    if (!mCountedTextures.insert(texture).second && !countAgain)
        return false;
    const uint64_t bytes = texture->getDesc().getMemorySize();
    categoryBytes[category] += bytes;
    totalBytes += bytes;
    return true;
}

namespace {

// Drops any part of a kilobyte: 1,572,864 bytes give 1536 and then 1.5, while 1023 bytes give 0.
float megabytes(uint64_t bytes) { return float(bytes >> 10) * (1.0f / 1024.0f); }

}  // namespace

std::string ProjectVRAMDetails::toString() const
{
    std::string text;
    char line[1024];
    uint64_t sum = 0;
    for (uint32_t c = 0; c < kCategories; ++c) {
        char label[64];
        char figure[32];
        std::snprintf(label, sizeof(label), "%s:", getUsageName(c));
        std::snprintf(figure, sizeof(figure), "%.1f", double(megabytes(categoryBytes[c])));
        std::snprintf(line, sizeof(line), "%-20s\t\t%-8s\tMB\n", label, figure);
        text += line;
        // Summed from the categories, so the printed total matches the lines above it and does not
        // depend on totalBytes.
        sum += categoryBytes[c];
    }
    std::snprintf(line, sizeof(line), "Total: \t\t\t\t\t%3.1f\t MB\n", double(megabytes(sum)));
    text += line;
    std::snprintf(line, sizeof(line), "Max: \t\t\t\t\t%3.1f\t MB\n", double(megabytes(maxBytes)));
    text += line;
    return text;
}

}  // namespace qorv
