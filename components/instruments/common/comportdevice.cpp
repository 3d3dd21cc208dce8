/*
 * Runs a serial line as a text device: outgoing UTF-8 text is sent as ANSI bytes, and incoming
 * bytes are gathered into lines, each handed to LineReceived without its terminator. Open applies
 * the stored settings, resets the line state and only then starts reading, after which blocks
 * arrive at OnBytes and the end of reading at OnEnd. The four setters go through Set. The
 * settings_ lock guards the setting fields, and error_ guards the last error.
 */
#include "components/instruments/common/comportdevice.h"

#include <cerrno>

#include "platform/text/cp1251.h"
#include "platform/serial/portmap.h"

using orv::serial::Settings;
namespace serial = orv::serial;

namespace {

// Characters of a UTF-8 text (its bytes that do not continue a character).
std::size_t CharacterCount(std::string_view utf8) {
    std::size_t n = 0;
    // The top bits 10 mark a continuation byte, so "Ток" has six bytes, three of them skipped, and
    // counts as 3.
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The cases are the numeric values of Setting, which Set casts to int, so the enum's order and
// these cases must change together.
bool Valid(int which, int value) {
    switch (which) {
        case 0: return orv::serial::IsSupportedBaudRate(value);
        case 1: return value >= 0 && value <= 2;
        case 2: return value >= 5 && value <= 8;
        default: return value >= 0 && value <= 2;
    }
}

}  // namespace

CCOMPortDevice::CCOMPortDevice() = default;

CCOMPortDevice::~CCOMPortDevice() { Close(); }

std::error_code CCOMPortDevice::LastError() const {
    std::lock_guard lock(error_);
    return lastError_;
}

int CCOMPortDevice::Open() {
    // An already open port gives the same 1 as a failed open, and its settings and half-gathered
    // line stay untouched.
    if (port_.isOpen()) return 1;
    if (port_.open(orv::serial::SerialPortMap().Device(portNumber))) return 1;
    {
        std::lock_guard lock(settings_);
        // Each in its turn; one the port refuses leaves what it had.
        port_.setBaudRate(baudRate_);
        port_.setParity(static_cast<serial::Parity>(parity_));
        port_.setCharacterSize(static_cast<unsigned>(characterSize_));
        port_.setStopBits(static_cast<serial::StopBits>(stopBits_));
    }
    // A read returns when a byte is there; never an empty read.
    port_.setReadOneByte();
    // The terminator is converted once here, before reading starts; an empty one matches nowhere
    // in OnBytes.
    term_ = orv::ansi::ToAnsi(terminator);
    line_.clear();
    tail_.clear();
    discarding_ = false;
    {
        std::lock_guard lock(error_);
        lastError_.clear();
    }
    // Reading starts last because OnBytes uses term_, line_, tail_ and discarding_ without a lock.
    port_.startReading([this](const std::uint8_t* d, std::size_t n) { OnBytes(d, n); },
                       [this](std::error_code ec) { OnEnd(ec); });
    return 0;
}

int CCOMPortDevice::Close() {
    port_.close();
    return 0;
}

int CCOMPortDevice::Write(std::string text) {
    if (!port_.isOpen()) return EBADF;
    std::string bytes = orv::ansi::ToAnsi(text);
    // At most one byte goes out per character; the min keeps resize from padding a shorter
    // conversion with zero bytes.
    bytes.resize(std::min(bytes.size(), CharacterCount(text)));
    if (bytes.empty()) return 0;
    return port_.writeAndWait(std::move(bytes)).value();
}

int CCOMPortDevice::SetBaudRate(int rate, int& actual) { return Set(Setting::Baud, rate, actual); }

int CCOMPortDevice::SetParity(short parity, short& actual) {
    int value = 0;
    const int rc = Set(Setting::Parity, parity, value);
    // Set fills value on every path, so the caller gets the resulting setting even when rc reports
    // an error.
    actual = static_cast<short>(value);
    return rc;
}

int CCOMPortDevice::SetCharacterSize(short bits, short& actual) {
    int value = 0;
    const int rc = Set(Setting::Size, bits, value);
    actual = static_cast<short>(value);
    return rc;
}

int CCOMPortDevice::SetStopBits(short stopBits, short& actual) {
    int value = 0;
    const int rc = Set(Setting::Stop, stopBits, value);
    actual = static_cast<short>(value);
    return rc;
}

// The lock is held across the port calls too, so a change cannot interleave with Open applying the
// fields.
int CCOMPortDevice::Set(Setting which, int value, int& actual) {
    std::lock_guard lock(settings_);
    auto field = [&]() -> int {
        switch (which) {
            case Setting::Baud: return baudRate_;
            case Setting::Parity: return parity_;
            case Setting::Size: return characterSize_;
            default: return stopBits_;
        }
    };
    auto store = [&](int v) {
        switch (which) {
            case Setting::Baud: baudRate_ = v; break;
            case Setting::Parity: parity_ = static_cast<short>(v); break;
            case Setting::Size: characterSize_ = static_cast<short>(v); break;
            default: stopBits_ = static_cast<short>(v); break;
        }
    };
    // The value of this setting in force on the port; the field when it cannot be read.
    auto inForce = [&]() -> int {
        Settings s;
        if (port_.readSettings(s)) return field();
        switch (which) {
            case Setting::Baud: return static_cast<int>(s.baudRate);
            case Setting::Parity: return static_cast<int>(s.parity);
            case Setting::Size: return static_cast<int>(s.characterSize);
            default: return static_cast<int>(s.stopBits);
        }
    };
    int rc = 0;
    if (!Valid(static_cast<int>(which), value)) {
        rc = EINVAL;
    } else if (!port_.isOpen()) {
        store(value);
    } else {
        std::error_code ec;
        switch (which) {
            case Setting::Baud: ec = port_.setBaudRate(value); break;
            case Setting::Parity: ec = port_.setParity(static_cast<serial::Parity>(value)); break;
            case Setting::Size: ec = port_.setCharacterSize(static_cast<unsigned>(value)); break;
            default: ec = port_.setStopBits(static_cast<serial::StopBits>(value)); break;
        }
        rc = ec.value();
        // Stored after a refusal as well: if 9600 is in force and 19200 is refused, 9600 is read
        // back, kept and returned in actual beside the error code.
        store(inForce());
    }
    actual = field();
    return rc;
}

void CCOMPortDevice::OnBytes(const std::uint8_t* data, std::size_t size) {
    {
        std::lock_guard lock(error_);
        lastError_.clear();
    }
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (discarding_) {
            // The rest of a dropped line, up to its terminator.
            tail_.push_back(c);
            // Trimmed to the terminator's length, tail_ is a sliding window that finds a
            // terminator even when it is split between blocks.
            if (tail_.size() > term_.size()) tail_.erase(0, tail_.size() - term_.size());
            if (!term_.empty() && tail_ == term_) {
                discarding_ = false;
                tail_.clear();
            }
            continue;
        }
        line_.push_back(c);
        if (!term_.empty() && line_.size() >= term_.size() &&
            line_.compare(line_.size() - term_.size(), term_.size(), term_) == 0) {
            // With "\r\n" as terminator, "AB\r\n" is cut from 4 bytes to 2 and "AB" is delivered;
            // a bare terminator delivers nothing.
            line_.resize(line_.size() - term_.size());
            if (!line_.empty()) LineReceived(orv::ansi::FromAnsi(line_));
            line_.clear();
            if (!port_.isOpen()) return;  // a slot closed the line
            continue;
        }
        if (line_.size() > kMaxLine) {
            ++dropped_;
            // The dropped line's last bytes may begin its terminator.
            const std::size_t keep = term_.empty() ? 0 : term_.size() - 1;
            // One byte less than the terminator is enough, since a whole one would have matched
            // above. With "\r\n", a kept "\r" lets a following "\n" end the discarding.
            tail_ = line_.substr(line_.size() - keep);
            line_.clear();
            line_.shrink_to_fit();
            discarding_ = true;
        }
    }
}

void CCOMPortDevice::OnEnd(std::error_code ec) {
    {
        std::lock_guard lock(error_);
        lastError_ = ec;
    }
    // Called after the lock is released, with the error already stored, so a handler can call
    // LastError.
    ReaderEnded(ec);
}
