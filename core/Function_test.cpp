/*
 * Pins down how a Function behaves when empty, copied, moved, reset and converted to another
 * signature. Captured state is watched in two ways: through a counter that lives inside a lambda,
 * and through the reference count of a Payload that a lambda holds. Each test builds its own
 * callables, so nothing is shared between tests.
 */
#include "core/Function.h"

#include <gtest/gtest.h>

#include <string>

#include "core/SmartReference.h"

namespace qorv {
namespace {

class Payload : public SmartReferenceObject {
public:
    int value = 0;
};

TEST(Function, EmptyFunctionsReturnTheDefaultResult)
{
    Function<bool()> flag;
    Function<int(int)> number;
    Function<const char*()> text;
    Function<std::string(int)> name;
    Function<void(int)> action = nullptr;

    EXPECT_FALSE(flag);
    EXPECT_FALSE(flag());
    EXPECT_EQ(number(5), 0);
    EXPECT_EQ(text(), nullptr);
    EXPECT_EQ(name(1), "");
    action(3);
}

TEST(Function, CopiesDuplicateTheCapturedState)
{
    // n lives inside the callable, so each result tells whose state was used: the copy is taken at
    // n = 2 and gives 3 and 4, while counter itself goes on from 2 to 3.
    Function<int()> counter = [n = 0]() mutable { return ++n; };
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(counter(), 2);

    Function<int()> copy = counter;
    EXPECT_EQ(copy(), 3);
    EXPECT_EQ(copy(), 4);
    EXPECT_EQ(counter(), 3) << "the copy has its own captures";

    copy = counter;
    EXPECT_EQ(copy(), 4);

    const Function<int()>& self = copy;
    // Self-assignment must keep n at 4, so that the next call gives 5.
    copy = self;
    EXPECT_EQ(copy(), 5);

    Function<int()> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(moved(), 6);
}

TEST(Function, CapturesLiveExactlyAsLongAsTheirCallables)
{
    SmartReference<Payload> payload(new Payload);
    {
        Function<int()> reader = [payload]() { return payload->value; };
        EXPECT_EQ(payload->refCount, 2);
        Function<int()> copy = reader;
        EXPECT_EQ(payload->refCount, 3);
        // A new target drops the old capture at once, not at the end of the scope: the count falls
        // from 3 to 2.
        copy = [] { return -1; };
        EXPECT_EQ(payload->refCount, 2);
        payload->value = 7;
        EXPECT_EQ(reader(), 7);
        reader = nullptr;
        EXPECT_EQ(payload->refCount, 1);
        reader = [payload]() { return payload->value; };
        EXPECT_EQ(payload->refCount, 2);
    }
    EXPECT_EQ(payload->refCount, 1);
}

TEST(Function, ArgumentsByValueAreHeldOnlyForTheCall)
{
    SmartReference<Payload> payload(new Payload);
    int countDuringCall = 0;
    Function<void(SmartReference<Payload>, std::string)> take =
        [&countDuringCall](SmartReference<Payload> p, std::string s) {
            countDuringCall = p->refCount;
            p->value = static_cast<int>(s.size());
        };
    take(payload, "four");
    // The caller and the parameter account for two references; more may exist while the argument
    // is passed on, but none may outlast the call.
    EXPECT_GE(countDuringCall, 2);
    EXPECT_EQ(payload->refCount, 1);
    EXPECT_EQ(payload->value, 4);
}

TEST(Function, ConvertsFromACompatibleSignature)
{
    int received = 0;
    Function<bool(unsigned)> unsignedTaker = [&received](unsigned v) {
        received = static_cast<int>(v);
        return true;
    };
    Function<void(int)> signedCaller = unsignedTaker;
    signedCaller(42);
    EXPECT_EQ(received, 42);

    Function<int(int)> widened = unsignedTaker;
    EXPECT_EQ(widened(3), 1);

    // The wrapper exists even around an empty function; calling it does nothing.
    Function<bool(unsigned)> empty;
    Function<int(int)> wrappedEmpty = empty;
    EXPECT_TRUE(wrappedEmpty);
    // The empty inner function yields false, which the wrapper converts to 0.
    EXPECT_EQ(wrappedEmpty(9), 0);
}

} // namespace
} // namespace qorv
