/*
 * Checks the store's contract through its public calls: refusal while disabled, handing over,
 * collisions, type mismatches and release. The store is global, so the fixture disables it after
 * each test. Logged errors are checked by clearing the last one just before the call under test.
 */
#include "scene/StasisLocker.h"

#include "scene/SceneTestSupport.h"

#include <gtest/gtest.h>

using namespace qorv;

namespace {

struct Payload : SmartReferenceObject {
    explicit Payload(int* destroyed) : destroyed(destroyed) {}
    // Counts through a pointer, so the test's integer must outlive the payload.
    ~Payload() override { ++*destroyed; }
    int* destroyed;
};

struct StasisTest : ::testing::Test {
    void TearDown() override { StasisLocker::disable(); }
};

TEST_F(StasisTest, DisabledStoreRefusesAndFindsNothing)
{
    EXPECT_FALSE(StasisLocker::store(42, 1));
    EXPECT_FALSE(StasisLocker::isEnabled());
    int out = 0;
    EXPECT_FALSE(StasisLocker::retrieve(out, 1, true));
}

TEST_F(StasisTest, RetrieveWithRemoveHandsThePayloadOverOnce)
{
    StasisLocker::enable();
    StasisLocker::enable();  // a second enable keeps what is stored
    ASSERT_TRUE(StasisLocker::store(42, 7));
    int out = 0;
    EXPECT_TRUE(StasisLocker::retrieve(out, 7, false));
    EXPECT_EQ(out, 42);
    // Reset so that the next 42 must come from the second retrieve.
    out = 0;
    EXPECT_TRUE(StasisLocker::retrieve(out, 7, true));
    EXPECT_EQ(out, 42);
    EXPECT_FALSE(StasisLocker::retrieve(out, 7, true));
}

TEST_F(StasisTest, ACollisionKeepsNeitherPayload)
{
    StasisLocker::enable();
    EXPECT_TRUE(StasisLocker::store(1, 5));
    Log::clearLastError();
    EXPECT_FALSE(StasisLocker::store(2, 5));
    EXPECT_NE(qorv::testing::lastError().find("StasisLocker hash collision"), std::string::npos);
    int out = 0;
    EXPECT_FALSE(StasisLocker::retrieve(out, 5, false));
}

TEST_F(StasisTest, ATypeMismatchIsLoggedAndNotFound)
{
    StasisLocker::enable();
    ASSERT_TRUE(StasisLocker::store(1.5f, 9));
    // A value the store does not hold, to show that a mismatch leaves the output alone.
    int out = 3;
    Log::clearLastError();
    EXPECT_FALSE(StasisLocker::retrieve(out, 9, true));
    EXPECT_EQ(out, 3);
    EXPECT_NE(qorv::testing::lastError().find("Stasis::retrieve payload is of type"), std::string::npos);
    // The stored type this time, so a failure can only mean that the record is gone.
    float f = 0;
    EXPECT_FALSE(StasisLocker::retrieve(f, 9, false));  // removed all the same
}

TEST_F(StasisTest, DisableReleasesWhatIsLeft)
{
    int destroyed = 0;
    StasisLocker::enable();
    {
        // The inner scope drops the test's own reference, leaving the store's as the last.
        SmartReference<Payload> p(new Payload(&destroyed));
        ASSERT_TRUE(StasisLocker::store(p, 3));
    }
    EXPECT_EQ(destroyed, 0);
    StasisLocker::disable();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(StasisLocker::isEnabled());
    // Goes to the untyped call because the typed one always wraps its value and cannot pass null.
    EXPECT_FALSE(StasisLocker::storeUntyped(nullptr, 1));
}

}  // namespace
