#pragma once
// What the OPC UA client's tests share: a scripted peer on 127.0.0.1 that
// plays the server's side byte for byte (FakePeer), and the node-opcua test
// server started for a test (NodeServer).

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>

#include "platform/opc/transport.h"
#include "platform/opc/ua/channel.h"
#include "platform/opc/ua/codec.h"
#include "platform/opc/ua/messages.h"
#include "platform/opc/ua/tcp.h"
#include "platform/opc/ua/tests/node_server.h"

extern char** environ;

namespace uatest {

namespace ua = orv::opc::ua;
using Bytes = std::vector<std::uint8_t>;

// ---- the scripted peer ---------------------------------------------------------------------------

struct ChunkBody {
    Bytes body;
};

// A request as the peer read it, from its body.
template <class Request>
Request DecodeRequest(const ChunkBody& c) {
    ua::Decoder d(c.body);
    ua::BodyTypeId(d);
    Request r;
    d(r);
    return r;
}

// Listens on 127.0.0.1 at a free port, takes one connection and runs its
// script on a thread of its own with blocking reads and writes. The script
// ends when it returns or the client goes away.
class FakePeer {
public:
    struct Chunk : ChunkBody {
        ua::ChunkHeader header;
        Bytes bytes;  // the whole chunk
        ua::ChunkSecurity security;
        std::uint32_t typeId = 0;  // of a secure chunk's body, when it is a final one
    };
    using Script = std::function<void(FakePeer&)>;

    explicit FakePeer(Script script) : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this, script = std::move(script)] {
            try {
                acceptor_.accept(socket_);
                {
                    std::lock_guard lock(fdMutex_);
                    fd_ = socket_.native_handle();
                }
                script(*this);
            } catch (const std::exception&) {
                // The client went away, or the peer was told to stop.
            }
            std::lock_guard lock(mutex_);
            done_ = true;
            cv_.notify_all();
        });
    }
    ~FakePeer() {
        stopping_ = true;
        ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
        // The socket as the script's thread has it: shut (unless the script closed it), never read here.
        {
            std::lock_guard lock(fdMutex_);
            if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        }
        thread_.join();
    }

    std::uint16_t port() const { return port_; }
    std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(port_); }
    // Waits (at most a minute) until the script has returned.
    bool WaitDone() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::minutes(1), [&] { return done_; });
    }

    Chunk Read() {
        Chunk c;
        c.bytes.resize(ua::kChunkHeaderBytes);
        boost::asio::read(socket_, boost::asio::buffer(c.bytes));
        c.header = ua::ParseChunkHeader(c.bytes, 1u << 24);
        c.bytes.resize(c.header.size);
        boost::asio::read(socket_, boost::asio::buffer(c.bytes.data() + ua::kChunkHeaderBytes,
                                                       c.header.size - ua::kChunkHeaderBytes));
        if (c.header.kind == ua::ChunkKind::Open || c.header.kind == ua::ChunkKind::Message ||
            c.header.kind == ua::ChunkKind::Close) {
            ua::Decoder d(std::span<const std::uint8_t>(c.bytes).subspan(ua::kChunkHeaderBytes));
            c.security.channelId = d.Number<std::uint32_t>();
            if (c.header.kind == ua::ChunkKind::Open) {
                d.Bytes();
                d.Bytes();
                d.Bytes();
            } else {
                c.security.tokenId = d.Number<std::uint32_t>();
            }
            c.security.sequenceNumber = d.Number<std::uint32_t>();
            c.security.requestId = d.Number<std::uint32_t>();
            const auto rest = d.Rest();
            c.body.assign(rest.begin(), rest.end());
            if (c.header.chunkType == 'F') {
                // The last chunk of several starts inside the body: its type is found by Serve.
                try {
                    ua::Decoder b(c.body);
                    c.typeId = ua::BodyTypeId(b);
                } catch (const ua::DecodeError&) {
                }
            }
        }
        return c;
    }
    void Write(const Bytes& bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes)); }

    // Takes the HEL and acknowledges it with these buffers; returns the HEL.
    ua::HelloMessage AcceptHello(std::uint32_t receive = 65536, std::uint32_t send = 65536,
                                 std::uint32_t maxMessage = 0, std::uint32_t maxChunks = 0) {
        const Chunk c = Read();
        EXPECT_EQ(c.header.kind, ua::ChunkKind::Hello);
        const auto hello = ua::DecodeAll<ua::HelloMessage>(std::span<const std::uint8_t>(c.bytes).subspan(8));
        Write(ua::FrameAcknowledge({0, receive, send, maxMessage, maxChunks}));
        acknowledged_ = {0, receive, send, maxMessage, maxChunks};
        hello_ = hello;
        return hello;
    }
    // Takes an OpenSecureChannel request and grants the token.
    ua::OpenSecureChannelRequest AnswerOpen(std::uint32_t tokenId, std::uint32_t lifetimeMs = 600'000) {
        const Chunk c = Read();
        EXPECT_EQ(c.header.kind, ua::ChunkKind::Open);
        ua::Decoder d(c.body);
        ua::BodyTypeId(d);
        ua::OpenSecureChannelRequest req;
        d(req);
        ua::OpenSecureChannelResponse resp;
        resp.header.requestHandle = req.header.requestHandle;
        resp.securityToken = {channelId, tokenId, ua::DateTime{}, lifetimeMs};
        Send(ua::ChunkKind::Open, c.security.requestId, ua::EncodeBody(resp), 1);
        tokenId_ = tokenId;
        return req;
    }
    // Connects as far as an open channel: HEL, ACK, OPN.
    void Open(std::uint32_t receive = 65536, std::uint32_t send = 65536) {
        AcceptHello(receive, send);
        AnswerOpen(1);
    }
    // A reply's body to requestId, cut into that many chunks.
    void Send(ua::ChunkKind kind, std::uint32_t requestId, const Bytes& body, int chunks) {
        ua::TransportLimits limits;
        const std::size_t overhead = kind == ua::ChunkKind::Open ? 8 + 4 + 4 + 47 + 8 + 8 : 8 + 8 + 8;
        limits.sendBufferSize = static_cast<std::uint32_t>(overhead + (body.size() + chunks - 1) / chunks);
        for (auto& c : ua::FrameSecureMessage(kind, body, channelId, tokenId_, requestId, sequence_, limits)) Write(c);
    }
    void Reply(std::uint32_t requestId, const Bytes& body, int chunks = 1) {
        Send(ua::ChunkKind::Message, requestId, body, chunks);
    }
    void Close() {
        std::lock_guard lock(fdMutex_);
        fd_ = -1;
        socket_.close();
    }

    // An endpoint without security that takes anonymous users.
    static ua::EndpointDescription OpenEndpoint(const std::string& url) {
        ua::EndpointDescription e;
        e.endpointUrl = url;
        e.securityMode = ua::MessageSecurityMode::None;
        e.securityPolicyUri = ua::kSecurityPolicyNone;
        e.userIdentityTokens.push_back({"anon-policy", ua::UserTokenType::Anonymous, {}, {}, {}});
        return e;
    }
    // Answers CreateSession with these endpoints and, when the client goes
    // on, ActivateSession; returns whether it did.
    bool AcceptSession(std::vector<ua::EndpointDescription> endpoints) {
        const Chunk e = Read();
        EXPECT_EQ(e.typeId, ua::GetEndpointsRequest::kTypeId);
        const auto ask = DecodeRequest<ua::GetEndpointsRequest>(e);
        ua::GetEndpointsResponse offered;
        offered.header.requestHandle = ask.header.requestHandle;
        offered.endpoints = endpoints;
        Reply(e.security.requestId, ua::EncodeBody(offered));
        const Chunk c = Read();
        if (c.typeId != ua::CreateSessionRequest::kTypeId) return false;
        const auto req = DecodeRequest<ua::CreateSessionRequest>(c);
        ua::CreateSessionResponse r;
        r.header.requestHandle = req.header.requestHandle;
        r.sessionId = ua::NodeId::Numeric(1, 500);
        r.authenticationToken = ua::NodeId::Numeric(1, 501);
        r.revisedSessionTimeout = 60'000;
        r.serverEndpoints = std::move(endpoints);
        Reply(c.security.requestId, ua::EncodeBody(r));
        const Chunk a = Read();
        if (a.typeId != ua::ActivateSessionRequest::kTypeId) return false;
        activation = DecodeRequest<ua::ActivateSessionRequest>(a);
        ua::ActivateSessionResponse ar;
        ar.header.requestHandle = activation.header.requestHandle;
        Reply(a.security.requestId, ua::EncodeBody(ar));
        return true;
    }
    void AcceptSession() { AcceptSession({OpenEndpoint(url())}); }
    // Answers requests with the handler until the client closes the channel;
    // CloseSession is answered here.
    // A request in several chunks comes to the handler whole, as its last chunk.
    void Serve(const std::function<void(const Chunk&)>& handler = {}) {
        Bytes partial;
        while (true) {
            Chunk c = Read();
            if (c.header.kind == ua::ChunkKind::Close) return;
            if (c.header.kind == ua::ChunkKind::Message && c.header.chunkType == 'C') {
                partial.insert(partial.end(), c.body.begin(), c.body.end());
                continue;
            }
            if (!partial.empty()) {
                partial.insert(partial.end(), c.body.begin(), c.body.end());
                c.body = std::move(partial);
                partial.clear();
                ua::Decoder b(c.body);
                c.typeId = ua::BodyTypeId(b);
            }
            if (c.typeId == ua::CloseSessionRequest::kTypeId) {
                const auto req = DecodeRequest<ua::CloseSessionRequest>(c);
                ua::CloseSessionResponse r;
                r.header.requestHandle = req.header.requestHandle;
                Reply(c.security.requestId, ua::EncodeBody(r));
                continue;
            }
            if (handler) handler(c);
        }
    }
    // Waits until the client's side of the connection is gone.
    void WaitForClose() {
        try {
            while (true) Read();
        } catch (const std::exception&) {
        }
    }

    ua::ActivateSessionRequest activation;

    std::uint32_t channelId = 7;
    ua::HelloMessage hello_;
    ua::AcknowledgeMessage acknowledged_;

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::ip::tcp::socket socket_{io_};
    std::uint16_t port_ = 0;
    std::mutex fdMutex_;
    int fd_ = -1;  // the accepted socket's, until the script closes it
    std::uint32_t tokenId_ = 1;
    std::uint32_t sequence_ = 1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
};

// A suite on the node-opcua test server with its faults, started once for
// the suite; its tests skip themselves where the server cannot run.
class ServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (ServerMissing().empty()) server_ = new NodeServer({"--faults"});
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (const std::string why = ServerMissing(); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(server_ && server_->Started()) << "the test server did not start";
        url_ = server_->Url();
    }

    static inline NodeServer* server_ = nullptr;
    std::string url_;
};

// Until the condition holds, asked every few milliseconds (60 s at most).
inline bool Eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// ---- a data sink that keeps what it hears ---------------------------------------------------------

// Every report with the thread it came on; a test waits for what it needs
// (60 s at most). Closed, a call waits until it is opened again: a sink
// slower than the server.
class KeptSink : public orv::opc::DataSink {
public:
    void OnDataChange(const orv::opc::DataChange& change) override {
        std::unique_lock lock(mutex_);
        ++waiting_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return open_; });
        --waiting_;
        changes_.push_back(change);
        threads_.push_back(std::this_thread::get_id());
        cv_.notify_all();
    }
    // Until the condition holds (60 s at most); it is asked at each report and every 20 ms.
    bool WaitUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::unique_lock lock(mutex_);
        while (true) {
            lock.unlock();
            const bool ok = done();
            lock.lock();
            if (ok) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            cv_.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    // Until a call is held up by the closed sink.
    bool WaitHeld() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(60), [&] { return waiting_ > 0; });
    }
    void Close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    std::vector<orv::opc::DataChange> changes() const {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    // The values of the item with that client handle, in order.
    std::vector<orv::opc::ItemChange> of(orv::opc::OPCHANDLE clientHandle) const {
        std::lock_guard lock(mutex_);
        std::vector<orv::opc::ItemChange> out;
        for (const auto& c : changes_)
            for (const auto& i : c.items)
                if (i.clientHandle == clientHandle) out.push_back(i);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = true;
    int waiting_ = 0;
    std::vector<orv::opc::DataChange> changes_;
    std::vector<std::thread::id> threads_;
};

// The lines a transport logs.
class KeptLines {
public:
    std::function<void(const std::string&)> log() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
            cv_.notify_all();
        };
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int count(const std::string& part) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& l : lines_) n += l.find(part) != std::string::npos;
        return n;
    }
    // Until a line holding part came (60 s at most).
    bool WaitFor(const std::string& part) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(60), [&] {
            for (const auto& l : lines_)
                if (l.find(part) != std::string::npos) return true;
            return false;
        });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
};

}  // namespace uatest
