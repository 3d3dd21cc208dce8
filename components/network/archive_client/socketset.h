#pragma once
// The archive client's socket layer: a set of non-blocking TCP client
// sockets (one connection at a time) that one thread drives by calling Poll
// over and over, while other threads send, list and close.
//
// Poll runs one cycle: it takes the first socket with something to report
// (starting after the one reported last, so no socket starves another),
// handles its events in the order connect, read, write, close, and says what
// it saw; with nothing to report it waits up to the wait timeout (1000 ms).
// Another thread takes the set by first waking the poller out of its wait
// (the cycle it ends reports nothing and returns 0) and the poller lets it
// have the set before its next cycle, so a Send is served at once.
//
// Received bytes are kept per socket until the caller parses them; unsent
// bytes of a Send the socket could not take at once are kept and sent when
// it can. Every result is 0 or a Windows Sockets code (wsaerror.h): 10056 a
// socket is already open, 10057 no socket or not connected, 10058 the peer
// has closed, 87 a handle that names no socket, 997 an earlier Send still
// pending, 1460 the wait timed out, 10055 more received and unparsed than a
// packet can hold.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "components/network/archive_client/ipv4.h"
#include "components/network/archive_client/protocol.h"
#include "components/network/archive_client/receivebuffer.h"
#include "components/network/archive_client/settings.h"
#include "components/network/archive_client/wsaerror.h"

namespace orv::archive {

// A socket of the set; 0 names none, and a handle is never given twice.
using ArchiveSocket = std::uint32_t;

// The network events a cycle saw, by the Windows Sockets bits.
inline constexpr std::uint32_t kEventRead = 0x01;     // FD_READ
inline constexpr std::uint32_t kEventWrite = 0x02;    // FD_WRITE
inline constexpr std::uint32_t kEventConnect = 0x10;  // FD_CONNECT
inline constexpr std::uint32_t kEventClose = 0x20;    // FD_CLOSE

// The set's state: bit 0 set means connected.
inline constexpr int kSetNoConnection = 0;
inline constexpr int kSetConnecting = 4;
inline constexpr int kSetConnected = 5;

struct ArchivePollResult {
    ArchiveSocket socket = 0;
    IPv4Address peer{};
    std::uint32_t events = 0;
    // That socket's received bytes, set only when data was read. The caller
    // parses and consumes them on the polling thread; the buffer stays valid
    // while held even when the socket is closed meanwhile.
    std::shared_ptr<ArchiveReceiveBuffer> received;
    std::size_t bytesReceived = 0;
    std::size_t bytesSent = 0;
};

class ArchiveSocketSet {
public:
    static constexpr std::size_t kMaxSockets = 63;
    static constexpr std::size_t kReceiveArea = 65536;
    // What one socket may hold received and unparsed: one packet at its
    // largest and one read beyond it.
    static constexpr std::size_t kMaxBuffered = kMaxPacketSize + kReceiveArea;
    static constexpr std::chrono::milliseconds kDefaultWaitTimeout{1000};

    // Connects to port (by default the settings' archive port).
    explicit ArchiveSocketSet(std::uint16_t port = ArchivePortSetting());
    // Closes every socket; no thread may be polling.
    ~ArchiveSocketSet();
    ArchiveSocketSet(const ArchiveSocketSet&) = delete;
    ArchiveSocketSet& operator=(const ArchiveSocketSet&) = delete;

    // Opens a socket and starts connecting it to address; the outcome comes
    // from Poll (kEventConnect). 0 when started, 10056 when a socket is open.
    int Connect(const IPv4Address& address);
    // One cycle of the event loop (see above). Only one thread polls.
    int Poll(ArchivePollResult& result);
    // Sends length bytes; what the socket does not take at once is kept
    // (copied) and sent when it can.
    int Send(ArchiveSocket socket, const std::uint8_t* data, std::size_t length);
    // Every socket the peer has not closed, with its peer's address.
    void ListConnected(std::vector<ArchiveSocket>& sockets, std::vector<IPv4Address>& addresses);
    // Shuts down and closes every socket and frees what it held; 10057 when
    // none was open.
    int CloseAll();

    int State() const;
    std::uint16_t Port() const;
    void SetWaitTimeout(std::chrono::milliseconds timeout);
    // The bytes the set holds for its sockets, received and unsent.
    std::size_t Buffered();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orv::archive
