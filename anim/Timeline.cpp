#include "anim/Timeline.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <cmath>

namespace qorv {

void Timeline::setDefaults() { *this = Timeline(); }

void Timeline::write(Serializer& serializer) const
{
    WriteBlock block("Timeline", serializer);
    block.write("fps", framesPerSecond);
    block.write("length", duration);
    block.write("frames", frameCount);
    block.write("speed", speed);
    block.write("selStart", selectedStart);
    block.write("selEnd", selectedEnd);
    block.write("loop", looping);
    block.write("lockRate", lockedToFrameRate);
    block.commit();
}

void Timeline::read(Serializer& serializer)
{
    ReadBlock block("Timeline", serializer);
    float fps = framesPerSecond;
    if (block.read("fps", &fps) && std::isfinite(fps) && fps > 0.0f)
        framesPerSecond = fps;
    block.read("length", &duration);
    block.read("frames", &frameCount);
    block.read("speed", &speed);
    block.read("selStart", &selectedStart);
    block.read("selEnd", &selectedEnd);
    block.read("loop", &looping);
    block.read("lockRate", &lockedToFrameRate);
}

}  // namespace qorv
