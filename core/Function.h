#pragma once
// Type-erased callable over a call signature.
//
// A bound lambda or function object lives in a heap CallableFunc that holds
// its captures by value. Copying a Function duplicates the callable (and its
// captures). Calling an empty Function does nothing and returns the result
// type's default value (false, 0, null).

#include <cstddef>
#include <type_traits>
#include <utility>

namespace qorv {

template <class Signature>
class Function;

template <class R, class... Args>
class Function<R(Args...)> {
public:
    class Callable {
    public:
        virtual ~Callable() = default;
        virtual R invoke(Args... args) = 0;
        // A new heap copy with copies of everything captured.
        virtual Callable* duplicate() const = 0;
    };

    template <class F>
    class CallableFunc final : public Callable {
    public:
        explicit CallableFunc(const F& function) : mFunction(function) {}
        explicit CallableFunc(F&& function) : mFunction(std::move(function)) {}
        R invoke(Args... args) override
        {
            if constexpr (std::is_void_v<R>)
                mFunction(std::forward<Args>(args)...);
            else
                return mFunction(std::forward<Args>(args)...);
        }
        Callable* duplicate() const override { return new CallableFunc(mFunction); }

    private:
        F mFunction;
    };

    Function() = default;
    Function(std::nullptr_t) {}

    // Binds a lambda or function object. A Function of another, compatible
    // signature is bound the same way: the new callable wraps a duplicate of
    // it, and exists even when that function is empty (calling it then does
    // nothing).
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, Function> && !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
                 std::is_copy_constructible_v<std::decay_t<F>> &&
                 (std::is_void_v<R> || std::is_invocable_r_v<R, std::decay_t<F>&, Args...>) &&
                 std::is_invocable_v<std::decay_t<F>&, Args...>)
    Function(F&& function) : mCallable(new CallableFunc<std::decay_t<F>>(std::forward<F>(function)))
    {
    }

    Function(const Function& other) : mCallable(other.mCallable ? other.mCallable->duplicate() : nullptr) {}
    Function(Function&& other) noexcept : mCallable(other.mCallable) { other.mCallable = nullptr; }
    ~Function() { delete mCallable; }

    Function& operator=(const Function& other)
    {
        if (this != &other)
            reset(other.mCallable ? other.mCallable->duplicate() : nullptr);
        return *this;
    }
    Function& operator=(Function&& other) noexcept
    {
        if (this != &other) {
            Callable* taken = other.mCallable;
            other.mCallable = nullptr;
            reset(taken);
        }
        return *this;
    }
    Function& operator=(std::nullptr_t)
    {
        reset(nullptr);
        return *this;
    }
    template <class F>
        requires std::is_constructible_v<Function, F&&> && (!std::is_same_v<std::decay_t<F>, Function>) &&
                 (!std::is_same_v<std::decay_t<F>, std::nullptr_t>)
    Function& operator=(F&& function)
    {
        Function bound(std::forward<F>(function));
        return *this = std::move(bound);
    }

    R operator()(Args... args) const
    {
        if (!mCallable) {
            if constexpr (std::is_void_v<R>) {
                return;
            } else {
                static_assert(std::is_default_constructible_v<R>, "an empty Function returns a default result");
                return R();
            }
        }
        return mCallable->invoke(std::forward<Args>(args)...);
    }

    explicit operator bool() const { return mCallable != nullptr; }

private:
    // Installs the new callable before destroying the old one, so captures
    // whose destructors look at this Function see it consistent.
    void reset(Callable* callable)
    {
        Callable* old = mCallable;
        mCallable = callable;
        delete old;
    }

    Callable* mCallable = nullptr;
};

} // namespace qorv
