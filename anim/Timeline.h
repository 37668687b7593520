#pragma once

// Scene time. Stand-in until the animation subsystem arrives: the settings a scene
// file stores, their defaults, and one "Timeline" block.

#include <cstdint>

namespace qorv {

class Serializer;

class Timeline {
public:
    Timeline() = default;
    // 30 frames per second, 10 s, 300 frames, speed 1, selection 0..299, time and
    // frame 0, looping, locked to the frame rate.
    void setDefaults();

    void write(Serializer& serializer) const;
    // Fields missing from the block keep their values; a non-positive or non-finite
    // frame rate keeps the current one.
    void read(Serializer& serializer);

    float framesPerSecond = 30.0f;
    float duration = 10.0f;
    uint32_t frameCount = 300;
    float speed = 1.0f;
    uint32_t selectedStart = 0;
    uint32_t selectedEnd = 299;
    float currentTime = 0.0f;
    uint32_t currentFrame = 0;
    bool looping = true;
    bool lockedToFrameRate = true;
    bool playing = false;
};

}  // namespace qorv
