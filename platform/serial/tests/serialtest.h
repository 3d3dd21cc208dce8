#pragma once
// What the serial layer's tests share: a folder with things that are no
// terminal, the process's threads and their processor time, and waiting.

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/serial/testing/threadwatch.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace serial_test {

using orv::serial::testing::NoThreadBusyForAWhile;
using orv::serial::testing::ThreadCount;
using orv::serial::testing::ThreadCpuTimes;
using orv::serial::testing::ThreadName;

// Waits for a condition that another thread makes true.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A fresh folder holding a regular file, a FIFO and a folder, none of them a terminal.
struct NotTerminals {
    NotTerminals() {
        char pattern[] = "/tmp/corvane-serial-XXXXXX";
        root = mkdtemp(pattern);
        std::ofstream(root / "file") << "not a port\n";
        mkfifo((root / "fifo").c_str(), 0600);
        std::filesystem::create_directory(root / "folder");
    }
    ~NotTerminals() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string file() const { return (root / "file").string(); }
    std::string fifo() const { return (root / "fifo").string(); }
    std::string folder() const { return (root / "folder").string(); }
    std::string missing() const { return (root / "missing").string(); }
    std::filesystem::path root;
};

}  // namespace serial_test
