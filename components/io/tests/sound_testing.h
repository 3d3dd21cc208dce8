#pragma once
// The sound components' tests: waiting for what another thread does while
// the window layer's messages are handled, the WAV files of the sink read
// back, and the threads of the process counted.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "components/io/tests/files_testing.h"
#include "platform/sound/audio.h"
#include "platform/win/window.h"

namespace soundtest {

// Handles posted messages until done() holds; false after the timeout.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return done();
        orv::win::processPostedMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The samples of a WAV file as they stand now; empty when it does not read.
inline std::vector<std::int16_t> Samples(const std::filesystem::path& file, int* rate = nullptr) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const auto wav = orv::sound::ParseWav(bytes.str());
    if (rate) *rate = wav ? wav->rate : 0;
    return wav ? wav->samples : std::vector<std::int16_t>{};
}

// The sink's streams as they stand now.
inline std::size_t StreamCount(const orv::sound::WavFileSink& sink) { return sink.streams().size(); }
inline orv::sound::WavFileSink::Stream StreamAt(const orv::sound::WavFileSink& sink, std::size_t i) {
    const auto s = sink.streams();
    return i < s.size() ? s[i] : orv::sound::WavFileSink::Stream{};
}

// A WAV-file sink in a folder of the test's own (the current folder while it
// lives), put in place of the device unless asked not to; paced: in real time.
struct SinkInPlace {
    explicit SinkInPlace(bool paced = false, bool inPlace = true)
        : wav(dir.path() / "wav", paced), scoped(inPlace ? wav.maker() : orv::sound::AudioOutMaker{}) {}
    filetest::Folder dir;
    orv::sound::WavFileSink wav;
    orv::sound::ScopedAudioOut scoped;
};

inline int ThreadCount() {
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// The names of the process's threads, for a message.
inline std::string ThreadNames() {
    std::string names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        std::getline(comm, name);
        names += (names.empty() ? "" : ", ") + name;
    }
    return names;
}

// Waits until the process has no more than n threads: a thread of the
// system's or Qt's own that is ending is given its moment.
inline bool ThreadsBackTo(int n) {
    return PumpUntil([n] { return ThreadCount() <= n; }, std::chrono::seconds(10));
}

}  // namespace soundtest
