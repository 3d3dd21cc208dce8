#pragma once
// What the signal archive tests share: a folder of the test's own, records
// written into it byte by byte, and a stand whose second channel is named
// "Ток 1".

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framework/testing/standhost.h"

namespace archivetest {

namespace fs = std::filesystem;

inline const char* kStand = R"xml(<stand configuration="4" buffer-size="40000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Вибрация 1" unit="м/с²" frequency="1000"><sine frequency="7" amplitude="2" phase="30"/></channel>
    <channel name="Ток 1" unit="А" frequency="1000"><constant value="1.5"/></channel>
    <channel name="Давление" unit="Па" frequency="500"><sine frequency="3" amplitude="1"/></channel>
    <channel name="Шум" unit="В" frequency="1000"><noise seed="5" amplitude="1"/></channel>
  </device>
</stand>)xml";

// A folder of its own, removed at the end.
class ArchiveFolder {
public:
    ArchiveFolder() {
        static int made = 0;
        path_ = fs::temp_directory_path() /
                ("io-archive-" + std::to_string(getpid()) + "-" + std::to_string(++made));
        fs::create_directories(path_);
    }
    ~ArchiveFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        return (path_ / name).string();
    }

private:
    fs::path path_;
};

// A header as the suite's recorders write it; keys may be replaced (an empty
// value leaves the key's line out).
inline std::string ArchiveHeader(std::map<std::string, std::string> keys = {}, const std::string& comment = "Опыт") {
    std::vector<std::pair<std::string, std::string>> lines = {
        {"GAIN", "1"},     {"ABSVOLT", "1"},       {"FRQ", "1000"},  {"TMI", "0"},    {"FRL", "0"},
        {"FRH", "500"},    {"FORMAT", "f2"},       {"START", "10:20:25.500"},         {"DATE", "18.12.2026"},
        {"MAXLEVEL", "10"}, {"SENSE", "1"},        {"CONVERT", "0"}, {"AMPL", "1"},   {"REFER", "0"},
        {"DC", "0"},       {"CHANNEL", "1"}};
    std::string text = comment + "\r\nCOMMENT\r\n";
    for (auto& [key, value] : lines) {
        if (auto it = keys.find(key); it != keys.end()) value = it->second;
        if (value.empty()) continue;
        const bool two = key == "FRQ" || key == "START" || key == "DATE";
        text += key + (two ? "  " : " ") + value + "\r\n";
    }
    return text;
}

template <class T>
std::string SampleBytes(const std::vector<T>& samples) {
    std::string bytes(samples.size() * sizeof(T), '\0');
    if (!samples.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// n floats 0, 1, 2, …
inline std::vector<float> Ramp(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i);
    return v;
}

// Pumps the page's messages until the archive array's X arrays number
// `count` (the reader runs on a thread of its own), at most a minute.
inline void WaitForArchiveArrays(orv::testing::StandHost& host, orv::testing::ComponentBench& bench, std::size_t count,
                                 int xPin = 7) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (bench.sent(xPin).size() < count && std::chrono::steady_clock::now() < deadline) {
        host.advance(1);
        std::this_thread::yield();
    }
}

}  // namespace archivetest
