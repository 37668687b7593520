#pragma once

// Background shader compiles. A shader resource hands all stages of its program to one
// ShaderCompileJob, which runs on a worker of the main job queue, compiles every stage
// the shader cache could not supply, stores fresh results in the cache and rebuilds the
// program in place (keeping the parameter IDs callers hold).
//
// Jobs submitted between beginTransaction and endTransaction form one numbered
// transaction; its number tells how many of them are still pending and lets the main
// thread wait for one more of them or for all.
//
// Threads: attach, submit and the transaction operations run on the main thread;
// compile and execute on a worker, several jobs at once. The main thread detaches the
// program from the renderer when it submits the job and neither draws with it nor
// rebuilds it until it has waited for the job.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/Job.h"
#include "core/SmartReference.h"
#include "rux/src/ShaderCode.h"
#include "rux/src/shader/ShaderCompilerCache.h"

namespace rux {
class Shader;
}

namespace qorv {

class CodeResource;
class JobQueue;

class ShaderCompileJob : public Job {
public:
    static constexpr uint32_t kMaxStages = 6;

    struct Transaction {
        std::atomic<uint32_t> pendingJobs{0}; // submitted and not yet finished
        std::atomic<bool> done{false}; // set when pendingJobs reached 0
    };

    // Every file the stages may include, by normalized path. Read by the include
    // callback on the worker; filled and released on the main thread.
    using IncludeTable = std::map<std::string, SmartReference<CodeResource>>;

    explicit ShaderCompileJob(rux::Shader* target);
    ~ShaderCompileJob() override;

    // Adds a stage compiled from desc (a miss: its source, with the key to store the
    // result under) or loaded from a cache entry (a hit: desc.assembly points into the
    // entry). The job takes over `text` (made by rux::ShaderCode::prepareSource; the
    // source of a miss, and for a hit the text compiled instead when the cached code
    // turns out unusable) and keeps the entry alive. False when six stages are attached.
    bool attach(const rux::ShaderCodeDesc& desc, const char* name, uint64_t keyHash, uint32_t keySize,
                char* text, ShaderCompilerCache::EntryRef cached = nullptr);
    uint32_t getCount() const { return mCount; }
    IncludeTable& includeTable() { return mIncludeTable; }

    // Detaches the program from the renderer, joins the open transaction and queues the
    // job. Returns what the queue's submit returns.
    bool submit(JobQueue& queue);
    void execute() override;
    // Compiles the stages and rebuilds the program. A failing stage leaves the program
    // as it was; a failing rebuild leaves it empty.
    bool compile();

    bool succeeded() const { return mSucceeded.load(); }
    bool pending() const { return mPending.load(); }

    // ---- Transactions (main thread) ----
    static void beginTransaction();
    // The number of the transaction just closed; 0 when no job joined it.
    static uint32_t endTransaction();
    // Jobs of the transaction not yet finished; 0 for 0 or an unknown number. A
    // transaction found complete is dropped.
    static uint32_t getPendingJobCount(uint32_t number);
    // Waits for every job of the transaction (all) or for one more of them.
    static void waitForTransaction(uint32_t number, bool all);
    // Drops every transaction whose jobs have all finished.
    static void cleanupCompletedTransactions();

private:
    struct Stage {
        rux::ShaderCodeDesc desc;
        std::string name;
        uint64_t keyHash = 0;
        uint32_t keySize = 0;
        char* text = nullptr;
        ShaderCompilerCache::EntryRef cached;
        rux::ShaderCode code;
    };

    bool compileStage(Stage& stage);

    rux::Shader* mTarget;
    Stage mStages[kMaxStages];
    uint32_t mCount = 0;
    std::atomic<bool> mSucceeded{false};
    std::atomic<bool> mPending{false};
    std::shared_ptr<Transaction> mTransaction;
    IncludeTable mIncludeTable;
};

// The include callback of shader resources: looks the normalized name up in the job's
// include table (userData) and hands out that file's text.
bool loadInclude(const char* name, void* userData, const char** data, uint32_t* size);

} // namespace qorv
