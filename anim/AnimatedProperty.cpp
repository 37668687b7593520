/*
 * Carries numbers between a bound value and its key frame sequence, in both directions. Playback
 * goes from the keys through setProperty into the bound value; recording reads getProperty and
 * writes a key. Both directions share lastValue, the bound value as last applied or taken, and the
 * distance from it decides whether the value was edited. Values travel as double and are converted
 * only in AnimatedPropertyScalar. Packing and serializing put the selection flag before the
 * sequence's own data, and reading relies on that order.
 */
#include "anim/AnimatedProperty.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace qorv {

namespace {

// Truncation toward zero into [lowest, highest]; NaN gives 0. A plain cast of a value
// outside the target's range is undefined, and hostile keys must not reach one.
int64_t animatedPropertyTruncate(double value, double lowest, double highest)
{
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    if (t <= lowest)
        return int64_t(lowest);
    // INT64_MAX has no exact double: 9223372036854775807.0 rounds up to 2^63, one past what
    // int64_t holds, so casting highest back would overflow. The constant is returned instead. For
    // int the bound 2147483647.0 is exact and casts directly.
    if (t >= highest)
        return highest >= 9223372036854775807.0 ? INT64_MAX : int64_t(highest);
    return int64_t(t);
}

}  // namespace

double AnimatedProperty::getValueAtFramePercent(float position)
{
    double value = 0.0;
    if (sequence.evaluateKeyFramesAtFramePercent(position, &value))
        return value;
    return getProperty();
}

bool AnimatedProperty::recordKeyFrameValueIfChanged(uint32_t frame, bool force)
{
    if (locked)
        return false;
    const double current = getProperty();
    // lastValue stays as it was, so the value still counts as moved until it is next applied or
    // taken.
    if (std::fabs(current - lastValue) > changeThreshold || force)
        return sequence.setValueAtFrameIndex(current, frame, defaultStyle);
    return false;
}

bool AnimatedProperty::evaluateAndApplyCurrentValuesAtFrame(float position)
{
    double value = getProperty();
    const bool keyed = sequence.numKeyFrames() > 0;
    if (keyed && !sequence.evaluateKeyFramesAtFramePercent(position, &value))
        value = getProperty();
    setProperty(value);
    // Read back after the conversion: a key value of 2.7 leaves an int at 2 and lastValue becomes
    // 2, so the lost 0.7 is not taken for an edit by the recording methods.
    lastValue = getProperty();
    return keyed;
}

bool AnimatedProperty::updateExistingKeyFramesFromCurrentSceneState(uint32_t frame)
{
    const double current = getProperty();
    if (changeThreshold > std::fabs(current - lastValue) || locked)
        return false;
    // Taken even when no key lies at the frame, so the same move is not seen again on the next
    // call.
    lastValue = current;
    for (uint32_t i = 0; i < sequence.numKeyFrames(); ++i) {
        KeyFrame key = sequence.keys()[i];
        if (key.frame == frame) {
            key.value = current;
            return sequence.overwriteKeyFrame(i, key);
        }
    }
    return false;
}

void AnimatedProperty::scaleKeyFrameValues(float factor)
{
    for (uint32_t i = 0; i < sequence.numKeyFrames(); ++i) {
        KeyFrame key = sequence.keys()[i];
        key.value *= double(factor);
        sequence.overwriteKeyFrame(i, key);
    }
    lastValue = getProperty();
}

bool AnimatedProperty::packData(void* buffer, uint64_t expectedSize) const
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t offset = 0;
    if (expectedSize >= 1) {
        out[0] = uiSelected ? 1 : 0;
        offset = 1;
    }
    const uint64_t size = sequence.totalDataSize();
    if (offset + size <= expectedSize) {
        if (!sequence.packData(out + offset, size)) {
            Log::warn("AnimatedProperty::packData - !sequence->packData\n");
            return false;
        }
        offset += size;
    }
    // Also when nothing fitted: a buffer of the wrong size never passes for the packed keys.
    if (offset != expectedSize || offset != totalDataSize()) {
        Log::warn("AnimatedProperty::packData - offset %i expectedSize %i\n", int(offset), int(expectedSize));
        return false;
    }
    return true;
}

bool AnimatedProperty::unPackData(const void* buffer, uint64_t maxSize)
{
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint64_t offset = 0;
    if (maxSize >= 1) {
        uiSelected = in[0] != 0;
        offset = 1;
    }
    sequence.unPackData(in + offset, maxSize - offset);
    // The size the buffer claims, not the size of the keys kept: a sequence refusing a
    // truncated buffer keeps its old keys, which may well fit.
    uint64_t claimed = sequence.totalDataSize();
    if (maxSize - offset >= 4) {
        uint32_t count = 0;
        std::memcpy(&count, in + offset, 4);
        // Computed in 64 bits, so a huge count cannot wrap to a small size. A count of 3 claims 4
        // + 96 = 100 bytes, and with the selection byte the buffer must hold 101.
        claimed = 4 + 32ull * count;
    }
    if (offset + claimed > maxSize) {
        Log::warn("AnimatedProperty::unPackData - offset %i > maxSize %i\n", int(offset + claimed), int(maxSize));
        return false;
    }
    return true;
}

void AnimatedProperty::write(Serializer& serializer) const
{
    {
        WriteBlock block("APData", serializer);
        block.write("UIsel", uiSelected);
        block.commit();
    }
    sequence.write(serializer);
}

void AnimatedProperty::read(Serializer& serializer)
{
    if (serializer.nextBlockIs("APData")) {
        ReadBlock block("APData", serializer);
        block.read("UIsel", &uiSelected);
    }
    sequence.read(serializer);
}

template <class T>
AnimatedPropertyScalar<T>::AnimatedPropertyScalar(T* boundValue) : member(boundValue)
{
    if constexpr (!std::is_same_v<T, float>) {
        valueStep = 1.0f;
        defaultStyle = KeyFrameInterpolationStyle::Step;
    }
    if constexpr (std::is_same_v<T, bool>)
        maxValue = 1.0f;
}

template <class T>
void AnimatedPropertyScalar<T>::setProperty(double value)
{
    // 3e9 gives an int 2147483647. For an unsigned int -1.0 becomes -1 and keeps the low 32 bits,
    // 4294967295, while 4294967296.0 gives 0. NaN is unequal to 0, so it makes a bool true.
    if constexpr (std::is_same_v<T, float>)
        *member = float(value);
    else if constexpr (std::is_same_v<T, bool>)
        *member = value != 0.0;
    else if constexpr (std::is_same_v<T, int>)
        *member = int(animatedPropertyTruncate(value, -2147483648.0, 2147483647.0));
    else
        *member = static_cast<unsigned int>(
            uint64_t(animatedPropertyTruncate(value, -9223372036854775808.0, 9223372036854775807.0)));
}

template <class T>
double AnimatedPropertyScalar<T>::getProperty() const
{
    if constexpr (std::is_same_v<T, bool>)
        return *member ? 1.0 : 0.0;
    else
        return double(*member);
}

// The template bodies live here and the header declares these four as extern, so a further type
// needs a line in both places.
template class AnimatedPropertyScalar<float>;
template class AnimatedPropertyScalar<unsigned int>;
template class AnimatedPropertyScalar<int>;
template class AnimatedPropertyScalar<bool>;

}  // namespace qorv
