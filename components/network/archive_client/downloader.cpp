/*
 * Carries archive requests as jobs, each on two threads: a worker starts the request, and the
 * network module's receiver thread then delivers the header, the values and the outcome through
 * the ProgressCallback methods. The atomics finished_, progress_, told_ and owner_ are the state
 * shared between those threads and a canceller; told_ lets a single result through to the owner.
 * The manager holds the jobs with their workers under one mutex, and sweeps out finished ones when
 * the list grows or a cancellation runs.
 */
#include "components/network/archive_client/downloader.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace orv::archive {

// ---- a job -----------------------------------------------------------------------------------

DataDownloader::DataDownloader(int job, std::string server, std::string relay, const ArchiveSignalInfo& request,
                               CallBack* owner, const ArchiveClientSettings& settings)
    : module_(std::make_unique<NetworkDataModule>(settings)),
      server_(std::move(server)),
      relay_(std::move(relay)),
      info_(request),
      job_(job),
      self_(this, [](ProgressCallback*) {}),
      owner_(owner),
      maxValues_(settings.maxValues) {}

// finished_ goes first, because the module tells an unfinished callback that it was cancelled when
// another takes its place. The explicit reset matters too: module_ is the first member, so left to
// itself it would be destroyed last, after the values and the mutex that the receiver may still be
// using.
DataDownloader::~DataDownloader() {
    finished_ = true;
    module_->SetProgressCallback(nullptr);
    module_.reset();  // waits for the receiver, which may still be reporting to this job
}

// The address is written as "server<relay", the form AddServer takes for a relayed server, or as
// the server alone when there is no relay.
void DataDownloader::Run() {
    std::string address = server_;
    if (!relay_.empty()) address += "<" + relay_;
    const int index = module_->AddServer(address, address);
    if (index < 0) {
        // Said at once: a later result waiting for this one's turn must not
        // wait for nothing.
        CallBack* owner = owner_.load();
        // The exchange stands last in the condition, so the job's one result is marked as told
        // only when there is an owner to tell and the job is still open.
        if (!finished_ && owner && !told_.exchange(true)) owner->OnError(job_, kConnectionError);
        finished_ = true;
        progress_ = 100;
        return;
    }
    // Registered before the request, so that reports made while connecting already reach this job.
    // The pointer has a deleter that does nothing: the module cannot delete the job through it.
    module_->SetProgressCallback(self_);
    // finished_ is set after the call returns; set earlier, it would silence an error the module
    // reports during the request.
    if (!module_->RequestSignal(std::size_t(index), 0, info_)) finished_ = true;
}

// The owner is dropped before the job is marked finished, so a report that starts afterwards finds
// nobody to call. The wait for the receiver is left to the destructor.
void DataDownloader::Cancel() {
    owner_ = nullptr;
    finished_ = true;
    module_->Abort();
}

std::string DataDownloader::LastStatus() {
    std::lock_guard<std::mutex> lock(statusMutex_);
    return status_;
}

void DataDownloader::SetProgress(int percent) {
    // Only the first step to 100 or more counts as completion. After an error progress_ stands at
    // 200, so a later 100 does not announce a finished download.
    if (percent >= 100 && progress_.load() < 100) {
        CallBack* owner = owner_.load();
        // The owner gets the address of finished_, which is still unset unless the job was
        // cancelled. Setting it and progress_ only after the call keeps Done() false, and the job
        // listed, while the owner is taking the values.
        if (!finished_ && owner && !told_.exchange(true)) owner->OnFinished(job_, info_, values_, &finished_);
        finished_ = true;
    }
    progress_ = percent;
}

void DataDownloader::ReportError(const std::string& text) {
    CallBack* owner = owner_.load();
    if (!finished_ && owner && !told_.exchange(true)) owner->OnError(job_, text);
    // An error that comes after the job has ended leaves the last status text as it was.
    if (progress_.load() < 100) {
        std::lock_guard<std::mutex> lock(statusMutex_);
        status_ = text;
    }
    // 200 sets a failure apart from a normal end at 100, and still satisfies the test for 100 or
    // more in Done().
    progress_ = 200;
    // The owner has had this job's one result.
    finished_ = true;
}

void DataDownloader::ReportStatus(const std::string& text) {
    std::lock_guard<std::mutex> lock(statusMutex_);
    status_ = text;
}

// The stored description replaces the requested one, so later calls to the owner carry what the
// server sent. A negative count reserves nothing.
void DataDownloader::OnSignalHeader(const ArchiveSignalInfo& info, std::int64_t count) {
    info_ = info;
    announced_ = count;
    // The module refuses a count past the bound before it gets here.
    values_.reserve(std::size_t(std::clamp<std::int64_t>(count, 0, maxValues_)));
    CallBack* owner = owner_.load();
    if (!finished_ && owner) owner->OnHeader(job_, info_, count);
}

void DataDownloader::OnSignalData(std::span<const float> values) {
    // Blocks are appended in order of arrival, so each OnData call shows the owner the signal from
    // its first value, not just the newest block.
    values_.insert(values_.end(), values.begin(), values.end());
    CallBack* owner = owner_.load();
    if (!finished_ && owner) owner->OnData(job_, info_, values_, announced_);
}

// ---- the manager -----------------------------------------------------------------------------

DataDownloaderManager::DataDownloaderManager(const ArchiveClientSettings& settings) : settings_(settings) {}

// CancelJobs takes the mutex itself, so it has to run before the lock here; the mutex is not
// recursive. Jobs still listed after its limited wait are joined by clear().
DataDownloaderManager::~DataDownloaderManager() {
    CancelJobs(-1);
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.clear();
}

// The caller holds mutex_. Removing an entry joins its worker, so this can block until Run() has
// returned.
void DataDownloaderManager::RemoveFinished() {
    // An entry goes worker first (joined), then the job, which waits for its
    // module's receiver.
    std::erase_if(jobs_, [](const Entry& e) { return !e.job || e.job->Done(); });
}

int DataDownloaderManager::StartJob(const std::string& server, const std::string& relay,
                                    const ArchiveSignalInfo& request, DataDownloader::CallBack* owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The sweep starts with 101 entries listed; up to 100 finished jobs may stay in the list.
    if (jobs_.size() > kListedBeforeRemoval) RemoveFinished();
    const int number = next_;
    std::shared_ptr<DataDownloader> job;
    std::jthread worker;
    try {
        job = std::make_shared<DataDownloader>(number, server, relay, request, owner, settings_);
        // The thread's own copy of the pointer keeps the job alive until Run() returns. Starting a
        // thread can throw; the job is then cancelled and its number stays free for the next
        // start.
        worker = std::jthread([job] { job->Run(); });
    } catch (const std::exception&) {
        if (job) job->Cancel();
        return -1;
    }
    jobs_.push_back({std::move(job), std::move(worker)});
    next_ = std::max(next_, number + 1);
    return number;
}

void DataDownloaderManager::CancelJobs(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Finished jobs go first so that they do not use up the count: with five running jobs and a
    // count of 2, the two oldest are cancelled and three go on.
    RemoveFinished();
    int cancelled = 0;
    for (Entry& e : jobs_) {
        if (count >= 0 && cancelled >= count) break;
        e.job->Cancel();
        ++cancelled;
    }
    // Gives jobs up to five pauses of 100 ms to leave the list. Cancelled ones count as done at
    // once, so the first round already removes them.
    for (int i = 0; i < 5; ++i) {
        RemoveFinished();
        if (jobs_.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Numbers restart only with an empty list, so two listed jobs never share one.
    if (jobs_.empty()) next_ = 0;
}

std::size_t DataDownloaderManager::Listed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.size();
}

std::size_t DataDownloaderManager::Unfinished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::size_t(std::count_if(jobs_.begin(), jobs_.end(), [](const Entry& e) { return !e.job->Done(); }));
}

}  // namespace orv::archive
