/*
 * Exercises the process-wide resource registry with resources that log their own destruction and
 * reloading. The registry is static and outlives each case, so the fixture empties it before and
 * after every test. A test keeps a resource in a SmartReference when it should survive removal,
 * and passes a bare new object to store when the registry is to be its only owner; reference
 * counts and the destruction log then show who let go of it. Later cases let destructors and
 * reloads call back into the registry, to check that its walks continue from the live map.
 */
#include "core/Resource.h"

#include "core/Log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Packs the characters with the first in the most significant byte, so "TEXR" gives 0x54455852.
// The array bound of 5 fits a four-letter literal with its terminator, and the cast through
// uint8_t keeps a negative char from sign-extending over the other bytes.
constexpr uint32_t fourCC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
           uint32_t(uint8_t(code[3]));
}

constexpr uint32_t kTexture = fourCC("TEXR");
constexpr uint32_t kTextureSet = fourCC("TEXS");
constexpr uint32_t kSky = fourCC("SKYB");

// Kept apart from the resources that write to it, so a test can still read what happened to an
// object after it is gone.
struct Events {
    std::vector<std::string> destroyed;  // labels in destruction order
    std::vector<std::string> reloaded;
};

// A resource whose type, reload result and callbacks the test chooses. It refers to the Events it
// was given, which must therefore outlive it.
class TestResource : public Resource {
public:
    TestResource(Events& events, std::string label, uint32_t type = kTexture)
        : mEvents(events), mLabel(std::move(label)), mType(type)
    {
    }
    ~TestResource() override
    {
        // Logged before the callback, so anything the callback destroys appears later in the list.
        mEvents.destroyed.push_back(mLabel);
        if (onDestroy)
            onDestroy();
    }
    uint32_t getType() const override { return mType; }
    bool reload() override
    {
        // Logged whatever the result, so a failed reload is listed too.
        mEvents.reloaded.push_back(mLabel);
        if (onReload)
            onReload();
        return reloadSucceeds;
    }

    Events& mEvents;
    std::string mLabel;
    uint32_t mType;
    bool reloadSucceeds = true;
    std::function<void()> onReload;
    std::function<void()> onDestroy;
    std::vector<SmartReference<Resource>> parts;  // a texture set's textures
};

// A kind that keeps the base reload.
class PlainResource : public Resource {
public:
    uint32_t getType() const override { return kSky; }
};

class ResourceRegistry : public ::testing::Test {
protected:
    void SetUp() override { emptyRegistry(); }
    // Has to run while the fixture's members exist: resources still stored write to mEvents when
    // they are destroyed.
    void TearDown() override { emptyRegistry(); }

    static void emptyRegistry()
    {
        // Removing the entry just returned is allowed during a walk.
        SmartReference<SmartReferenceObject> state;
        const char* name = nullptr;
        // iterate has already moved its iterator past the returned entry, so erasing that entry
        // leaves the walk valid. The removal may free the text behind name, but the next call sets
        // name again before it is used.
        while (Resource::iterate(state, &name))
            Resource::remove(name);
    }

    static std::vector<std::string> keys()
    {
        // Holds copies of the names, so the result remains usable after the entries and their key
        // text are gone.
        std::vector<std::string> out;
        SmartReference<SmartReferenceObject> state;
        const char* name = nullptr;
        while (Resource::iterate(state, &name))
            out.push_back(name);
        return out;
    }

    // The result has no owner yet: give it to a SmartReference or to store, whose reference then
    // governs its lifetime.
    TestResource* make(const std::string& label, uint32_t type = kTexture)
    {
        return new TestResource(mEvents, label, type);
    }

    // Asks by label and not by pointer, because the object may no longer exist.
    bool destroyed(const std::string& label) const
    {
        for (const auto& d : mEvents.destroyed)
            if (d == label)
                return true;
        return false;
    }

    Events mEvents;
};

TEST_F(ResourceRegistry, StoreAndGetByExactName)
{
    SmartReference<TestResource> a(make("a"));
    std::string name = "textures/Wood.png";
    Resource::store(a, name.c_str());

    EXPECT_EQ(Resource::get("textures/Wood.png"), a.get());
    EXPECT_EQ(a->refCount, 2) << "the registry holds one reference";
    ASSERT_NE(a->getKey(), nullptr);
    EXPECT_NE(a->getKey(), name.c_str()) << "the key is the resource's own copy";
    // Changing the caller's string shows that the stored key does not depend on it.
    name[0] = 'X';
    EXPECT_STREQ(a->getKey(), "textures/Wood.png");
    EXPECT_EQ(Resource::get("textures/wood.png"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(Resource::get(nullptr), nullptr);
    EXPECT_EQ(Resource::get("textures/Wood"), nullptr);

    // Ignored calls.
    Resource::store(nullptr, "x");
    Resource::store(a, nullptr);
    EXPECT_EQ(keys(), std::vector<std::string>{"textures/Wood.png"});
}

TEST_F(ResourceRegistry, StoringUnderATakenNameKeepsTheFirstResource)
{
    SmartReference<TestResource> a(make("a"));
    Resource::store(a, "N");
    {
        SmartReference<TestResource> b(make("b"));
        Resource::store(b, "N");
        EXPECT_EQ(Resource::get("N"), a.get());
        EXPECT_STREQ(b->getKey(), "N");
        EXPECT_TRUE(Resource::isCached(b)) << "names are compared, not resources";
        // Only b's own handle counts here: the taken name gave b no entry, and the reference store
        // held during the call is released.
        EXPECT_EQ(b->refCount, 1);
    }
    EXPECT_TRUE(destroyed("b"));

    // A resource that nobody else holds is destroyed when it is not stored.
    Resource::store(make("c"), "N");
    EXPECT_TRUE(destroyed("c"));
    EXPECT_EQ(Resource::get("N"), a.get());
    EXPECT_FALSE(destroyed("a"));
}

TEST_F(ResourceRegistry, StoringUnderANewNameMovesTheEntry)
{
    TestResource* a = make("a");  // held by the registry alone
    Resource::store(a, "N");
    // store holds its own reference while it moves the entry. Without it, erasing "N" would
    // release the last reference and destroy the object before it could go under "M".
    Resource::store(a, "M");
    EXPECT_EQ(Resource::get("N"), nullptr);
    EXPECT_EQ(Resource::get("M"), a);
    EXPECT_EQ(a->refCount, 1);

    // Storing under its own key text reuses it.
    const char* key = a->getKey();
    Resource::store(a, key);
    // Compared by pointer: store erases and adds the entry again, but skips the key copy when the
    // name is the key text itself.
    EXPECT_EQ(a->getKey(), key);
    EXPECT_EQ(Resource::get("M"), a);
    EXPECT_EQ(a->refCount, 1);

    // A name that overlaps the old key text is copied before that text is freed.
    Resource::store(a, "longer/name");
    // Offset 7 skips "longer/", so the argument points at "name" inside the very text being
    // replaced.
    Resource::store(a, a->getKey() + 7);
    EXPECT_STREQ(a->getKey(), "name");
    EXPECT_EQ(keys(), std::vector<std::string>{"name"});
    EXPECT_TRUE(mEvents.destroyed.empty());
}

TEST_F(ResourceRegistry, RemoveByNameAndByResource)
{
    SmartReference<TestResource> held(make("held"));
    Resource::store(held, "held");
    Resource::store(make("only"), "only");

    EXPECT_FALSE(Resource::remove("missing"));
    // The cast selects the overload, since a bare nullptr would fit both remove functions.
    EXPECT_FALSE(Resource::remove(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(Resource::remove("only"));
    EXPECT_TRUE(destroyed("only")) << "the registry held the last reference";

    SmartReference<TestResource> keyless(make("keyless"));
    EXPECT_FALSE(Resource::remove(keyless.get()));
    EXPECT_FALSE(Resource::remove(static_cast<Resource*>(nullptr)));

    EXPECT_TRUE(Resource::remove(held.get()));
    EXPECT_EQ(Resource::get("held"), nullptr);
    EXPECT_STREQ(held->getKey(), "held") << "the resource keeps its key";
    EXPECT_EQ(held->refCount, 1);
    // The key still reads "held", but no entry is found under it.
    EXPECT_FALSE(Resource::remove(held.get())) << "no longer stored";
}

TEST_F(ResourceRegistry, Rename)
{
    // A stored resource held only by the registry survives its rename.
    TestResource* a = make("a");
    Resource::store(a, "N");
    // rename keeps a temporary reference between erasing "N" and storing under "M", so the count
    // does not reach zero in between.
    Resource::rename(a, "M");
    EXPECT_EQ(Resource::get("N"), nullptr);
    EXPECT_EQ(Resource::get("M"), a);
    EXPECT_STREQ(a->getKey(), "M");
    EXPECT_EQ(a->refCount, 1);

    // Renaming to its own key text must copy before freeing.
    Resource::rename(a, a->getKey());
    EXPECT_EQ(Resource::get("M"), a);

    // Renaming onto a taken name displaces the resource stored there.
    SmartReference<TestResource> b(make("b"));
    Resource::store(b, "B");
    Resource::store(make("c"), "C");
    // rename erases the entry under "B" before it stores a there; store alone would leave b in
    // place, because a taken name keeps its resource.
    Resource::rename(a, "B");
    EXPECT_EQ(Resource::get("B"), a);
    EXPECT_EQ(Resource::get("M"), nullptr);
    EXPECT_EQ(b->refCount, 1) << "b left the registry";
    Resource::rename(a, "C");
    EXPECT_EQ(Resource::get("C"), a);
    EXPECT_TRUE(destroyed("c"));
    EXPECT_FALSE(destroyed("a"));

    // A resource that was never stored only changes its key.
    SmartReference<TestResource> loose(make("loose"));
    // With no entry of its own to move, the resource gets the new key and rename stops there.
    Resource::rename(loose, "L");
    EXPECT_STREQ(loose->getKey(), "L");
    EXPECT_EQ(Resource::get("L"), nullptr);
    EXPECT_EQ(loose->refCount, 1);

    Resource::rename(nullptr, "x");
    Resource::rename(loose, nullptr);
    EXPECT_STREQ(loose->getKey(), "L");
    EXPECT_EQ(keys(), std::vector<std::string>{"C"});
}

TEST_F(ResourceRegistry, ResourceWithAStaleKeyLeavesTheStoredOneAlone)
{
    // b ends up with the key "N" without being stored under it; nothing done
    // to b may take a, held by the registry alone, out of the registry.
    const struct {
        const char* operation;
        std::function<void(Resource*)> apply;
        // Of the four operations only store creates an entry for b; rename stores a resource again
        // only if it was stored before.
        bool bStoredUnderM;
    } cases[] = {
        {"store under another name", [](Resource* b) { Resource::store(b, "M"); }, true},
        {"remove", [](Resource* b) { EXPECT_FALSE(Resource::remove(b)); }, false},
        {"clearKey", [](Resource* b) { b->clearKey(); }, false},
        {"rename", [](Resource* b) { Resource::rename(b, "M"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // The registry is emptied before the log is reset, because this destroys the previous
        // round's "a", whose label would otherwise count against the new round.
        emptyRegistry();
        mEvents = Events();
        // "a" must take the name first, so that the later store gives b the key but no entry.
        Resource::store(make("a"), "N");
        SmartReference<TestResource> b(make("b"));
        Resource::store(b, "N");
        ASSERT_STREQ(b->getKey(), "N");

        c.apply(b);

        EXPECT_FALSE(destroyed("a"));
        ASSERT_NE(Resource::get("N"), nullptr);
        EXPECT_EQ(static_cast<TestResource*>(Resource::get("N"))->mLabel, "a");
        EXPECT_EQ(Resource::get("M") == b.get(), c.bStoredUnderM);
    }
}

TEST_F(ResourceRegistry, IsCachedComparesNames)
{
    EXPECT_FALSE(Resource::isCached(nullptr));
    SmartReference<TestResource> a(make("a"));
    EXPECT_FALSE(Resource::isCached(a));
    Resource::store(a, "A");
    EXPECT_TRUE(Resource::isCached(a));
    Resource::remove("A");
    EXPECT_FALSE(Resource::isCached(a)) << "keeps its key but is no longer stored";
}

TEST_F(ResourceRegistry, ClearKey)
{
    SmartReference<TestResource> held(make("held"));
    Resource::store(held, "H");
    held->clearKey();
    EXPECT_EQ(held->getKey(), nullptr);
    EXPECT_EQ(Resource::get("H"), nullptr);
    EXPECT_EQ(held->refCount, 1);
    held->clearKey();  // no key: nothing

    // When the registry holds the last reference, the object goes only after
    // clearKey has finished with it.
    TestResource* only = make("only");
    Resource::store(only, "O");
    // The pointer dangles after this call, so the checks below look only at the log and the
    // registry.
    only->clearKey();
    EXPECT_TRUE(destroyed("only"));
    EXPECT_TRUE(keys().empty());
}

TEST_F(ResourceRegistry, IterateWalksInByteOrder)
{
    SmartReference<SmartReferenceObject> state;
    EXPECT_EQ(Resource::iterate(state), nullptr) << "empty registry";
    // A new walk needs an empty state: the old one stays at the map's end even after entries are
    // added.
    state = nullptr;

    std::vector<TestResource*> stored;
    for (const char* name : {"b", "a", "B", "a/x", "a.png"}) {
        stored.push_back(make(name));
        Resource::store(stored.back(), name);
    }
    std::vector<std::string> walked;
    std::vector<std::string> labels;
    const char* name = nullptr;
    while (Resource* r = Resource::iterate(state, &name)) {
        walked.push_back(name);
        labels.push_back(static_cast<TestResource*>(r)->mLabel);
        EXPECT_EQ(name, r->getKey()) << "the walk hands out the stored key text";
    }
    // In strcmp order 'B' (66) precedes 'a' (97), a prefix precedes its extensions, and '.' (46)
    // precedes '/' (47).
    EXPECT_EQ(walked, (std::vector<std::string>{"B", "a", "a.png", "a/x", "b"}));
    EXPECT_EQ(labels, walked);
    EXPECT_EQ(Resource::iterate(state), nullptr) << "stays at the end";
}

TEST_F(ResourceRegistry, ClearCacheRemovesOneTypeWhoeverHoldsIt)
{
    SmartReference<TestResource> heldTexture(make("heldTexture", kTexture));
    Resource::store(heldTexture, "t1");
    Resource::store(make("texture", kTexture), "t2");
    Resource::store(make("sky", kSky), "s1");

    // Type 0 is a wildcard for cleanCache only; here it is compared like any other type.
    Resource::clearCache(0);
    EXPECT_EQ(keys().size(), 3u) << "no resource has type 0";

    Resource::clearCache(kTexture);
    EXPECT_EQ(keys(), std::vector<std::string>{"s1"});
    EXPECT_TRUE(destroyed("texture"));
    EXPECT_FALSE(destroyed("heldTexture"));
    EXPECT_EQ(heldTexture->refCount, 1);
}

TEST_F(ResourceRegistry, CleanCacheEvictsWhatOnlyTheRegistryHolds)
{
    SmartReference<TestResource> heldTexture(make("heldTexture", kTexture));
    Resource::store(heldTexture, "held.png");
    Resource::store(make("texture", kTexture), "only.png");
    Resource::store(make("sky", kSky), "sky.hdr");

    Resource::cleanCache(kTexture);
    EXPECT_EQ(keys(), (std::vector<std::string>{"held.png", "sky.hdr"})) << "another type stays even unreferenced";
    EXPECT_TRUE(destroyed("texture"));

    std::string log;
    Log::getBuffer(log, false);
    // The message is written before the eviction, which can free the name it prints.
    EXPECT_NE(log.find("evicting resource: only.png\n"), std::string::npos);

    // Type 0 matches both remaining resources, but "held.png" has two references and only a count
    // of at most 1 is evicted.
    Resource::cleanCache(0);
    EXPECT_EQ(keys(), std::vector<std::string>{"held.png"});
    EXPECT_TRUE(destroyed("sky"));
}

TEST_F(ResourceRegistry, CleanCacheFollowsReferencesThatEvictionsRelease)
{
    // A texture set holds its textures; once the set goes, they are held by
    // the registry alone and go too, whether they come before or after the set.
    const struct {
        const char* setName;
        const char* textureNames[2];
    } layouts[] = {
        {"set", {"set/0.png", "set/1.png"}},  // textures after the set
        {"tiles", {"a.png", "b.png"}},        // textures before the set
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.setName);
        mEvents = Events();
        TestResource* set = make("set", kTextureSet);
        for (const char* textureName : layout.textureNames) {
            TestResource* texture = make(textureName);
            Resource::store(texture, textureName);
            // Raises the texture's count to 2, so cleanCache cannot evict it while the set is
            // alive.
            set->parts.emplace_back(texture);
        }
        Resource::store(set, layout.setName);

        // "set" sorts before its textures, so one pass evicts it and then finds them at count 1.
        // "tiles" sorts after them: the first pass sees them at count 2 and keeps them, evicts the
        // set, and a second pass takes them.
        Resource::cleanCache(0);
        EXPECT_TRUE(keys().empty());
        ASSERT_EQ(mEvents.destroyed.size(), 3u);
        // The textures still have the registry's reference when the set dies, so they can only
        // follow it.
        EXPECT_EQ(mEvents.destroyed[0], "set");
    }
}

TEST_F(ResourceRegistry, EvictionSurvivesDestructorsThatChangeTheRegistry)
{
    // Destroying "a" removes "b", the entry the walk would visit next, and
    // stores a fresh resource; the walk must go on from the live map.
    TestResource* a = make("a");
    a->onDestroy = [this] {
        Resource::remove("b");
        Resource::store(make("late"), "late");
    };
    Resource::store(a, "a");
    Resource::store(make("b"), "b");
    SmartReference<TestResource> c(make("c"));
    Resource::store(c, "c");

    // Once "a" is gone the walk looks up the first key above "a". That is now "c", which has two
    // references and stays; "late" sorts behind it and is evicted in the same pass. An iterator to
    // "b" saved before the release would be invalid.
    Resource::cleanCache(0);
    EXPECT_TRUE(destroyed("a"));
    EXPECT_TRUE(destroyed("b"));
    EXPECT_TRUE(destroyed("late"));
    EXPECT_EQ(keys(), std::vector<std::string>{"c"});

    a = make("a");
    a->onDestroy = [] { Resource::remove("b"); };
    Resource::store(a, "a");
    Resource::store(make("b"), "b");
    // The walk goes from "a" straight to "c", because "b" left with "a". This time c loses its
    // entry as well, and its handle keeps it alive.
    Resource::clearCache(kTexture);
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(c->refCount, 1);
}

TEST_F(ResourceRegistry, ReloadAllReloadsOneTypeInKeyOrderAndReportsFailures)
{
    TestResource* failing = make("failing");
    failing->reloadSucceeds = false;
    // Stored out of key order, so the reload order checked below cannot come from the order of
    // insertion.
    Resource::store(failing, "b/broken.png");
    Resource::store(make("first"), "a/first.png");
    Resource::store(make("last"), "c/last.png");
    Resource::store(make("sky", kSky), "a/sky.hdr");
    // A reload may load and store further resources.
    static_cast<TestResource*>(Resource::get("a/first.png"))->onReload = [this] {
        // Sorts directly behind "a/first.png", so the walk meets it next and passes over it, as
        // its type is not the one being reloaded.
        Resource::store(make("included", kSky), "a/include.h");
    };
    // Clears errors left by earlier work, so the text read below stems from this reload.
    Log::clearLastError();

    Resource::reloadAll(kTexture);

    EXPECT_EQ(mEvents.reloaded, (std::vector<std::string>{"first", "failing", "last"}));
    std::string lastError;
    Log::getLastError(lastError);
    // "last" is reloaded after the failure, but a success logs no error, so this message is still
    // the latest.
    EXPECT_EQ(lastError, "resource (b/broken.png) failed to reload!");
    EXPECT_EQ(Resource::get("b/broken.png"), failing) << "a failed reload stays stored";
    EXPECT_NE(Resource::get("a/include.h"), nullptr);

    // The base reload does nothing and reports failure.
    PlainResource* plain = new PlainResource;
    // Storing gives the object an owner, so emptying the registry in TearDown releases it.
    Resource::store(plain, "plain");
    EXPECT_FALSE(plain->reload());
}

}  // namespace
}  // namespace qorv
