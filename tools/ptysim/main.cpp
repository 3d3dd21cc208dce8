// corvane-ptysim: runs one simulated instrument on a pseudo-terminal, so that
// the program can drive it as a bench instrument on a serial port.
//
//   corvane-ptysim [--com N] SCRIPT
//
// SCRIPT is the instrument's script of request → reply rules (see
// platform/serial/testing/script.h). The line's name (/dev/pts/…) is printed
// on the first line of the output; a "Ports" entry of the settings store that
// names it makes it COM n for every driver. With --com N the program writes
// that entry itself while it runs and puts the earlier one back at its end.
// What it receives and what it sends is logged on stderr with the milliseconds since
// the start. The program runs until it is interrupted (SIGINT, SIGTERM) or
// its instrument vanishes.
//
// Exit status: 0 at the end, 1 when the instrument or the entry cannot be
// made, 2 on bad usage or a script that does not read.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/fileio/readfile.h"
#include "platform/registry/store.h"
#include "platform/serial/portmap.h"
#include "platform/serial/testing/ptyinstrument.h"

using orv::serial::SerialPortMap;
using orv::serial::testing::PtyInstrument;

namespace {

constexpr std::uint64_t kMaxScriptBytes = 1u << 20;

int Usage() {
    std::fprintf(stderr,
                 "usage: corvane-ptysim [--com N] SCRIPT\n"
                 "  runs a simulated instrument and prints the name of its line\n"
                 "  --com N  the settings store's \"Ports\" entry COMN names the line while it runs\n");
    return 2;
}

// Bytes as text for the log: printable ASCII as it is, the rest as \r \n \xHH.
std::string Shown(const std::string& bytes, std::size_t max = 80) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else if (c >= 0x20 && c < 0x7F) out.push_back(static_cast<char>(c));
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (bytes.size() > max) out += "… (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

// The "Ports" entry for the program's time, and the one it replaced afterwards.
class PortsEntry {
public:
    PortsEntry(int n, const std::string& device) : n_(n) {
        auto& store = orv::registry::Store::instance();
        before_ = store.getString(key(), SerialPortMap::EntryName(n));
        written_ = orv::registry::Profile().writeString(SerialPortMap::kSection, SerialPortMap::EntryName(n), device);
    }
    ~PortsEntry() {
        if (!written_) return;
        if (before_)
            orv::registry::Profile().writeString(SerialPortMap::kSection, SerialPortMap::EntryName(n_), *before_);
        else
            orv::registry::Store::instance().deleteValue(key(), SerialPortMap::EntryName(n_));
    }
    bool written() const { return written_; }

private:
    static std::string key() { return std::string(orv::registry::kProfileKey) + "\\" + SerialPortMap::kSection; }
    int n_;
    std::optional<std::string> before_;
    bool written_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    int com = 0;
    std::string scriptPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") return Usage(), 0;
        if (a == "--com" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (!end || *end || n < 1 || n > 255) return Usage();
            com = static_cast<int>(n);
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else if (scriptPath.empty()) {
            scriptPath = a;
        } else {
            return Usage();
        }
    }
    if (scriptPath.empty()) return Usage();

    std::string text;
    const auto status = orv::fileio::ReadWholeFile(scriptPath, kMaxScriptBytes, text);
    if (status != orv::fileio::ReadStatus::Ok) {
        std::fprintf(stderr, "%s: %s\n", scriptPath.c_str(), orv::fileio::StatusText(status, kMaxScriptBytes).c_str());
        return 2;
    }
    std::string error;
    auto script = orv::serial::testing::ParseScript(text, &error);
    if (!script) {
        std::fprintf(stderr, "%s: %s\n", scriptPath.c_str(), error.c_str());
        return 2;
    }

    // The signals that end the program are taken here, not by the threads.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    PtyInstrument instrument(std::move(*script));
    if (!instrument.ok()) {
        std::fprintf(stderr, "corvane-ptysim: %s\n", instrument.error().c_str());
        return 1;
    }
    std::optional<PortsEntry> entry;
    if (com) {
        entry.emplace(com, instrument.SlaveName());
        if (!entry->written()) {
            std::fprintf(stderr, "corvane-ptysim: the settings store cannot be written\n");
            return 1;
        }
    }
    std::printf("%s\n", instrument.SlaveName().c_str());
    std::fflush(stdout);
    if (com) std::fprintf(stderr, "COM%d is %s\n", com, instrument.SlaveName().c_str());

    const auto start = PtyInstrument::Clock::now();
    auto ms = [&](PtyInstrument::Clock::time_point at) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count());
    };
    std::size_t received = 0, sent = 0;
    const timespec tick{0, 50 * 1000 * 1000};
    while (true) {
        const int signal = sigtimedwait(&ending, nullptr, &tick);
        const auto in = instrument.Received();
        for (; received < in.size(); ++received)
            std::fprintf(stderr, "%8lld <- %s\n", ms(in[received].at), Shown(in[received].bytes).c_str());
        const auto out = instrument.Sent();
        for (; sent < out.size(); ++sent)
            std::fprintf(stderr, "%8lld -> %s\n", ms(out[sent].at), Shown(out[sent].bytes).c_str());
        if (instrument.Vanished()) {
            std::fprintf(stderr, "the instrument vanished\n");
            break;
        }
        if (signal > 0) break;
    }
    return 0;
}
