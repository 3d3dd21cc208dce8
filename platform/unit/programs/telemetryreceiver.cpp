// "TelemetryReceiver": telemetry bytes from a serial port.
//   0 port number (the port "COM n"; the settings store's "Ports" map names
//   its device), 1 baud rate, 2 byte size, 3 parity (0 none, 1 odd, 2 even),
//   4 stop bits (0 one, 1 one and a half, 2 two), 6 receive type (0 a frame
//   starts after the synchronisation bytes, 1 frames follow each other
//   without them), 7 the synchronisation bytes (text: hexadecimal bytes, each
//   closed by ";", so "00;" is the byte 0x00), 8 byte quantity (the bytes of
//   one frame), 9 device type (0 COM, 1 FTDI: an FTDI adapter is a terminal
//   the "Ports" map names, as a COM port is); 255 starts receiving, 127 stops.
// Each full frame is one result: code the number of values, the values the
// frame's bytes. Bytes are read as they arrive on the port's own thread;
// until a frame is full nothing is reported, and what is kept of the line
// never exceeds one frame and the synchronisation bytes. A port that goes
// away while receiving is reported once and is not read again until the
// settings or the receiving switch change.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/serial/port.h"
#include "platform/serial/portmap.h"
#include "platform/unit/program.h"

namespace orv::unit {
namespace {

constexpr int kMaxFrameBytes = 500000;
constexpr std::size_t kMaxSyncBytes = 64;

void Say(Context& ctx, const std::string& line) {
    std::fprintf(stderr, "TelemetryReceiver: %s\n", line.c_str());
    ctx.fail(line);
}

// "00;7E;" → {0x00, 0x7E}; false for a piece that is no hexadecimal byte.
bool ParseSyncBytes(const std::string& text, std::vector<std::uint8_t>& out) {
    out.clear();
    std::string piece;
    auto take = [&]() {
        const auto first = piece.find_first_not_of(" \t");
        const auto last = piece.find_last_not_of(" \t");
        if (first == std::string::npos) return true;
        const std::string hex = piece.substr(first, last - first + 1);
        if (hex.size() > 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex, nullptr, 16)));
        return out.size() <= kMaxSyncBytes;
    };
    for (char c : text) {
        if (c == ';') {
            if (!take()) return false;
            piece.clear();
        } else {
            piece += c;
        }
    }
    return take();
}

class TelemetryReceiver : public Program {
public:
    void start(Context& ctx) override { ctx_ = &ctx; }
    void stop(Context&) override { close(); }

    int setParameter(Context& ctx, int index, double value) override {
        if (!std::isfinite(value)) return kRefused;
        switch (index) {
        case 0: port_ = static_cast<int>(value); break;
        case 1: baudRate_ = value; break;
        case 2: byteSize_ = value; break;
        case 3: parity_ = value; break;
        case 4: stopBits_ = value; break;
        case 6: {
            std::lock_guard lock(frameMutex_);
            withSync_ = value == 0;
            resetFrame();
            return kOk;
        }
        case 8: {
            if (value < 1 || value > kMaxFrameBytes) {
                ctx.fail("the byte quantity must lie between 1 and " + std::to_string(kMaxFrameBytes));
                return kRefused;
            }
            std::lock_guard lock(frameMutex_);
            quantity_ = static_cast<std::size_t>(value);
            resetFrame();
            return kOk;
        }
        case 9: break;
        case 255:
            receiving_ = true;
            reopen_ = true;
            open(ctx);
            return kOk;
        case 127:
            receiving_ = false;
            close();
            return kOk;
        default:
            ctx.fail("TelemetryReceiver has no parameter " + std::to_string(index));
            return kUnknownIndex;
        }
        // A line setting: the port takes it at the next step (a group of
        // changes reopens it once).
        reopen_ = true;
        return kOk;
    }

    int setText(Context& ctx, int index, const std::string& text) override {
        if (index != 7) return kUnknownIndex;
        std::vector<std::uint8_t> bytes;
        if (!ParseSyncBytes(text, bytes)) {
            ctx.fail("synchronisation bytes \"" + text + "\": hexadecimal bytes each closed by \";\" are expected");
            return kRefused;
        }
        std::lock_guard lock(frameMutex_);
        sync_ = std::move(bytes);
        resetFrame();
        return kOk;
    }

    void step(Context& ctx) override {
        if (gone_.exchange(false)) {
            Say(ctx, "the port \"" + device_ + "\" has gone; receiving stopped");
            close();
            reopen_ = false;  // until the settings or the switch change
            return;
        }
        if (receiving_ && reopen_) open(ctx);
    }

private:
    void open(Context& ctx) {
        reopen_ = false;
        close();
        const std::string device = serial::SerialPortMap().Device(port_);
        device_ = device;
        if (device.empty()) {
            Say(ctx, "COM" + std::to_string(port_) + " names no device");
            return;
        }
        auto port = std::make_unique<serial::Port>();
        if (std::error_code ec = port->open(device)) {
            Say(ctx, "the port \"" + device + "\" cannot be opened: " + ec.message());
            return;
        }
        serial::Settings s;
        s.baudRate = baudRate_ > 0 && baudRate_ < 1e9 ? static_cast<unsigned>(baudRate_) : 0;
        s.characterSize = byteSize_ >= 5 && byteSize_ <= 8 ? static_cast<unsigned>(byteSize_) : 0;
        s.parity = parity_ == 1 ? serial::Parity::Odd : parity_ == 2 ? serial::Parity::Even : serial::Parity::None;
        s.stopBits = stopBits_ == 1 ? serial::StopBits::OnePointFive
                     : stopBits_ == 2 ? serial::StopBits::Two
                                      : serial::StopBits::One;
        if (std::error_code ec = port->apply(s)) {
            Say(ctx, "the port \"" + device + "\" does not take its line settings: " + ec.message());
            port->close();
            return;
        }
        port->setReadOneByte();
        {
            std::lock_guard lock(frameMutex_);
            resetFrame();
        }
        port->startReading([this](const std::uint8_t* data, std::size_t size) { onBytes(data, size); },
                           [this](std::error_code) { gone_ = true; });
        reader_ = std::move(port);
    }

    void close() {
        if (reader_) reader_->close();
        reader_.reset();
    }

    // On the port's thread.
    void onBytes(const std::uint8_t* data, std::size_t size) {
        std::lock_guard lock(frameMutex_);
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint8_t b = data[i];
            if (withSync_ && !sync_.empty() && !synced_) {
                window_.push_back(b);
                if (window_.size() > sync_.size()) window_.pop_front();
                if (window_.size() == sync_.size() && std::equal(window_.begin(), window_.end(), sync_.begin())) {
                    synced_ = true;
                    window_.clear();
                }
                continue;
            }
            frame_.push_back(static_cast<float>(b));
            if (frame_.size() < quantity_) continue;
            Result r;
            r.values = std::move(frame_);
            r.code = static_cast<std::int32_t>(r.values.size());
            r.codeIsCount = true;
            ctx_->emitResult(std::move(r));
            resetFrame();
        }
    }

    // Under frameMutex_.
    void resetFrame() {
        frame_ = {};
        window_.clear();
        synced_ = false;
    }

    Context* ctx_ = nullptr;
    int port_ = 1;
    double baudRate_ = 2400, byteSize_ = 8, parity_ = 0, stopBits_ = 0;
    bool receiving_ = false;
    bool reopen_ = false;
    std::string device_;
    std::unique_ptr<serial::Port> reader_;
    std::atomic<bool> gone_{false};

    std::mutex frameMutex_;
    bool withSync_ = true;
    std::vector<std::uint8_t> sync_{0x00};
    std::size_t quantity_ = 10;
    bool synced_ = false;
    std::deque<std::uint8_t> window_;
    std::vector<float> frame_;
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::TelemetryReceiver, "TelemetryReceiver")
