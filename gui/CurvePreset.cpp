/*
 * Converts four curves to and from text, and loads them from a file of limited size. Reading scans
 * for one keyword per channel, lets the spline parser take what follows, and puts the identity
 * curve wherever fewer than two handles came out. Writing puts the identity in place of a null
 * channel, so the text holds four curves either way.
 */
#include "gui/CurvePreset.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "gui/SplineRead.h"

#include <sstream>

namespace qorv {

void CurvePreset::setIdentity(Spline& spline)
{
    spline.handles.clear();
    Spline::Handle a, b;
    b.x = b.y = 1.0f;
    spline.handles.push_back(a);
    spline.handles.push_back(b);
    spline.computeDerivatives();
}

int CurvePreset::read(const std::string& text, Spline* curves[kChannels])
{
    StringParse parse(text);
    int found = 0;
    for (int i = 0; i < kChannels; ++i) {
        // A new spline for each channel, so a curve that is not found has no handles left over
        // from the one before.
        Spline read;
        std::string word;
        // Each curve starts at its keyword; the end of the text ends the list.
        bool started = false;
        while (!parse.fail() && parse.readWord(word) > 0)
            if (word == "@Spline") {
                started = true;
                break;
            }
        if (started) {
            parse >> read;
            ++found;
        }
        // Checked only after parsing: a null target still uses up its curve, which keeps the later
        // channels in step with the text.
        if (!curves[i])
            continue;
        if (read.handles.size() >= 2)
            *curves[i] = read;
        else
            setIdentity(*curves[i]);
    }
    return found;
}

std::string CurvePreset::write(const Spline* const curves[kChannels])
{
    std::ostringstream os;
    for (int i = 0; i < kChannels; ++i) {
        Spline identity;
        if (!curves[i])
            setIdentity(identity);
        writeSplineText(os, curves[i] ? *curves[i] : identity) << '\n';
    }
    return os.str();
}

bool CurvePreset::readFile(const char* path, Spline* curves[kChannels])
{
    std::string text;
    const FileSystem::ReadStatus status = FileSystem::readUserFile(path, text, kMaxFileBytes);
    if (status != FileSystem::ReadStatus::Read) {
        Log::error("Curve preset %s: %s", path ? path : "", FileSystem::describe(status));
        return false;
    }
    // The count is ignored, so a readable file without a single curve still succeeds and sets the
    // targets to the identity.
    read(text, curves);
    return true;
}

}  // namespace qorv
