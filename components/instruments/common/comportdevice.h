#pragma once
// CCOMPortDevice: the serial line of the instrument drivers that talk in text
// lines. A driver embeds one, sets portNumber and terminator, connects one
// slot to LineReceived and opens it at the start of a run:
//
//     m_line.terminator = "\r\n";
//     m_line.LineReceived.connect([this](const std::string& line) { return OnReply(line); });
//     ...
//     m_line.portNumber = m_portNumber;   // COM n, through the "Ports" map
//     m_line.Open();                      // 0, or 1 when the port cannot be opened
//     m_line.SetBaudRate(m_baudRate, m_baudRate);
//     m_line.Write("STAT?\n");            // waits until the bytes are written
//
// The reader cuts what arrives into lines at the terminator and raises
// LineReceived once for every line that is not empty, the terminator removed,
// as UTF-8 (the instruments speak the system's 8-bit code page). Slots run on
// the port's own thread: they guard what they share. A line that grows past
// kMaxLine without its terminator is dropped and counted, and so is the rest
// of it up to the next terminator; the reader goes on. When the device goes
// (an adapter pulled, the instrument's side closed) the reader ends and
// ReaderEnded is raised once.
//
// Setters change one setting, on the open port at once, and report through
// their out argument the value in force (read back from the port); a value
// the port refuses leaves the one in force. They return 0, or the error's
// value when the value was refused. Close stops the reader before it
// returns; the destructor closes.

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/serial/port.h"

class CCOMPortDevice {
public:
    static constexpr std::size_t kMaxLine = 64 * 1024;

    CCOMPortDevice();
    ~CCOMPortDevice();
    CCOMPortDevice(const CCOMPortDevice&) = delete;
    CCOMPortDevice& operator=(const CCOMPortDevice&) = delete;

    // The n of COM n; the owner writes it before opening.
    int portNumber = 1;
    // The line terminator (UTF-8); the owner sets it before opening.
    std::string terminator = "\r";

    // Opens the port and starts the reader: 0, or 1 when the port cannot be
    // opened (or is open already), at once.
    int Open();
    // Stops the reader and closes the port; 0 always.
    int Close();
    // Sends the text (in the system's 8-bit code page) and waits until it is
    // written: 0, or the error's value (non-zero at once on a closed port).
    int Write(std::string text);

    int SetBaudRate(int rate, int& actual);
    int SetParity(short parity, short& actual);          // 0 none, 1 odd, 2 even
    int SetCharacterSize(short bits, short& actual);     // 5 to 8
    int SetStopBits(short stopBits, short& actual);      // 0 one, 1 one and a half, 2 two

    bool IsOpen() const { return port_.isOpen(); }
    int BaudRate() const { return baudRate_; }
    short Parity() const { return parity_; }
    short CharacterSize() const { return characterSize_; }
    short StopBits() const { return stopBits_; }
    // The result of the reader's last read.
    std::error_code LastError() const;
    // Lines dropped for growing past kMaxLine.
    std::uint64_t DroppedLines() const { return dropped_.load(); }

    // Once per completed line that is not empty; on the port's thread.
    boost::signals2::signal<int(const std::string&)> LineReceived;
    // Once when the device went away under the reader; on the port's thread.
    boost::signals2::signal<void(std::error_code)> ReaderEnded;

private:
    enum class Setting { Baud, Parity, Size, Stop };
    int Set(Setting which, int value, int& actual);
    void OnBytes(const std::uint8_t* data, std::size_t size);
    void OnEnd(std::error_code ec);

    orv::serial::Port port_;
    std::mutex settings_;
    int baudRate_ = 2400;
    short parity_ = 0;
    short characterSize_ = 8;
    short stopBits_ = 0;

    // On the port's thread.
    std::string term_;  // the terminator in the 8-bit code page
    std::string line_;
    bool discarding_ = false;
    std::string tail_;
    std::atomic<std::uint64_t> dropped_{0};
    mutable std::mutex error_;
    std::error_code lastError_;
};
