// "TelemetrySender": telemetry over up to ten serial channels.
//   0 channel count (at most 10), 1 follow frequency (frames per second),
//   2 file name (text), 3 mode, 4 external synchronisation, 5 synchronisation
//   channel, 6 synchronisation level, 7 synchronisation front; 8 closes every
//   group of settings (the ports take their new settings then);
//   10 the serial channel that 11 to 19 describe: 11 its value, 12 baud rate,
//   13 parity (0 none, 1 odd, 2 even), 14 byte size, 15 stop bits (0 one,
//   1 one and a half, 2 two), 16 flag, 17 time delay, 18 internal time delay,
//   19 internal delay place; 255 starts sending, 127 stops it.
// Serial channel i sends on the port "COM i+1" (the settings store's "Ports"
// map names its device) with its own line settings: while sending is on,
// every 1 / follow frequency seconds one frame per channel, the byte 0x00
// followed by the low byte of the channel's value. A channel whose port
// cannot be opened (no device, not a terminal, settings it does not take) is
// left out with a line in the log; the others send.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include "platform/serial/port.h"
#include "platform/serial/portmap.h"
#include "platform/unit/program.h"

namespace orv::unit {
namespace {

constexpr int kChannels = 10;
// Frames a port may have waiting: a line that does not take them (a full
// terminal) drops the newest rather than growing without end.
constexpr std::size_t kMaxQueuedFrames = 16;

struct LineSettings {
    double value = 0;
    double baudRate = 2400;
    double parity = 0;
    double byteSize = 8;
    double stopBits = 0;
    double flag = 0;
    double timeDelay = 0;
    double internalTimeDelay = 0;
    double internalDelayPlace = 0;
};

void Say(Context& ctx, const std::string& line) {
    std::fprintf(stderr, "TelemetrySender: %s\n", line.c_str());
    ctx.fail(line);
}

class TelemetrySender : public Program {
public:
    // Frames go out on this grid (a follow frequency up to 50 Hz keeps its period).
    int stepPeriodMs() const override { return 20; }

    void stop(Context&) override { closeAll(); }

    int setParameter(Context& ctx, int index, double value) override {
        switch (index) {
        case 0:
            if (!std::isfinite(value)) return kRefused;
            count_ = static_cast<int>(std::clamp(value, 0.0, double(kChannels)));
            return kOk;
        case 1:
            if (!(value > 0) || !std::isfinite(value)) {
                ctx.fail("the follow frequency must be above 0");
                return kRefused;
            }
            frequency_ = value;
            return kOk;
        case 3: case 4: case 5: case 6: case 7: return kOk;  // kept by the unit, not used on the lines
        case 8:
            if (sending_) openPorts(ctx);
            return kOk;
        case 10:
            if (!(value >= 0 && value < kChannels)) {
                ctx.fail("serial channel " + std::to_string(value) + " does not exist");
                selected_ = -1;
                return kRefused;
            }
            selected_ = static_cast<int>(value);
            return kOk;
        case 255:
            sending_ = true;
            openPorts(ctx);
            next_ = ctx.nowMs();
            return kOk;
        case 127:
            sending_ = false;
            closeAll();
            return kOk;
        default: break;
        }
        if (index >= 11 && index <= 19) {
            if (selected_ < 0) return kRefused;
            LineSettings& s = lines_[static_cast<std::size_t>(selected_)];
            double* fields[] = {&s.value,    &s.baudRate,  &s.parity,            &s.byteSize,          &s.stopBits,
                                &s.flag,     &s.timeDelay, &s.internalTimeDelay, &s.internalDelayPlace};
            *fields[index - 11] = value;
            return kOk;
        }
        ctx.fail("TelemetrySender has no parameter " + std::to_string(index));
        return kUnknownIndex;
    }

    int setText(Context&, int index, const std::string&) override { return index == 2 ? kOk : kUnknownIndex; }

    void step(Context& ctx) override {
        if (!sending_) return;
        const std::int64_t now = ctx.nowMs();
        if (now < next_) return;
        const auto period = static_cast<std::int64_t>(std::max(1.0, std::round(1000.0 / frequency_)));
        // A late step sends once and goes on from now.
        next_ = now - next_ >= period ? now + period : next_ + period;
        for (int i = 0; i < count_; ++i) {
            auto& port = ports_[static_cast<std::size_t>(i)];
            if (!port || !port->isOpen()) continue;
            const auto byte = static_cast<std::uint8_t>(static_cast<std::int64_t>(lines_[static_cast<std::size_t>(i)].value) & 0xFF);
            port->write(std::string{'\0', static_cast<char>(byte)}, {}, kMaxQueuedFrames);
        }
    }

private:
    // Opens (or reopens with new settings) the port of every channel in use
    // and closes the others.
    void openPorts(Context& ctx) {
        serial::SerialPortMap map;
        for (int i = 0; i < kChannels; ++i) {
            auto& port = ports_[static_cast<std::size_t>(i)];
            if (i >= count_) {
                if (port) port->close();
                port.reset();
                continue;
            }
            const std::string device = map.Device(i + 1);
            const std::string what = "channel " + std::to_string(i) + " (COM" + std::to_string(i + 1) + ", \"" +
                                     device + "\")";
            if (!port || port->device() != device) {
                if (port) port->close();
                port = std::make_unique<serial::Port>();
                if (device.empty()) {
                    Say(ctx, what + " is left out: no device");
                    port.reset();
                    continue;
                }
                if (std::error_code ec = port->open(device)) {
                    Say(ctx, what + " is left out: " + ec.message());
                    port.reset();
                    continue;
                }
            }
            if (std::error_code ec = port->apply(settingsOf(lines_[static_cast<std::size_t>(i)]))) {
                Say(ctx, what + " is left out: its line settings are refused (" + ec.message() + ")");
                port->close();
                port.reset();
            }
        }
    }

    static serial::Settings settingsOf(const LineSettings& s) {
        serial::Settings out;
        out.baudRate = s.baudRate > 0 && s.baudRate < 1e9 ? static_cast<unsigned>(s.baudRate) : 0;
        out.parity = s.parity == 1 ? serial::Parity::Odd : s.parity == 2 ? serial::Parity::Even : serial::Parity::None;
        out.characterSize = s.byteSize >= 5 && s.byteSize <= 8 ? static_cast<unsigned>(s.byteSize) : 0;
        out.stopBits = s.stopBits == 1 ? serial::StopBits::OnePointFive
                       : s.stopBits == 2 ? serial::StopBits::Two
                                         : serial::StopBits::One;
        return out;
    }

    void closeAll() {
        for (auto& port : ports_) {
            if (port) port->close();
            port.reset();
        }
    }

    int count_ = 0;
    double frequency_ = 1.0;
    int selected_ = -1;
    bool sending_ = false;
    std::int64_t next_ = 0;
    std::array<LineSettings, kChannels> lines_{};
    std::array<std::unique_ptr<serial::Port>, kChannels> ports_;
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::TelemetrySender, "TelemetrySender")
