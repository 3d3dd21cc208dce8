/*
 * Runs a serial port for an owner window: settings and opening under one mutex, received bytes
 * gathered into blocks that the window fetches. Bytes go from OnBytes into gathered_, and Post
 * stores each block under a new id and posts its size and id to the owner. The owner calls
 * TakeData with that id, which frees the block and may let a paused reader go on. The control_
 * mutex orders open, close and setting changes, while mail_ guards only the stored blocks. Each
 * open port also holds one slot of a table that all ports share.
 */
#include "components/instruments/common/serialportlayer.h"

#include <array>

#include "platform/text/cp1251.h"
#include "framework/protocol.h"
#include "platform/serial/portmap.h"
#include "platform/win/window.h"

using namespace SerialPortLayer;
using orv::serial::Settings;

namespace {

// The library's slot table: which slots an open port holds.
std::mutex g_slotsMutex;
std::array<bool, kSlots> g_slots{};

// Takes the lowest free slot, or returns -1 when all kSlots are held.
int TakeSlot() {
    std::lock_guard lock(g_slotsMutex);
    for (int i = 0; i < kSlots; ++i)
        if (!g_slots[static_cast<std::size_t>(i)]) {
            g_slots[static_cast<std::size_t>(i)] = true;
            return i;
        }
    return -1;
}

void GiveSlot(int slot) {
    // A slot of -1 means none is held, and giving it back does nothing.
    if (slot < 0 || slot >= kSlots) return;
    std::lock_guard lock(g_slotsMutex);
    g_slots[static_cast<std::size_t>(slot)] = false;
}

}  // namespace

int SerialPortLayer::SlotsInUse() {
    std::lock_guard lock(g_slotsMutex);
    int n = 0;
    for (bool used : g_slots) n += used ? 1 : 0;
    return n;
}

// The timer runs on the port's strand, so its handler cannot overlap other handlers there.
SerialPort::SerialPort() : gather_(port_.strand()) {}

SerialPort::~SerialPort() { Close(); }

// ---- opening and closing ---------------------------------------------------------------------

int SerialPort::Open() {
    std::lock_guard lock(control_);
    return OpenLocked();
}

// The caller holds control_. This is apart from Open so that SetPortNumber can close and open
// again under one lock.
int SerialPort::OpenLocked() {
    if (port_.isOpen()) return kAlreadyOpen;
    // The slot is taken before the device is touched, so a full table leaves the device alone.
    const int slot = TakeSlot();
    if (slot < 0) return kNoFreeSlot;
    if (port_.open(orv::serial::SerialPortMap().Device(portNumber_))) {
        GiveSlot(slot);
        return kCannotOpen;
    }
    // Recorded before the first use of fail, whose CloseLocked gives back the slot found here.
    slot_ = slot;
    auto fail = [this](int code) {
        CloseLocked();
        return code;
    };
    Settings s;
    if (port_.readSettings(s)) return fail(kStateUnreadable);
    // The line as the object has it; flow and the rest stay as the port had them.
    s.baudRate = static_cast<unsigned>(baudRate_.load());
    s.parity = static_cast<orv::serial::Parity>(parity_.load());
    s.characterSize = static_cast<unsigned>(byteSize_.load());
    s.stopBits = static_cast<orv::serial::StopBits>(stopBits_.load());
    // Settings are read back after they are applied, so the object holds what the port reports,
    // which may differ from what was asked.
    if (port_.apply(s) || port_.readSettings(s)) return fail(kStateRefused);
    baudRate_ = static_cast<int>(s.baudRate);
    parity_ = static_cast<short>(s.parity);
    byteSize_ = static_cast<short>(s.characterSize);
    stopBits_ = static_cast<short>(s.stopBits);
    if (port_.setReadOneByte()) return fail(kTimingRefused);
    // Input that was waiting from before the open is thrown away, so the reader starts with fresh
    // bytes.
    if (port_.flushInput()) return fail(kPurgeFailed);
    return kOk;
}

int SerialPort::Close() {
    std::lock_guard lock(control_);
    return CloseLocked();
}

int SerialPort::CloseLocked() {
    if (!port_.isOpen()) return kNotOpen;
    // On the port's thread: the gathering stops and what it holds goes to the owner.
    port_.close([this] {
        gather_.cancel();
        Flush();
    });
    // The exchange leaves -1 behind, so one slot is not given back twice.
    GiveSlot(slot_.exchange(-1));
    return kOk;
}

int SerialPort::SetPortNumber(int number) {
    std::lock_guard lock(control_);
    portNumber_ = number;
    if (!port_.isOpen()) return kOk;
    // Asked before the close, which ends the reading; the reader starts again only if it ran
    // before. The kOk at the end says that the number was taken, not that the new port opened.
    const bool reading = port_.reading();
    CloseLocked();
    if (OpenLocked() == kOk && reading) StartReader();
    return kOk;
}

// ---- settings --------------------------------------------------------------------------------

int SerialPort::SetState(int rate, int& actual) {
    std::lock_guard lock(control_);
    if (!orv::serial::IsSupportedBaudRate(rate)) {
        // Refused whether open or not; the port keeps its rate.
        actual = baudRate_;
        return kStateRefused;
    }
    // On a closed port the rate is only stored, and OpenLocked applies it later.
    if (!port_.isOpen()) {
        baudRate_ = rate;
        actual = rate;
        return kOk;
    }
    Settings s;
    if (port_.readSettings(s)) {
        CloseLocked();
        actual = baudRate_;
        return kStateUnreadable;
    }
    // On an open port a change of rate also sets 8 data bits, no parity and one stop bit, whatever
    // was in force.
    s.baudRate = static_cast<unsigned>(rate);
    s.parity = orv::serial::Parity::None;
    s.characterSize = 8;
    s.stopBits = orv::serial::StopBits::One;
    baudRate_ = rate;
    if (port_.apply(s) || port_.readSettings(s)) {
        CloseLocked();
        actual = baudRate_;
        return kStateRefused;
    }
    baudRate_ = static_cast<int>(s.baudRate);
    parity_ = static_cast<short>(s.parity);
    byteSize_ = static_cast<short>(s.characterSize);
    stopBits_ = static_cast<short>(s.stopBits);
    actual = baudRate_;
    return kOk;
}

int SerialPort::SetBaudRate(int rate, int& actual) { return SetState(rate, actual); }

// Takes no value to set: parity goes to none and SetState applies it with the present rate.
// SetByteSize and SetStopBits work the same way for 8 bits and one stop bit.
int SerialPort::SetParity(short& actual) {
    int rate = 0;
    parity_ = 0;
    const int rc = SetState(baudRate_, rate);
    actual = parity_;
    return rc;
}

int SerialPort::SetByteSize(short& actual) {
    int rate = 0;
    byteSize_ = 8;
    const int rc = SetState(baudRate_, rate);
    actual = byteSize_;
    return rc;
}

int SerialPort::SetStopBits(short& actual) {
    int rate = 0;
    stopBits_ = 0;
    const int rc = SetState(baudRate_, rate);
    actual = stopBits_;
    return rc;
}

// ---- writing ---------------------------------------------------------------------------------

int SerialPort::Write(const std::string& text) {
    // Converted first, so the limit below counts bytes on the wire, not UTF-8 bytes. What exceeds
    // one block is cut off and not sent.
    std::string bytes = orv::ansi::ToAnsi(text);
    if (bytes.size() > kBlockBytes) bytes.resize(kBlockBytes);
    const std::error_code ec = port_.write(std::move(bytes), {}, kMaxQueuedWrites);
    // ENOBUFS is told apart as a full queue; any other error is reported as kNotOpen.
    if (ec == std::error_code(ENOBUFS, std::system_category())) return kWriteQueueFull;
    return ec ? kNotOpen : kOk;
}

void SerialPort::StopWriter() { port_.dropQueuedWrites(); }

// ---- reading ---------------------------------------------------------------------------------

int SerialPort::StartReader() {
    if (!port_.startReading([this](const std::uint8_t* d, std::size_t n) { OnBytes(d, n); },
                            [this](std::error_code) { OnEnd(); }))
        return kNotOpen;
    return kOk;
}

void SerialPort::OnBytes(const std::uint8_t* data, std::size_t size) {
    gathered_.append(reinterpret_cast<const char*>(data), size);
    // Full blocks go at once: kBlockBytes + 5 bytes post one block and leave 5 for the timer.
    while (gathered_.size() >= kBlockBytes) {
        Post(gathered_.substr(0, kBlockBytes));
        gathered_.erase(0, kBlockBytes);
    }
    if (gathered_.empty() || gathering_) return;
    // The rest goes 20 ms after the first byte, with what came meanwhile.
    gathering_ = true;
    // Set only when no wait is pending. Later bytes do not push it back, so a steady trickle
    // cannot hold up the first byte.
    gather_.expires_after(kGathering);
    gather_.async_wait([this](const boost::system::error_code& ec) {
        gathering_ = false;
        // A cancelled wait brings an error and posts nothing here; the close and OnEnd cancel it
        // and flush for themselves.
        if (!ec) Flush();
    });
}

void SerialPort::Flush() {
    gathering_ = false;
    // The last piece may be shorter than a block; with nothing gathered, nothing is posted.
    for (std::size_t at = 0; at < gathered_.size(); at += kBlockBytes) Post(gathered_.substr(at, kBlockBytes));
    gathered_.clear();
}

void SerialPort::OnEnd() {
    gather_.cancel();
    Flush();
    // Data blocks are never empty, so a count of 0 tells the owner that reading ended. It is
    // posted after the flush to follow the last data.
    orv::win::PostMessage(owner_, orv::proto::WM_ORV_SERIAL_DATA, 0, 0);
}

void SerialPort::Post(std::string bytes) {
    const std::size_t size = bytes.size();
    // Held from storing the block until its message is posted, so TakeData cannot look for an id
    // before its block is there.
    std::lock_guard lock(mail_);
    const std::uint64_t id = ++lastBlock_;
    blocks_.emplace(id, std::move(bytes));
    if (!orv::win::PostMessage(owner_, orv::proto::WM_ORV_SERIAL_DATA, size, static_cast<orv::win::LPARAM>(id))) {
        // Nobody to tell: the block goes.
        blocks_.erase(id);
        return;
    }
    // An owner that falls behind stops the reader here, which bounds the blocks kept in memory.
    if (blocks_.size() >= kMaxPendingBlocks) port_.pauseReading();
}

std::string SerialPort::TakeData(orv::win::LPARAM block) {
    std::string bytes;
    bool resume = false;
    {
        std::lock_guard lock(mail_);
        const auto it = blocks_.find(static_cast<std::uint64_t>(block));
        // An unknown id, such as one already taken, gives an empty string.
        if (it == blocks_.end()) return bytes;
        bytes = std::move(it->second);
        blocks_.erase(it);
        // Reading resumes below half the limit, not just under it, so the port does not pause and
        // resume at every block.
        resume = blocks_.size() < kMaxPendingBlocks / 2;
    }
    if (resume) port_.resumeReading();
    return bytes;
}

std::size_t SerialPort::PendingBlocks() const {
    std::lock_guard lock(mail_);
    return blocks_.size();
}
