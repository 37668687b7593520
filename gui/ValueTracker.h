#pragma once

// The base of controls that show and edit one value. The value lives elsewhere: a
// converter knows where (a variable, a getter and setter, the same property of several
// objects, or an array), reads and writes it, converts it to and from text, int, float
// and bool, reports once when it changed behind the control's back, and tells whether
// several targets agree.
//
// A bound variable or array must outlive its binding. Main thread only.

#include "core/Function.h"
#include "gui/Control.h"

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace qorv {

class ValueTracker : public Control {
public:
    // An integer shown as hexadecimal.
    struct HexInt {
        int32_t value = 0;
        HexInt() = default;
        HexInt(int32_t v) : value(v) {}
        operator int32_t() const { return value; }
        bool operator==(const HexInt& o) const { return value == o.value; }
    };

    class Converter : public SmartReferenceObject {
    public:
        virtual bool toString(std::string& out) const = 0;
        // False (nothing stored) when the text does not parse.
        virtual bool fromString(const char* text) = 0;
        virtual int toInt() const = 0;
        virtual std::vector<int> toInts() const { return {toInt()}; }
        virtual void fromInt(int v) = 0;
        virtual float toFloat() const = 0;
        virtual void fromFloat(float v) = 0;
        virtual bool toBool() const = 0;
        virtual void fromBool(bool v) = 0;
        // Adapts typed text before parsing (floats take "," as the decimal point).
        virtual void localeConvert(std::string&) const {}
        // True once after the value changed since the last check.
        virtual bool detectChange() = 0;
        virtual bool valuesAgree() const { return true; }
    };

    // Conversions of T on top of a typed get and set.
    template <typename T>
    class ConverterTyped : public Converter {
    public:
        virtual T getValue() const = 0;
        virtual void setValue(const T& value) = 0;

        bool toString(std::string& out) const override;
        bool fromString(const char* text) override;
        int toInt() const override;
        void fromInt(int v) override;
        float toFloat() const override;
        void fromFloat(float v) override;
        bool toBool() const override { return toInt() != 0 || (std::is_same_v<T, float> && toFloat() != 0.0f); }
        void fromBool(bool v) override;
        void localeConvert(std::string& text) const override;
    };

    template <typename T>
    class ValueConverter final : public ConverterTyped<T> {
    public:
        explicit ValueConverter(T& variable) : mVariable(&variable), mLast(variable) {}
        T getValue() const override { return *mVariable; }
        void setValue(const T& v) override { *mVariable = v; }
        bool detectChange() override;

    private:
        T* mVariable;
        T mLast;
    };

    template <typename T>
    class LambdaConverter final : public ConverterTyped<T> {
    public:
        LambdaConverter(const Function<T()>& getter, const Function<void(T)>& setter)
            : mGetter(getter), mSetter(setter), mLast()
        {
        }
        T getValue() const override { return mGetter ? mGetter() : T(); }
        void setValue(const T& v) override
        {
            if (mSetter)
                mSetter(v);
        }
        bool detectChange() override;

    private:
        Function<T()> mGetter;
        Function<void(T)> mSetter;
        T mLast;
    };

    // The same property of several objects.
    template <typename Obj, typename T>
    class MultiLambdaConverter final : public ConverterTyped<T> {
    public:
        MultiLambdaConverter(std::vector<Obj*> objects, const Function<T(Obj*)>& getter,
                             const Function<void(Obj*, T)>& setter);
        T getValue() const override { return mObjects.empty() || !mGetter ? T() : mGetter(mObjects[0]); }
        void setValue(const T& v) override;
        bool detectChange() override;
        bool valuesAgree() const override;
        std::vector<int> toInts() const override;

    private:
        T valueOf(size_t i) const { return mGetter ? mGetter(mObjects[i]) : T(); }
        std::vector<Obj*> mObjects;
        Function<T(Obj*)> mGetter;
        Function<void(Obj*, T)> mSetter;
        std::vector<T> mLast;
    };

    // Every element of a caller-owned array (which must outlive the binding).
    template <typename T>
    class MultiValueConverter final : public ConverterTyped<T> {
    public:
        explicit MultiValueConverter(std::vector<T>& values) : mValues(&values), mLast(values) {}
        T getValue() const override { return mValues->empty() ? T() : (*mValues)[0]; }
        void setValue(const T& v) override
        {
            for (T& value : *mValues)
                value = v;
        }
        bool detectChange() override;
        bool valuesAgree() const override;
        std::vector<int> toInts() const override;

    private:
        std::vector<T>* mValues;
        std::vector<T> mLast;
    };

    ValueTracker() { trackValue(mOwnValue); }

    template <typename T>
    void trackValue(T& variable)
    {
        mConverter = new ValueConverter<T>(variable);
        newValueTracked();
    }
    template <typename T>
    void trackLambda(const Function<T()>& getter, const Function<void(T)>& setter)
    {
        mConverter = new LambdaConverter<T>(getter, setter);
        newValueTracked();
    }
    template <typename Obj, typename T, typename Base>
    void trackMulti(const std::vector<Base*>& objects, const Function<T(Obj*)>& getter,
                    const Function<void(Obj*, T)>& setter)
    {
        std::vector<Obj*> typed;
        for (Base* b : objects)
            typed.push_back(static_cast<Obj*>(b));
        mConverter = new MultiLambdaConverter<Obj, T>(std::move(typed), getter, setter);
        newValueTracked();
    }
    // Binds every element of the array; unlike the other bindings this one does not call
    // newValueTracked.
    template <typename T>
    void trackMulti(std::vector<T>& values)
    {
        mConverter = new MultiValueConverter<T>(values);
    }
    // Called after each new binding; controls refresh what they show.
    virtual void newValueTracked() {}
    Converter& getConverter() const { return *mConverter; }

private:
    SmartReference<Converter> mConverter;
    float mOwnValue = 0.0f;
};

extern template class ValueTracker::ConverterTyped<bool>;
extern template class ValueTracker::ConverterTyped<int>;
extern template class ValueTracker::ConverterTyped<unsigned>;
extern template class ValueTracker::ConverterTyped<float>;
extern template class ValueTracker::ConverterTyped<ValueTracker::HexInt>;
extern template class ValueTracker::ConverterTyped<std::string>;

// ---- Implementation ----

template <typename T>
bool ValueTracker::ValueConverter<T>::detectChange()
{
    const T now = *mVariable;
    bool same = now == mLast;
    if constexpr (std::is_same_v<T, float>)
        same = same || (std::isnan(now) && std::isnan(mLast));
    if (same)
        return false;
    mLast = now;
    return true;
}

template <typename T>
bool ValueTracker::LambdaConverter<T>::detectChange()
{
    if (!mGetter)
        return false;
    const T now = mGetter();
    if (now == mLast)
        return false;
    mLast = now;
    return true;
}

namespace valuetracker_detail {

// Several targets: any target that differs from its last seen value is a change, after
// which every last seen value becomes the first target's value (so targets that disagree
// report a change on every check). Float compares by value; a NaN first value over a NaN
// last seen value is not a change.
template <typename T, typename ValueOf>
bool detectMultiChange(size_t count, const ValueOf& valueOf, std::vector<T>& last)
{
    bool changed = false;
    for (size_t i = 0; i < count && i < last.size(); ++i)
        changed = changed || !(valueOf(i) == last[i]);
    changed = changed || count != last.size();
    if (!changed)
        return false;
    const T first = count ? valueOf(0) : T();
    if constexpr (std::is_same_v<T, float>) {
        bool lastNaN = false;
        for (const T& l : last)
            lastNaN = lastNaN || std::isnan(l);
        if (std::isnan(first) && lastNaN)
            return false;
    }
    last.assign(count, first);
    return true;
}

template <typename T, typename ValueOf>
bool multiValuesAgree(size_t count, const ValueOf& valueOf)
{
    if (count < 2)
        return true;
    const T first = valueOf(0);
    for (size_t i = 1; i < count; ++i)
        if (!(valueOf(i) == first))
            return false;
    return true;
}

template <typename T, typename ValueOf>
std::vector<int> multiToInts(size_t count, const ValueOf& valueOf)
{
    std::vector<int> out;
    for (size_t i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<T, std::string>)
            out.push_back(std::atoi(valueOf(i).c_str()));
        else
            out.push_back(int(valueOf(i)));
    }
    return out;
}

}  // namespace valuetracker_detail

template <typename T>
bool ValueTracker::MultiValueConverter<T>::detectChange()
{
    const std::vector<T>& values = *mValues;
    return valuetracker_detail::detectMultiChange<T>(values.size(), [&](size_t i) { return values[i]; }, mLast);
}

template <typename T>
bool ValueTracker::MultiValueConverter<T>::valuesAgree() const
{
    const std::vector<T>& values = *mValues;
    return valuetracker_detail::multiValuesAgree<T>(values.size(), [&](size_t i) { return values[i]; });
}

template <typename T>
std::vector<int> ValueTracker::MultiValueConverter<T>::toInts() const
{
    const std::vector<T>& values = *mValues;
    return valuetracker_detail::multiToInts<T>(values.size(), [&](size_t i) { return values[i]; });
}

template <typename Obj, typename T>
ValueTracker::MultiLambdaConverter<Obj, T>::MultiLambdaConverter(std::vector<Obj*> objects,
                                                                 const Function<T(Obj*)>& getter,
                                                                 const Function<void(Obj*, T)>& setter)
    : mObjects(std::move(objects)), mGetter(getter), mSetter(setter)
{
    for (size_t i = 0; i < mObjects.size(); ++i)
        mLast.push_back(valueOf(i));
}

template <typename Obj, typename T>
void ValueTracker::MultiLambdaConverter<Obj, T>::setValue(const T& v)
{
    if (mSetter)
        for (Obj* o : mObjects)
            mSetter(o, v);
}

template <typename Obj, typename T>
bool ValueTracker::MultiLambdaConverter<Obj, T>::detectChange()
{
    return valuetracker_detail::detectMultiChange<T>(mObjects.size(), [this](size_t i) { return valueOf(i); }, mLast);
}

template <typename Obj, typename T>
bool ValueTracker::MultiLambdaConverter<Obj, T>::valuesAgree() const
{
    return valuetracker_detail::multiValuesAgree<T>(mObjects.size(), [this](size_t i) { return valueOf(i); });
}

template <typename Obj, typename T>
std::vector<int> ValueTracker::MultiLambdaConverter<Obj, T>::toInts() const
{
    return valuetracker_detail::multiToInts<T>(mObjects.size(), [this](size_t i) { return valueOf(i); });
}

}  // namespace qorv
