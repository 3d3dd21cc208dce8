#pragma once
// An archive server (or a relay in front of one) on 127.0.0.1, for the tests
// of the archive client and for watching the program fetch a signal
// (corvane-archive-peer).
//
// The peer listens on a free port (or the one it is given), serves every
// connection on a thread of its own and records every byte it receives.
// Scripted, it waits for the client's first packet and then plays its
// script: sends of chosen bytes (one send call each), a close, a reset, or
// silence. Synthetic, it answers every request as an archive server would,
// from a sine record of any channel name. As a relay it expects every packet
// inside a relay frame, checks the frame and hands on what it carries; its
// answers go back unframed.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "components/network/archive_client/protocol.h"

namespace orv::archive::testing {

using Bytes = std::vector<std::uint8_t>;

// Server packets, as the archive server builds them.
Bytes SignalHeaderPacket(std::int64_t count, const ArchiveSignalInfo& info);
Bytes SignalDataPacket(std::span<const float> values);
Bytes ListReplyPacket(std::uint32_t serverIndex, std::int32_t count, std::span<const ArchiveSignalInfo> records);
// A packet of any tag and size (at least 8), zeros after its header.
Bytes RawPacket(std::uint32_t tag, std::uint32_t size);
Bytes Concat(std::initializer_list<Bytes> parts);

class PeerScript {
public:
    struct Step {
        enum class Kind { Send, Close, Reset, Stall };
        Kind kind = Kind::Send;
        Bytes bytes;
    };
    // One send call.
    PeerScript& Send(Bytes bytes);
    // The bytes in send calls of the given sizes in turn (the last size
    // repeated for the rest).
    PeerScript& SendSplit(const Bytes& bytes, std::vector<std::size_t> sizes);
    // Ends the peer's side in order: the client reads the end of the stream.
    PeerScript& Close();
    // Resets the connection.
    PeerScript& Reset();
    // Says nothing more and keeps the connection open.
    PeerScript& Stall();

    std::vector<Step> steps;
};

// How the synthetic server makes its record: values at frequency Hz, in
// blocks of at most blockValues, never more than maxValues for a request.
struct SyntheticRecord {
    double frequency = 100.0;
    std::size_t blockValues = 1000;
    std::size_t maxValues = 1000000;
    // Channels the list reply names.
    std::vector<std::string> channels{"Канал 1", "Канал 2", "Канал 3"};
};

// The answer of the synthetic server to one request: its header and data
// packets (list replies and probes included), so that a test knows what to
// expect.
Bytes SyntheticAnswer(std::span<const std::uint8_t> request, const SyntheticRecord& record);
// The value the synthetic record holds at time t seconds after its start.
float SyntheticValue(double t);

struct RelayFrameSeen {
    IPv4Address target{};
    Bytes packet;
    bool valid = false;  // size, tag and zero field as they must be
};

class ArchivePeer {
public:
    struct Options {
        std::uint16_t port = 0;  // 0: a free port
        bool relay = false;
        // The receive buffer of the peer's sockets in bytes (0: the system's).
        int receiveBuffer = 0;
        // Told each packet the peer received (after unwrapping), with the
        // connection's number: the tool prints them.
        std::function<void(std::size_t, std::span<const std::uint8_t>)> onPacket;
    };

    // Plays script on every connection once its first packet arrived.
    ArchivePeer(PeerScript script, Options options);
    explicit ArchivePeer(PeerScript script) : ArchivePeer(std::move(script), Options{}) {}
    // Answers every request from a synthetic record.
    ArchivePeer(SyntheticRecord record, Options options);
    ~ArchivePeer();
    ArchivePeer(const ArchivePeer&) = delete;
    ArchivePeer& operator=(const ArchivePeer&) = delete;

    // False when the peer could not listen (Error() says why).
    bool Listening() const { return listener_ >= 0; }
    const std::string& Error() const { return error_; }
    std::uint16_t Port() const { return port_; }
    IPv4Address Address() const { return {127, 0, 0, 1}; }

    std::size_t Connections();
    // Every byte connection n received so far.
    Bytes Received(std::size_t n);
    // The packets connection n received (unwrapped from their frames).
    std::vector<Bytes> Packets(std::size_t n);
    std::vector<RelayFrameSeen> Frames(std::size_t n);

    // Waits, at most limit, until the condition holds: connection n exists
    // and has received at least bytes; has ended (the client closed or the
    // script ended it).
    bool WaitConnections(std::size_t count, std::chrono::milliseconds limit = kWaitLimit);
    bool WaitReceived(std::size_t n, std::size_t bytes, std::chrono::milliseconds limit = kWaitLimit);
    bool WaitEnded(std::size_t n, std::chrono::milliseconds limit = kWaitLimit);

    // The script of the connections that come from now on.
    void SetScript(PeerScript script);

    // While off, the peer reads nothing (what the client sends stays in the
    // sockets' buffers).
    void SetReading(bool on);
    // While held, connection n reads nothing (the others go on).
    void SetHeld(std::size_t n, bool held);

    // Stops listening and serving (the destructor does it too).
    void Stop();

    static constexpr std::chrono::milliseconds kWaitLimit{20000};

private:
    struct Connection;
    void Listen();
    void AcceptLoop();
    void Serve(std::shared_ptr<Connection> connection);
    // The packets complete in the connection's stream since the last look.
    std::vector<Bytes> TakePackets(Connection& connection);

    bool scripted_ = false;
    PeerScript script_;
    SyntheticRecord record_;
    Options options_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::string error_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> reading_{true};
    std::vector<std::size_t> held_;  // under mutex_

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace orv::archive::testing
