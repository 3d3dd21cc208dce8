#pragma once
// What the serial tests watch of the process's own threads: how many there
// are, and whether one keeps a core busy (a reader that reads again at once
// after each error would).

#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace orv::serial::testing {

// How many threads the process runs now.
inline int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Processor time of each thread of the process now, by thread id (the
// kernel's per-thread clock, to the nanosecond).
inline std::map<long, std::chrono::nanoseconds> ThreadCpuTimes() {
    std::map<long, std::chrono::nanoseconds> times;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const long tid = std::stol(entry.path().filename().string());
        const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned long>(tid) << 3) | 6);  // per thread, scheduler
        timespec ts{};
        if (clock_gettime(clock, &ts) == 0)
            times[tid] = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    }
    return times;
}

inline std::string ThreadName(long tid) {
    std::string name;
    std::ifstream("/proc/self/task/" + std::to_string(tid) + "/comm") >> name;
    return name;
}

// Whether no other thread of the process used 1 % of a core or more over the next
// 300 ms (a reader that read again at once after each error would use all of one).
inline ::testing::AssertionResult NoThreadBusyForAWhile() {
    const auto before = ThreadCpuTimes();
    const auto wall = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto after = ThreadCpuTimes();
    const auto passed = std::chrono::steady_clock::now() - wall;
    for (const auto& [tid, time] : after) {
        if (tid == static_cast<long>(gettid())) continue;  // the test's own
        const auto was = before.find(tid);
        const auto used = time - (was == before.end() ? std::chrono::nanoseconds(0) : was->second);
        if (used * 100 >= passed)
            return ::testing::AssertionFailure()
                   << "thread " << tid << " (" << ThreadName(tid) << ") used "
                   << std::chrono::duration_cast<std::chrono::microseconds>(used).count() << " us of processor time in "
                   << std::chrono::duration_cast<std::chrono::milliseconds>(passed).count() << " ms";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace orv::serial::testing
