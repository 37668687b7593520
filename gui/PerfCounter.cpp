/*
 * Averages positive samples over a window and formats published figures as one-line labels.
 */
#include "gui/PerfCounter.h"

#include <algorithm>
#include <cstdio>

namespace qorv {

bool PerfCounter::add(double sample, int32_t interval, double scale)
{
    // Written as a negation so that NaN is rejected too; one NaN would spoil the sum for the whole
    // window.
    if (!(sample > 0.0))
        return false;
    sum += sample;
    ++count;
    // An interval shortened mid-window closes the window at the next accepted sample.
    if (count < std::max(interval, 1))
        return false;
    average = sum / double(count) * scale;
    sum = 0.0;
    count = 0;
    return true;
}

std::string PerfCounter::timeText(const char* name, double averageMs, float tareMs)
{
    char text[256];
    if (tareMs > 0.0f)
        std::snprintf(text, sizeof text, "%s: %.2f ms (%+.2f ms)", name, averageMs, averageMs - double(tareMs));
    else
        std::snprintf(text, sizeof text, "%s: %.2f ms", name, averageMs);
    return text;
}

std::string PerfCounter::valueText(const char* name, double average)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s: %.2f", name, average);
    return text;
}

}  // namespace qorv
