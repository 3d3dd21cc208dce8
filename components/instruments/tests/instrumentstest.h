#pragma once
// What the instrument tests share: a "Ports" entry for the test's time, a
// window that takes a serial port's blocks as a driver would, waiting while
// the window layer delivers, and the process's threads and processor time.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "components/instruments/common/serialportlayer.h"
#include "framework/eventlog.h"
#include "framework/protocol.h"
#include "framework/testing/eventlogcapture.h"
#include "platform/registry/store.h"
#include "platform/serial/portmap.h"
#include "platform/serial/testing/ptyinstrument.h"
#include "platform/serial/testing/threadwatch.h"
#include "platform/win/window.h"

namespace instruments_test {

using namespace std::chrono_literals;
using orv::serial::testing::PtyInstrument;

// COM n names the device while the entry lives.
class PortsEntry {
public:
    PortsEntry(int n, const std::string& device) : n_(n) {
        orv::registry::Profile().writeString("Ports", orv::serial::SerialPortMap::EntryName(n), device);
    }
    ~PortsEntry() {
        orv::registry::Store::instance().deleteValue(std::string(orv::registry::kProfileKey) + "\\Ports",
                                                     orv::serial::SerialPortMap::EntryName(n_));
    }

private:
    int n_;
};

// Runs the window layer's queue until done() holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return done();
        orv::win::processPostedMessages();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Waits for another thread without running the window layer's queue.
inline bool WaitOnly(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return done();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A driver's window: takes each block of its port in the handler, as a driver does.
class SerialOwner : public orv::win::Window {
public:
    struct Message {
        std::size_t count;
        std::string bytes;
    };
    explicit SerialOwner(SerialPort& port) : port_(port) {
        create(0, {0, 0, 10, 10}, 1);
        port.SetOwner(handle());
    }
    ~SerialOwner() override { destroy(); }
    orv::win::LRESULT defaultHandler(orv::win::UINT message, orv::win::WPARAM w, orv::win::LPARAM l) override {
        if (message != orv::proto::WM_ORV_SERIAL_DATA) return Window::defaultHandler(message, w, l);
        messages.push_back({w, port_.TakeData(l)});
        return 0;
    }
    std::string bytes() const {
        std::string all;
        for (const Message& m : messages) all += m.bytes;
        return all;
    }
    int ends() const {
        int n = 0;
        for (const Message& m : messages) n += m.count == 0 ? 1 : 0;
        return n;
    }
    std::vector<Message> messages;

private:
    SerialPort& port_;
};

using orv::serial::testing::NoThreadBusyForAWhile;
using orv::serial::testing::ThreadCount;
using orv::serial::testing::ThreadCpuTimes;
using orv::serial::testing::ThreadName;

// A folder with what is no terminal: a regular file and a FIFO.
struct NotPorts {
    NotPorts() {
        char pattern[] = "/tmp/corvane-instruments-XXXXXX";
        root = mkdtemp(pattern);
        std::ofstream(root / "file") << "not a port\n";
        mkfifo((root / "fifo").c_str(), 0600);
    }
    ~NotPorts() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
};

// The text of a script of components/instruments/simulators, as corvane-ptysim reads it.
inline std::string SimulatorText(const std::string& name) {
    std::ifstream in(std::string(INSTRUMENT_SIMULATORS) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using EventCatcher = orv::testing::EventLogCapture;

}  // namespace instruments_test
