/*
 * Compiles the stages of one program on a worker and tracks groups of such jobs as numbered
 * transactions. attach fills the stage slots; submit detaches the program, counts the job into the
 * open transaction and queues it. The worker then enters execute, which compiles the stages,
 * rebuilds the target and signals the transaction. The table of transactions and the open one are
 * plain statics used by the main thread, while workers touch only the atomics of the shared
 * record.
 */
#include "rux/src/shader/ShaderCompileJob.h"

#include <cstdlib>
#include <unordered_map>

#include "core/FileSystem.h"
#include "core/JobQueue.h"
#include "core/Log.h"
#include "rux/src/Render.h"
#include "rux/src/Shader.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/shader/ShaderCompiler.h"

namespace qorv {

namespace {

// Transactions not yet dropped. A record is shared with the jobs that joined it, so a
// job may still be signalling it after the main thread dropped it from the table.
std::unordered_map<uint32_t, std::shared_ptr<ShaderCompileJob::Transaction>> sPendingTransactions;
bool sOpenTransaction = false;
std::shared_ptr<ShaderCompileJob::Transaction> sTransaction;
uint32_t sNextTransactionID = 1;

} // namespace

ShaderCompileJob::ShaderCompileJob(rux::Shader* target) : mTarget(target) {}

ShaderCompileJob::~ShaderCompileJob()
{
    // The texts are kept until the job dies, because a stage with cached code may still have to be
    // compiled from its text.
    for (Stage& stage : mStages)
        rux::ShaderCode::freeSource(stage.text);
}

bool ShaderCompileJob::attach(const rux::ShaderCodeDesc& desc, const char* name, uint64_t keyHash, uint32_t keySize,
                              char* text, ShaderCompilerCache::EntryRef cached)
{
    // Ownership of the text passes to the job even on failure, so it is freed here and the caller
    // must not free it in either case.
    if (mCount >= kMaxStages) {
        rux::ShaderCode::freeSource(text);
        return false;
    }
    Stage& stage = mStages[mCount++];
    stage.desc = desc;
    // Copied, so the name no longer depends on the caller's pointer; compileStage points the
    // descriptor at this copy.
    stage.name = name ? name : "";
    stage.keyHash = keyHash;
    stage.keySize = keySize;
    stage.text = text;
    stage.cached = std::move(cached);
    return true;
}

bool ShaderCompileJob::submit(JobQueue& queue)
{
    // The worker rebuilds the program; the renderer must not point at it meanwhile, and
    // only the main thread may touch the renderer's state.
    if (mTarget)
        rux::Render::detach(mTarget);
    mPending.store(true);
    // The first job creates the record, so a transaction without jobs uses up no number.
    if (sOpenTransaction && !sTransaction) {
        std::shared_ptr<Transaction>& record = sPendingTransactions[sNextTransactionID];
        if (!record)
            record = std::make_shared<Transaction>();
        sTransaction = record;
    }
    mTransaction = sTransaction;
    // Counted before queueing, because a worker may finish the job before queue.submit returns.
    // Its decrement would otherwise take the unsigned counter below 0 and wrap it.
    if (mTransaction) {
        mTransaction->pendingJobs.fetch_add(1);
        mTransaction->done.store(false);
    }
    if (queue.submit(this))
        return true;
    // Never queued: nothing will signal the transaction, so undo the bookkeeping.
    mPending.store(false);
    if (mTransaction) {
        if (mTransaction->pendingJobs.fetch_sub(1) == 1) {
            mTransaction->done.store(true);
            mTransaction->done.notify_all();
        }
        mTransaction->pendingJobs.notify_all();
        mTransaction.reset();
    }
    return false;
}

bool ShaderCompileJob::compileStage(Stage& stage)
{
    rux::ShaderCodeDesc desc = stage.desc;
    if (!stage.name.empty())
        desc.name = stage.name.c_str();
    // A key size of 0 means the result is not stored, and code that came from the cache need not
    // be written back.
    bool store = stage.keySize != 0 && !stage.cached;

    if (stage.cached) {
        // Cached code is checked before any driver sees it; unusable code is compiled
        // again from the text and its file replaced.
        std::string error;
        const auto* words = reinterpret_cast<const uint32_t*>(stage.cached->data.data());
        const bool whole = stage.cached->data.size() % 4 == 0;
        if (!whole || !rux::validateSpirv(words, stage.cached->data.size() / 4, error)) {
            Log::warning("shader cache entry %llx is unusable (%s), compiling %s again",
                         static_cast<unsigned long long>(stage.keyHash), whole ? error.c_str() : "odd size",
                         stage.name.empty() ? "the stage" : stage.name.c_str());
            ShaderCompilerCache::forget(stage.keyHash);
            // desc.assembly points into the entry, so it must be cleared along with the reference
            // that kept the entry alive.
            stage.cached.reset();
            desc.assembly = nullptr;
            desc.assemblySize = 0;
            desc.source = stage.text;
            desc.addPreamble = false;
            desc.retainAssembly = true;
            store = stage.keySize != 0;
        }
    }
    if (!stage.code.create(desc))
        return false;
    if (store) {
        const void* assembly = stage.code.getAssembly();
        const uint32_t size = stage.code.getAssemblySize();
        if (assembly && size)
            ShaderCompilerCache::store({stage.keyHash, stage.keySize}, assembly, size);
    }
    return true;
}

bool ShaderCompileJob::compile()
{
    const rux::ShaderCode* codes[kMaxStages] = {};
    for (uint32_t i = 0; i < mCount; ++i) {
        if (!compileStage(mStages[i]))
            return false;
        codes[i] = &mStages[i].code;
    }
    // Without a target the stages are still compiled and stored in the cache, but the job does not
    // count as succeeded.
    if (!mTarget)
        return false;
    mTarget->setRetainParameters(true);
    if (!mTarget->rebuild(codes, mCount))
        return false;
    mSucceeded.store(true);
    return true;
}

void ShaderCompileJob::execute()
{
    compile();
    // Cleared before the counter drops, so a thread woken by the counter already finds pending()
    // false and the final succeeded().
    mPending.store(false);
    if (!mTransaction)
        return;
    if (mTransaction->pendingJobs.fetch_sub(1) == 1) {
        mTransaction->done.store(true);
        mTransaction->done.notify_all();
    }
    mTransaction->pendingJobs.notify_all();
}

// ---- Transactions ----

void ShaderCompileJob::beginTransaction() { sOpenTransaction = true; }

uint32_t ShaderCompileJob::endTransaction()
{
    sOpenTransaction = false;
    // No job joined, so the number stays free for the next transaction.
    if (!sTransaction)
        return 0;
    sTransaction.reset();
    return sNextTransactionID++;
}

uint32_t ShaderCompileJob::getPendingJobCount(uint32_t number)
{
    auto it = sPendingTransactions.find(number);
    if (number == 0 || it == sPendingTransactions.end())
        return 0;
    const uint32_t pending = it->second->pendingJobs.load();
    // An open transaction can stand at 0 between two jobs. If it were dropped then, the number
    // returned by endTransaction would be unknown and its later jobs would be reported as
    // finished.
    if (pending == 0 && it->second != sTransaction)
        sPendingTransactions.erase(it);
    return pending;
}

void ShaderCompileJob::waitForTransaction(uint32_t number, bool all)
{
    auto it = sPendingTransactions.find(number);
    if (number == 0 || it == sPendingTransactions.end())
        return;
    std::shared_ptr<Transaction> record = it->second;
    if (all) {
        // The counter decides and done is only what the thread sleeps on, so a wake-up with jobs
        // still pending goes round again.
        while (record->pendingJobs.load() != 0)
            record->done.wait(false);
        sPendingTransactions.erase(number);
        return;
    }
    const uint32_t pending = record->pendingJobs.load();
    // With 3 jobs pending this returns once the counter is below 3. The record stays in the table
    // unless the counter has reached 0.
    if (pending != 0) {
        uint32_t now = pending;
        while (now >= pending) {
            record->pendingJobs.wait(now);
            now = record->pendingJobs.load();
        }
        if (now != 0)
            return;
    }
    sPendingTransactions.erase(number);
}

void ShaderCompileJob::cleanupCompletedTransactions()
{
    for (auto it = sPendingTransactions.begin(); it != sPendingTransactions.end();) {
        if (it->second->pendingJobs.load() == 0 && it->second != sTransaction)
            it = sPendingTransactions.erase(it);
        else
            ++it;
    }
}

// ---- Includes ----

bool loadInclude(const char* name, void* userData, const char** data, uint32_t* size)
{
    if (!name || !userData || !data || !size)
        return false;
    const auto* table = static_cast<const ShaderCompileJob::IncludeTable*>(userData);
    // The table is keyed by normalized path, so the lookup needs the name in the same form.
    const std::string normalized = FileSystem::normalizePath(name);
    // Nothing is loaded on the worker: a file that was not put in the table beforehand fails to
    // resolve.
    auto it = table->find(normalized);
    if (it == table->end() || !it->second)
        return false;
    const std::string& source = it->second->getSource();
    *data = source.c_str();
    *size = static_cast<uint32_t>(source.size());
    return true;
}

} // namespace qorv
