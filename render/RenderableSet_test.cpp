/*
 * Checks the shading group runs of a RenderableSet on its three ways of being filled: a scan of
 * existing entries, sorted appending, and splitting one set into several. Runs are compared as
 * {group, first entry, count}.
 */
#include "render/RenderableSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

using GroupRun = RenderableSet::ShadingGroupInfo;

RenderableInfo entry(uint32_t group, uint32_t index)
{
    RenderableInfo info;
    info.shadingGroup = group;
    info.index = index;
    return info;
}

TEST(RenderableSet, GroupIndexHasOneRunPerGroupChange)
{
    struct Case {
        std::vector<uint32_t> groups;
        std::vector<GroupRun> runs;
    };
    // Runs follow changes and nothing is sorted: groups 1, 2, 1 give three runs, with group 1
    // listed twice.
    const Case cases[] = {
        {{0, 0, 1, 1, 1, 2}, {{0, 0, 2}, {1, 2, 3}, {2, 5, 1}}},
        {{}, {}},
        {{4}, {{4, 0, 1}}},
        {{1, 2, 1}, {{1, 0, 1}, {2, 1, 1}, {1, 2, 1}}},
        {{~0u, ~0u, 0}, {{~0u, 0, 2}, {0, 2, 1}}},  // the largest group number is an ordinary group
    };
    for (const Case& c : cases) {
        RenderableSet set;
        for (uint32_t i = 0; i < c.groups.size(); ++i)
            set.renderables.push_back(entry(c.groups[i], i));
        set.shadingGroups.push_back({9, 9, 9});  // stale runs go
        set.buildShadingGroupIndex();
        EXPECT_EQ(c.runs, set.shadingGroups) << c.groups.size() << " entries";
    }
}

TEST(RenderableSet, AddSortedClosesRunsAndFinalizeClosesTheLast)
{
    RenderableSet set;
    GroupRun current;
    for (uint32_t g : {3u, 3u, 5u})
        set.addSorted(entry(g, 0), current);
    // Until this call the run of group 5 exists only in `current`; the change from 3 to 5 stored
    // just the first run.
    set.finalizeSortedUpdate(current);
    EXPECT_EQ((std::vector<GroupRun>{{3, 0, 2}, {5, 2, 1}}), set.shadingGroups);

    RenderableSet none;
    // A run with count 0 was never opened, so closing it adds nothing.
    none.finalizeSortedUpdate(GroupRun());
    EXPECT_TRUE(none.shadingGroups.empty());
}

TEST(RenderableSet, SelectMultipleKeepsEveryDestinationInGroupOrder)
{
    RenderableSet source;
    const uint32_t groups[] = {0, 0, 1, 1, 1, 2, 2};
    for (uint32_t i = 0; i < 7; ++i)
        source.renderables.push_back(entry(groups[i], i));
    source.buildShadingGroupIndex();

    // Twelve destinations: more than the running list keeps inline.
    RenderableSet all, even, none, many[9];
    // Entry 6 goes to the most destinations: all, even and the nine of many, which makes 11, the
    // size of the out array. A chooser that writes more than N pointers would run past its end.
    source.selectMultiple<11>([&](const RenderableInfo& info, RenderableSet** out) {
        int n = 0;
        out[n++] = &all;
        if (info.index % 2 == 0)
            out[n++] = &even;
        for (RenderableSet& m : many)
            if (info.index == 6)
                out[n++] = &m;
        return n;
    });
    EXPECT_EQ(7u, all.renderables.size());
    EXPECT_EQ(source.shadingGroups, all.shadingGroups);
    // Indices 0, 2, 4, 6 in groups 0, 1, 1, 2.
    EXPECT_EQ((std::vector<GroupRun>{{0, 0, 1}, {1, 1, 2}, {2, 3, 1}}), even.shadingGroups);
    EXPECT_TRUE(none.renderables.empty());
    EXPECT_TRUE(none.shadingGroups.empty());
    // `first` is a position in the destination: source entry 6 is entry 0 here.
    for (const RenderableSet& m : many)
        EXPECT_EQ((std::vector<GroupRun>{{2, 0, 1}}), m.shadingGroups);

    // A source without a group index is copied without runs.
    RenderableSet unindexed, dest;
    // Only the entries are copied, so the source's run list stays empty, and that is what selects
    // the copy without runs.
    unindexed.renderables = source.renderables;
    unindexed.selectMultiple<1>([&](const RenderableInfo&, RenderableSet** out) {
        out[0] = &dest;
        return 1;
    });
    EXPECT_EQ(7u, dest.renderables.size());
    EXPECT_TRUE(dest.shadingGroups.empty());
}

}  // namespace
}  // namespace qorv
