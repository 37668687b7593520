#pragma once

// A scripted TimingSource for the frame timer and profiler tests: clocks the test sets,
// GPU queries whose results arrive when the test says so, and a query stack with the
// device's rules (a full stack refuses a start; destroying a running query takes it off,
// leaving an empty level unless it was the innermost).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/TimingSource.h"
#include "core/Log.h"
#include "rux/src/Query.h"

namespace qorv::testing {

class FakeTiming : public TimingSource {
public:
    struct QueryState {
        bool running = false;
        bool ended = false;
        bool ready = false;
        double seconds = 0.0;
        int starts = 0;
        int waits = 0;
    };

    ~FakeTiming() override
    {
        for (auto& entry : queries)
            delete entry.first;
    }

    uint64_t ticks() override { return tickNow; }
    int64_t microseconds() override { return microNow; }
    bool gpuTiming() override { return gpu; }

    rux::Query* createQuery() override
    {
        if (refuseCreate)
            return nullptr;
        // Never created on a device: only its address is used, as a handle.
        rux::Query* query = new rux::Query;
        queries[query] = QueryState();
        created.push_back(query);
        return query;
    }

    void destroyQuery(rux::Query* query) override
    {
        if (!query)
            return;
        auto it = queries.find(query);
        if (it == queries.end()) {
            ADD_FAILURE() << "destroying a query that is not alive";
            return;
        }
        for (size_t i = 0; i < stack.size(); ++i) {
            if (stack[i] == query) {
                stack[i] = nullptr;
                if (i + 1 == stack.size())
                    stack.pop_back();
                break;
            }
        }
        queries.erase(it);
        delete query;
        ++destroyed;
    }

    bool startQuery(rux::Query* query) override
    {
        if (stack.size() >= stackCapacity)
            return false;
        stack.push_back(query);
        QueryState& state = at(query);
        if (state.running)
            ADD_FAILURE() << "a running query was started again";
        state.running = true;
        state.ended = false;
        state.ready = false;
        ++state.starts;
        return true;
    }

    void endQuery() override
    {
        if (stack.empty())
            return;
        rux::Query* query = stack.back();
        stack.pop_back();
        if (!query)
            return;
        QueryState& state = at(query);
        state.running = false;
        state.ended = true;
        state.ready = readyOnEnd;
        state.seconds = nextSeconds;
        ended.push_back(query);
    }

    bool resultIsReady(rux::Query* query) override { return at(query).ready; }

    double resultSeconds(rux::Query* query) override
    {
        QueryState& state = at(query);
        if (!state.ended)
            ADD_FAILURE() << "the result of a query that was not ended was read";
        if (!state.ready)
            ++stalls;
        state.ready = true;
        return state.seconds;
    }

    void waitForResult(rux::Query* query) override
    {
        QueryState& state = at(query);
        ++state.waits;
        state.ready = true;
    }

    void pushDebugGroup(const char* name) override { debugGroups.push_back(std::string("+") + name); }
    void popDebugGroup() override { debugGroups.push_back("-"); }

    // Every ended query's result can be read now.
    void arriveAll()
    {
        for (auto& entry : queries)
            if (entry.second.ended)
                entry.second.ready = true;
    }

    QueryState& at(rux::Query* query)
    {
        auto it = queries.find(query);
        if (it == queries.end()) {
            ADD_FAILURE() << "unknown query";
            static QueryState none;
            return none;
        }
        return it->second;
    }

    // Debug groups opened and not closed.
    int debugDepth() const
    {
        int depth = 0;
        for (const std::string& entry : debugGroups)
            depth += entry == "-" ? -1 : 1;
        return depth;
    }

    uint64_t tickNow = 1000000;
    int64_t microNow = 1000;
    bool gpu = false;
    bool refuseCreate = false;
    size_t stackCapacity = 32;
    // What a query ends with.
    double nextSeconds = 0.0;
    bool readyOnEnd = false;

    std::vector<rux::Query*> stack;
    std::map<rux::Query*, QueryState> queries;  // alive
    std::vector<rux::Query*> created;           // in creation order, destroyed ones too
    std::vector<rux::Query*> ended;             // in the order they were ended
    int destroyed = 0;
    int stalls = 0;  // results read before they were ready
    std::vector<std::string> debugGroups;
};

// The lines logged since it was made.
class LogTail {
public:
    LogTail() : mStart(Log::getBufferLength(false)) {}

    std::vector<std::string> lines() const
    {
        std::string all;
        Log::getBuffer(all, false);
        std::vector<std::string> out;
        size_t at = mStart;
        while (at < all.size()) {
            size_t end = all.find('\n', at);
            if (end == std::string::npos)
                end = all.size();
            out.push_back(all.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }

    int count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : lines())
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    size_t mStart;
};

}  // namespace qorv::testing
