#pragma once
// SerialPortLayer and SerialPort: the serial line of the instrument drivers
// that parse their replies on the user-interface thread. A driver embeds one
// SerialPort, makes its own window the owner, and takes what arrives in the
// handler of WM_ORV_SERIAL_DATA:
//
//     m_port.SetOwner(handle());                        // in OnCreateBlock
//     ...
//     m_port.SetPortNumber(m_portNumber);               // COM n, through the "Ports" map
//     m_port.Open();                                    // 0, or a code below
//     m_port.SetBaudRate(m_baudRate, m_baudRate);
//     m_port.StartReader();
//     m_port.Write("READ?\n");                          // queued; 0, -1 or -9
//     ...
//     LRESULT OnSerialData(WPARAM count, LPARAM block) {
//         const std::string bytes = m_port.TakeData(block);  // count bytes, 1 to 512
//         if (count == 0) ...                           // the device has gone; the reader ended
//     }
//
// The reader gathers what arrives for 20 ms from its first byte (so that a
// short reply comes in one piece) and posts it to the owner as
// WM_ORV_SERIAL_DATA, wParam the number of bytes, lParam the block that
// TakeData hands over; whatever arrives, every byte comes, in order, in blocks
// of at most 512. A full block goes at once. While the owner has many blocks
// it has not taken, the reader waits, so a flood costs bounded memory. When
// the device goes, the reader ends and the owner gets one WM_ORV_SERIAL_DATA
// with wParam 0.
//
// Each open port holds a slot of its driver library's table (10 slots; the
// slot is given back at Close). Writes queue in order behind the one being
// sent, at most 16. Close cancels the reader and the writes and returns after
// the port's thread has ended.
//
// Results: 0 success; Open: -1 open already, -2 the device cannot be opened
// (missing, no terminal, in use), -3 its settings cannot be read, -4 they
// cannot be set, -5 the read timing cannot be set, -7 the receive queue cannot
// be purged, -8 no free slot; Close: -1 not open; Write: -1 not open, -9 16
// writes wait already; setters: -3, -4 (a rate the port does not take is
// refused, and the port keeps its rate).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/steady_timer.hpp>

#include "platform/serial/port.h"
#include "platform/win/types.h"

namespace SerialPortLayer {

inline constexpr int kSlots = 10;
inline constexpr std::size_t kBlockBytes = 512;
inline constexpr std::size_t kMaxQueuedWrites = 16;
inline constexpr std::chrono::milliseconds kGathering{20};
// Blocks an owner may leave untaken before the reader waits for it.
inline constexpr std::size_t kMaxPendingBlocks = 128;

enum Result : int {
    kOk = 0,
    kAlreadyOpen = -1,
    kNotOpen = -1,
    kCannotOpen = -2,
    kStateUnreadable = -3,
    kStateRefused = -4,
    kTimingRefused = -5,
    kBuffersRefused = -6,  // kept for its number; a terminal has no queue sizes to set
    kPurgeFailed = -7,
    kNoFreeSlot = -8,
    kWriteQueueFull = -9,
};

// Slots of this library's table in use.
int SlotsInUse();

}  // namespace SerialPortLayer

class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    int Open();
    int Close();
    // Stores the number; an open port is closed and opened on it again, with
    // its reader running again when it ran.
    int SetPortNumber(int number);
    int SetBaudRate(int rate, int& actual);
    // Parity none, 8 data bits, one stop bit: what the drivers use.
    int SetParity(short& actual);
    int SetByteSize(short& actual);
    int SetStopBits(short& actual);

    // Queues the text's first 512 characters (in the system's 8-bit code page).
    int Write(const std::string& text);
    // Drops the writes that wait (the one being sent finishes).
    void StopWriter();

    // Starts the reader on the open port: 0, or -1 when the port is closed.
    int StartReader();
    bool ReaderRunning() const { return port_.reading(); }

    void SetOwner(orv::win::HWND owner) { owner_ = owner; }
    orv::win::HWND Owner() const { return owner_.load(); }
    // The bytes of the WM_ORV_SERIAL_DATA whose lParam is block, handed over
    // once; empty for any other lParam.
    std::string TakeData(orv::win::LPARAM block);

    bool IsOpen() const { return port_.isOpen(); }
    // The slot the open port holds; -1 when closed.
    int Slot() const { return slot_.load(); }
    int PortNumber() const { return portNumber_.load(); }
    int BaudRate() const { return baudRate_.load(); }
    short Parity() const { return parity_.load(); }
    short ByteSize() const { return byteSize_.load(); }
    short StopBits() const { return stopBits_.load(); }
    // Blocks posted and not taken yet.
    std::size_t PendingBlocks() const;

private:
    void OnBytes(const std::uint8_t* data, std::size_t size);
    void OnEnd();
    void Flush();
    void Post(std::string bytes);
    int CloseLocked();
    int OpenLocked();
    int SetState(int rate, int& actual);

    orv::serial::Port port_;
    // The 20 ms gathering, on the port's strand; lives no longer than the port.
    boost::asio::steady_timer gather_;
    std::string gathered_;
    bool gathering_ = false;

    std::mutex control_;
    std::atomic<int> slot_{-1};
    std::atomic<int> portNumber_{1};
    std::atomic<int> baudRate_{2400};
    std::atomic<short> parity_{0};
    std::atomic<short> byteSize_{8};
    std::atomic<short> stopBits_{0};
    std::atomic<orv::win::HWND> owner_{0};

    mutable std::mutex mail_;
    std::map<std::uint64_t, std::string> blocks_;
    std::uint64_t lastBlock_ = 0;
};
