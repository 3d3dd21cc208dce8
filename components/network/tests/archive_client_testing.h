#pragma once
// What the archive client's tests share: a progress callback and a job owner
// that keep what they were told, the settings of a test (short waits, a
// port of its own), and waiting for a condition while the window thread's
// posted messages are handled.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/network/archive_client/datamodule.h"
#include "components/network/archive_client/downloader.h"
#include "components/network/archive_client/testing/peer.h"

namespace archive_client_test {

using namespace std::chrono_literals;

// Settings with the given port and waits short enough for failure tests.
inline orv::archive::ArchiveClientSettings QuickSettings(std::uint16_t port) {
    orv::archive::ArchiveClientSettings s;
    s.port = port;
    s.connectWait = 2000ms;
    s.replyWait = 300ms;
    s.turnLimit = 20000ms;
    return s;
}

// A port on 127.0.0.1 where nothing listens: a peer's, after it stopped.
inline std::uint16_t ClosedPort() {
    orv::archive::testing::ArchivePeer peer(orv::archive::testing::PeerScript{});
    const std::uint16_t port = peer.Port();
    peer.Stop();
    return port;
}

// Everything a module told its callback, in order.
class ProgressLog : public orv::archive::ProgressCallback {
public:
    struct Event {
        char kind;  // 'P' progress, 'E' error, 'S' status, 'H' header, 'D' data
        int number = 0;
        std::string text;
        std::vector<float> values;
    };
    void SetProgress(int percent) override {
        Add({'P', percent, {}, {}});
        if (finishAt > 0 && percent >= finishAt) finished = true;
    }
    void ReportError(const std::string& text) override { Add({'E', 0, text, {}}); }
    void ReportStatus(const std::string& text) override { Add({'S', 0, text, {}}); }
    bool IsFinished() override { return finished.load(); }
    void OnSignalHeader(const orv::archive::ArchiveSignalInfo& info, std::int64_t count) override {
        Add({'H', int(count), info.name, {}});
    }
    void OnSignalData(std::span<const float> values) override {
        Add({'D', int(values.size()), {}, std::vector<float>(values.begin(), values.end())});
    }

    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::vector<Event> Of(char kind) {
        std::vector<Event> found;
        for (const Event& e : Events())
            if (e.kind == kind) found.push_back(e);
        return found;
    }
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& done, std::chrono::milliseconds limit = 20s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done(events_); });
    }
    // Finished once a progress of finishAt or more came (0: never by itself).
    int finishAt = 100;
    std::atomic<bool> finished{false};

private:
    void Add(Event e) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(e));
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// Everything the jobs told their owner.
class JobLog : public orv::archive::DataDownloader::CallBack {
public:
    struct Event {
        char kind;  // 'H' header, 'D' data, 'F' finished, 'E' error
        int job = 0;
        std::size_t values = 0;
        std::string text;
    };
    void OnHeader(int job, const orv::archive::ArchiveSignalInfo& info, std::int64_t) override {
        Add({'H', job, 0, info.name});
    }
    void OnData(int job, const orv::archive::ArchiveSignalInfo&, std::span<const float> values, std::int64_t) override {
        Add({'D', job, values.size(), {}});
    }
    void OnFinished(int job, const orv::archive::ArchiveSignalInfo& info, std::vector<float>& values,
                    const std::atomic<bool>*) override {
        Add({'F', job, values.size(), info.name});
    }
    void OnError(int job, const std::string& text) override { Add({'E', job, 0, text}); }

    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::string Kinds() {
        std::string s;
        for (const Event& e : Events()) s += e.kind;
        return s;
    }
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& done, std::chrono::milliseconds limit = 20s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done(events_); });
    }
    // Until a job's outcome (finished or failed) came.
    bool WaitOutcome(int job, std::chrono::milliseconds limit = 20s) {
        return WaitFor(
            [job](const std::vector<Event>& events) {
                for (const Event& e : events)
                    if (e.job == job && (e.kind == 'F' || e.kind == 'E')) return true;
                return false;
            },
            limit);
    }

private:
    void Add(Event e) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(e));
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// Handles the window thread's posted messages until done() holds (the limit
// only keeps a broken component from hanging the test).
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        QCoreApplication::processEvents();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
}

// A signal description of the tests' own.
inline orv::archive::ArchiveSignalInfo TestSignal(const std::string& name, double frequency = 100.0) {
    orv::archive::ArchiveSignalInfo info;
    info.name = name;
    info.start = 1359698400;
    info.duration = 25.0;
    info.frequency = frequency;
    return info;
}

inline std::vector<float> Ramp(std::size_t n, float from = 0) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = from + float(i);
    return v;
}

}  // namespace archive_client_test
