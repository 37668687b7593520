#pragma once

// One animated scalar: a value living in a scene object, a material or another owner,
// bound to a key frame sequence. Evaluation writes the keys' value at a frame position
// into the bound value; recording writes the bound value into the keys.
//
// A property's set owns it and stores its name; the property stores its selection flag
// and its keys: the "APData" block and the sequence's blocks, or packed, a selection
// byte and the sequence's packed form.
//
// Main thread only.

#include "anim/KeyFrameSequence.h"

#include <cstdint>
#include <string>

namespace qorv {

class Serializer;

class AnimatedProperty {
public:
    AnimatedProperty() = default;
    virtual ~AnimatedProperty() = default;
    AnimatedProperty(const AnimatedProperty&) = delete;
    AnimatedProperty& operator=(const AnimatedProperty&) = delete;

    // The bound value's address; null without one.
    virtual void* data() const { return nullptr; }
    // Writes a value into the bound value, converted to its type (not clamped to the range).
    virtual void setProperty(double value) = 0;
    virtual double getProperty() const = 0;

    // The bound value when it is a T; null otherwise.
    template <class T>
    T* boundValue() const;

    // The keys' value at the position; the bound value without keys.
    double getValueAtFramePercent(float position);
    double getCurrentValue() const { return getProperty(); }

    // Keys the bound value at the frame with defaultStyle when it moved by more than the
    // threshold since lastValue, or when forced; never when locked. Whether a key changed.
    bool recordKeyFrameValueIfChanged(uint32_t frame, bool force);
    // Applies the keys' value at the position (the bound value stays without keys) and
    // takes the converted value as lastValue. Whether there are keys.
    bool evaluateAndApplyCurrentValuesAtFrame(float position);
    // When the bound value moved (and the property is not locked): takes it as lastValue
    // and rewrites the key at the frame with it, if there is one; no key is created.
    bool updateExistingKeyFramesFromCurrentSceneState(uint32_t frame);
    // Multiplies every key's value (the scene's units changed).
    void scaleKeyFrameValues(float factor);

    uint64_t totalDataSize() const { return 1 + sequence.totalDataSize(); }
    // False (logged) unless expectedSize is totalDataSize, the size written.
    bool packData(void* buffer, uint64_t expectedSize) const;
    // False (logged) when the keys the buffer claims overrun maxSize (the keys then stay
    // as they were, or are emptied when not even a count fits).
    bool unPackData(const void* buffer, uint64_t maxSize);

    void write(Serializer& serializer) const;
    // The "APData" block when it is next, then the sequence's blocks either way.
    void read(Serializer& serializer);

    std::string name = "NONE";
    std::string displayName = "NONE";
    double lastValue = 0.0;
    double changeThreshold = double(0.0001f);
    bool locked = false;  // driven by its owner: never keyed automatically
    bool uiSelected = false;
    bool hidden = false;  // not offered in the property editor's list
    float minValue = 0.0f;
    float maxValue = 0.0f;
    // Value quantum of key shifts in the curve editor: 0 for float, 1 for the others.
    float valueStep = 0.0f;
    // Style of recorded keys: Spline for float, Step for the others.
    KeyFrameInterpolationStyle defaultStyle = KeyFrameInterpolationStyle::Spline;
    KeyFrameSequence sequence;
};

// A property bound to a float, unsigned int, int or bool, which must outlive it.
// Integers take a value truncated toward zero (an unsigned one the low 32 bits of the
// 64-bit integer, so a negative value wraps; NaN gives 0 and values beyond the range
// saturate before that); a bool is true for any value but 0.
template <class T>
class AnimatedPropertyScalar : public AnimatedProperty {
public:
    explicit AnimatedPropertyScalar(T* member);

    void* data() const override { return member; }
    void setProperty(double value) override;
    double getProperty() const override;

    T* member;
};

template <class T>
T* AnimatedProperty::boundValue() const
{
    const auto* scalar = dynamic_cast<const AnimatedPropertyScalar<T>*>(this);
    return scalar ? scalar->member : nullptr;
}

extern template class AnimatedPropertyScalar<float>;
extern template class AnimatedPropertyScalar<unsigned int>;
extern template class AnimatedPropertyScalar<int>;
extern template class AnimatedPropertyScalar<bool>;

}  // namespace qorv
