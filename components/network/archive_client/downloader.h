#pragma once
// Download jobs: one archive request carried from start to end on threads of
// its own. A job makes a network data module, starts the request on its
// worker thread, hears the module's reports on the module's receiver thread,
// collects the values and hands the outcome to its owner (CallBack). The
// manager numbers the jobs from 0, keeps them while they run and cancels
// them; once it has cancelled every job the numbers start at 0 again.
//
// An owner hears of each job once: OnFinished with the values, or OnError
// with the first error (an error ends the job for its owner). Cancelled, a
// job says nothing more. The owner callbacks run on the receiver threads
// (on the worker thread for a job that could not start); a cancellation may
// overlap a call in progress, so an owner looks at the finished flag it is
// given before it puts anything out.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "components/network/archive_client/datamodule.h"

namespace orv::archive {

class DataDownloader final : public ProgressCallback {
public:
    class CallBack {
    public:
        virtual ~CallBack() = default;
        virtual void OnHeader(int job, const ArchiveSignalInfo& info, std::int64_t count) = 0;
        // Every value received so far.
        virtual void OnData(int job, const ArchiveSignalInfo& info, std::span<const float> values, std::int64_t count) = 0;
        // Every value; the owner may take them (the job needs them no more).
        virtual void OnFinished(int job, const ArchiveSignalInfo& info, std::vector<float>& values,
                                const std::atomic<bool>* finished) = 0;
        virtual void OnError(int job, const std::string& text) = 0;
    };

    // The text of a job that cannot reach its server (an address that is not
    // one, a job that could not start).
    static constexpr const char* kConnectionError = "Ошибка соединения с сервером";

    DataDownloader(int job, std::string server, std::string relay, const ArchiveSignalInfo& request, CallBack* owner,
                   const ArchiveClientSettings& settings);
    // Finished, detached from its module, which stops its receiver.
    ~DataDownloader() override;

    // The worker's part: adds the server, starts the request.
    void Run();
    // Nothing more reaches the owner; the module's waits end at once.
    void Cancel();

    int Job() const { return job_; }
    int Progress() const { return progress_.load(); }
    // Finished, failed or cancelled.
    bool Done() const { return finished_.load() || progress_.load() >= 100; }
    std::string LastStatus();

    // ProgressCallback, called by the module.
    void SetProgress(int percent) override;
    void ReportError(const std::string& text) override;
    void ReportStatus(const std::string& text) override;
    bool IsFinished() override { return finished_.load(); }
    void OnSignalHeader(const ArchiveSignalInfo& info, std::int64_t count) override;
    void OnSignalData(std::span<const float> values) override;

private:
    std::unique_ptr<NetworkDataModule> module_;
    const std::string server_;
    const std::string relay_;
    ArchiveSignalInfo info_;
    const int job_;
    std::atomic<int> progress_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> told_{false};  // the owner has had the job's result
    std::vector<float> values_;
    std::int64_t announced_ = 0;
    // What the module holds of the job: it does not own it.
    std::shared_ptr<ProgressCallback> self_;
    std::mutex statusMutex_;
    std::string status_;
    std::atomic<CallBack*> owner_;
    std::uint32_t maxValues_;
};

class DataDownloaderManager {
public:
    explicit DataDownloaderManager(const ArchiveClientSettings& settings = ArchiveClientSettingsOf());
    // Cancels every job and waits for their threads.
    ~DataDownloaderManager();
    DataDownloaderManager(const DataDownloaderManager&) = delete;
    DataDownloaderManager& operator=(const DataDownloaderManager&) = delete;

    // The job's number, or -1 when it could not start.
    int StartJob(const std::string& server, const std::string& relay, const ArchiveSignalInfo& request,
                 DataDownloader::CallBack* owner);
    // Cancels the first count jobs listed (all when count is negative); with
    // none left the numbers start at 0 again.
    void CancelJobs(int count);

    std::size_t Listed();
    // Listed jobs neither finished nor failed nor cancelled.
    std::size_t Unfinished();
    const ArchiveClientSettings& Settings() const { return settings_; }

    // Jobs are removed from the list once finished when more than this many
    // are listed at a start.
    static constexpr std::size_t kListedBeforeRemoval = 100;

private:
    struct Entry {
        std::shared_ptr<DataDownloader> job;
        std::jthread worker;
    };
    void RemoveFinished();

    const ArchiveClientSettings settings_;
    std::mutex mutex_;
    std::vector<Entry> jobs_;
    int next_ = 0;
};

}  // namespace orv::archive
