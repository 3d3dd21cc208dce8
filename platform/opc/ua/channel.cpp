/*
 * Turns endpoint text into a host, port and URL, probes whether an OPC UA server answers there,
 * and runs a secure channel over one TCP connection. Public methods post work to a single channel
 * thread, which owns the socket, the timers, the write queue and the table of requests awaiting
 * replies. Opening runs as a chain: resolve, connect, HEL, ACK, OpenSecureChannel; the read loop
 * started after connecting then feeds each chunk to the assembler and hands finished bodies to
 * their callbacks by request id. Every way of ending meets in one failure routine, which records
 * the first reason and answers whatever still waits. Callers read state through atomics or under
 * the mutex.
 */
#include "platform/opc/ua/channel.h"

#include <array>
#include <utility>  // before Asio, whose headers use std::exchange without it

#include <boost/asio.hpp>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/opc/ua/messages.h"

namespace orv::opc::ua {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kScheme = "opc.tcp://";
// The shortest time between two renewals of the token, whatever the server grants.
constexpr std::chrono::milliseconds kShortestRenewal{100};
// How long closing waits for the goodbye to go out.
constexpr std::chrono::milliseconds kCloseWait{1000};

// OPC UA counts time in 100 ns ticks since 1601, so the nanoseconds since 1970 are divided by 100
// and shifted by the ticks between the two epochs.
DateTime Now() {
    const auto sinceUnix = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return DateTime{sinceUnix.count() / 100 + 116'444'736'000'000'000};
}

std::string Millis(std::chrono::milliseconds ms) { return std::to_string(ms.count()) + " ms"; }

}  // namespace

std::optional<Endpoint> ParseEndpoint(std::string_view text) {
    Endpoint e;
    std::string_view rest = text;
    // Only the input is lowered before comparing, so kScheme itself has to stay in lower case.
    const bool url = text.size() >= kScheme.size() &&
                     std::equal(kScheme.begin(), kScheme.end(), text.begin(),
                                [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    if (url) rest.remove_prefix(kScheme.size());
    // Without a slash find returns npos, and substr then takes the whole rest.
    const std::string_view authority = rest.substr(0, rest.find('/'));
    std::string_view host = authority;
    std::string_view port;
    // Brackets mark an IPv6 address, whose own colons would otherwise be taken for the port
    // separator: "[::1]:4841" gives host "::1" and port 4841. After the closing bracket only a
    // colon or the end may follow.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        // A second colon means an IPv6 address without brackets, where the port can't be told from
        // the last group: "fe80::1" splits into "fe80:" and "1" and is refused.
        if (host.find(':') != std::string_view::npos) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    for (char c : host)
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@') return std::nullopt;
    // A trailing colon enters this branch with an empty port, which from_chars refuses, so "plc:"
    // is an error and not the default port. The check on end refuses leftovers such as "4840x",
    // and the range check refuses 0 and 65536.
    if (!port.empty() || authority.ends_with(':')) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) return std::nullopt;
        e.port = static_cast<std::uint16_t>(value);
    }
    e.host = std::string(host);
    if (url) {
        e.url = std::string(text);
    } else {
        if (rest.size() != authority.size()) return std::nullopt;  // a path without the scheme
        const bool v6 = e.host.find(':') != std::string::npos;
        // The brackets were stripped from the host above and have to come back, or the port would
        // run into the address.
        e.url = std::string(kScheme) + (v6 ? "[" + e.host + "]" : e.host) + ":" + std::to_string(e.port);
    }
    return e;
}

// Runs the whole probe on the calling thread with a private context: resolve, connect, send HEL,
// read one chunk header. The handlers capture locals by reference, which works because io.run()
// returns only after the last of them has run.
bool AnswersHello(const ChannelOptions& options, std::chrono::milliseconds timeout, Failure& failure) {
    failure = Failure{};
    asio::io_context io;
    tcp::resolver resolver(io);
    tcp::socket socket(io);
    asio::steady_timer deadline(io);
    std::array<std::uint8_t, kChunkHeaderBytes> header{};
    HelloMessage hello;
    hello.receiveBufferSize = std::max(options.receiveBufferSize, kMinBufferSize);
    hello.sendBufferSize = std::max(options.sendBufferSize, kMinBufferSize);
    hello.maxMessageSize = options.maxMessageSize;
    hello.maxChunkCount = options.maxChunkCount;
    hello.endpointUrl = options.endpoint.url;
    const std::vector<std::uint8_t> bytes = FrameHello(hello);
    bool answered = false;
    bool done = false;
    // Sets the result once, whichever of deadline, error or reply comes first. Cancelling the
    // timer and resolver and closing the socket makes the outstanding operations complete, so that
    // io.run() can return; their handlers still run and leave at the check of done.
    auto finish = [&](Failure f) {
        if (done) return;
        done = true;
        failure = std::move(f);
        boost::system::error_code ignored;
        deadline.cancel();
        resolver.cancel();
        socket.close(ignored);
    };
    deadline.expires_after(timeout);
    deadline.async_wait([&](const boost::system::error_code& ec) {
        if (!ec) finish({status::BadTimeout, "no answer from " + options.endpoint.url + " within " + Millis(timeout)});
    });
    resolver.async_resolve(
        options.endpoint.host, std::to_string(options.endpoint.port),
        [&](const boost::system::error_code& ec, const tcp::resolver::results_type& results) {
            if (done) return;
            if (ec) {
                finish({status::BadTcpEndpointUrlInvalid,
                        "the host \"" + options.endpoint.host + "\" is not known (" + ec.message() + ")"});
                return;
            }
            asio::async_connect(socket, results, [&](const boost::system::error_code& ec2, const tcp::endpoint&) {
                if (done) return;
                if (ec2) {
                    finish({status::BadCommunicationError,
                            "cannot connect to " + options.endpoint.url + " (" + ec2.message() + ")"});
                    return;
                }
                asio::async_write(socket, asio::buffer(bytes), [&](const boost::system::error_code& ec3, std::size_t) {
                    if (done) return;
                    if (ec3) {
                        finish({status::BadConnectionClosed, "the connection to " + options.endpoint.url + " failed"});
                        return;
                    }
                    asio::async_read(socket, asio::buffer(header), [&](const boost::system::error_code& ec4, std::size_t) {
                        if (done) return;
                        if (ec4) {
                            finish({status::BadConnectionClosed,
                                    "the server at " + options.endpoint.url + " closed the connection on the HEL"});
                            return;
                        }
                        // The header says what came; its body is not needed.
                        try {
                            // Only the kind matters here, so the largest 32-bit value is passed
                            // where the channel passes its receive buffer size. A header that
                            // doesn't parse leaves answered false and ends as a wrong message
                            // type.
                            const ChunkHeader h = ParseChunkHeader(header, 0xFFFFFFFFu);
                            answered = h.kind == ChunkKind::Acknowledge || h.kind == ChunkKind::Error;
                        } catch (const DecodeError&) {
                        }
                        finish(answered ? Failure{}
                                        : Failure{status::BadTcpMessageTypeInvalid,
                                                  "what answers at " + options.endpoint.url + " is no OPC UA server"});
                    });
                });
            });
        });
    io.run();
    return answered;
}

// State and protocol steps of one channel. Apart from the members callers read, everything is
// touched only on the channel's thread once that runs, so the handlers need no lock among
// themselves. They capture a bare this, so the thread must be joined before a Core is destroyed.
struct SecureChannel::Core {
    // A request on its way: the callback owed exactly one answer, and the timer that limits the
    // wait for it.
    struct Pending {
        Reply done;
        std::unique_ptr<asio::steady_timer> timer;
    };

    // Declared ahead of the socket, resolver and timers because they are built on it and must be
    // destroyed before it.
    asio::io_context io;
    // Keeps run() going when no socket work is left. After a failure the thread thus stays to
    // answer later sends with the reason the channel closed; the destructor resets the guard to
    // let the thread end.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{asio::make_work_guard(io)};
    tcp::socket socket{io};
    tcp::resolver resolver{io};
    asio::steady_timer openTimer{io};
    asio::steady_timer renewTimer{io};
    asio::steady_timer closeTimer{io};
    std::thread thread;

    ChannelOptions options;
    HelloMessage hello;

    // The channel's thread only.
    TransportLimits limitsIo;
    // Empty until the ACK, since it is built from the negotiated limits.
    std::optional<MessageAssembler> assembler;
    bool acknowledged = false;
    // The end state, set only by Fail and never cleared. Handlers check it first, because
    // operations that were cancelled or already queued still complete afterwards.
    bool closed = false;
    // Set while the goodbye is being written: new requests are turned away, but reads and writes
    // go on until Fail.
    bool closing = false;
    std::uint32_t channelIdIo = 0;
    std::uint32_t tokenIdIo = 0;
    std::uint32_t nextSequence = 1;
    std::uint32_t nextRequestId = 1;
    std::map<std::uint32_t, Pending> pending;
    // The front buffer belongs to the write in progress and must stay until that completes.
    // Appending to a deque does not move its elements, so more can be queued meanwhile.
    std::deque<std::vector<std::uint8_t>> writes;
    bool writing = false;
    std::array<std::uint8_t, kChunkHeaderBytes> header{};
    std::vector<std::uint8_t> chunk;
    std::function<void(const Failure&)> openDone;
    std::function<void()> closeDone;

    // Read by callers.
    mutable std::mutex mutex;
    // Guarded by the mutex, as are writes to the limits; the atomics below need no lock.
    Failure closeReason;
    TransportLimits limits;
    std::atomic<bool> open{false};
    std::atomic<std::uint32_t> channelId{0};
    std::atomic<std::uint32_t> tokenId{0};
    std::atomic<std::uint32_t> renewals{0};
    std::atomic<std::uint32_t> chunks{0};

    // ---- opening --------------------------------------------------------------------------------

    void StartOpen(std::function<void(const Failure&)> done) {
        openDone = std::move(done);
        openTimer.expires_after(options.openTimeout);
        openTimer.async_wait([this](const boost::system::error_code& ec) {
            if (ec || closed) return;
            Fail({status::BadTimeout, "no answer from " + options.endpoint.url + " within " +
                                          Millis(options.openTimeout)});
        });
        resolver.async_resolve(
            options.endpoint.host, std::to_string(options.endpoint.port),
            [this](const boost::system::error_code& ec, const tcp::resolver::results_type& results) {
                if (closed) return;
                if (ec) {
                    Fail({status::BadTcpEndpointUrlInvalid, "the host \"" + options.endpoint.host +
                                                                "\" is not known (" + ec.message() + ")"});
                    return;
                }
                asio::async_connect(socket, results, [this](const boost::system::error_code& ec2, const tcp::endpoint&) {
                    if (closed) return;
                    if (ec2) {
                        Fail({status::BadCommunicationError,
                              "cannot connect to " + options.endpoint.url + " (" + ec2.message() + ")"});
                        return;
                    }
                    boost::system::error_code ignored;
                    // Sends small requests at once instead of letting TCP hold them back to merge
                    // them. A failure costs only latency, so it is ignored.
                    socket.set_option(tcp::no_delay(true), ignored);
                    Enqueue(FrameHello(hello));
                    // Starts the read loop, which from here on re-arms itself after each chunk
                    // until the channel is closed.
                    ReadHeader();
                });
            });
    }

    // Issues the first token or renews the current one. It goes through SendBody like any other
    // request, so the reply is matched by request id and a renewal left unanswered closes the
    // channel.
    void SendOpen(SecurityTokenRequestType type) {
        OpenSecureChannelRequest req;
        req.header.timestamp = Now();
        req.header.timeoutHint = static_cast<std::uint32_t>(options.openTimeout.count());
        req.requestType = type;
        req.securityMode = MessageSecurityMode::None;
        req.requestedLifetime = options.requestedLifetimeMs;
        SendBody(ChunkKind::Open, EncodeBody(req), options.openTimeout,
                 [this, type](StatusCode s, std::vector<std::uint8_t> body) { OnOpened(type, s, body); });
    }

    // Takes the reply to both the first opening and a renewal. Any failure ends the channel, even
    // when a renewal fails while the old token might still have time left.
    void OnOpened(SecurityTokenRequestType type, StatusCode s, const std::vector<std::uint8_t>& body) {
        if (IsBad(s)) {
            Fail({s, "the server did not open the secure channel"});
            return;
        }
        OpenSecureChannelResponse r;
        try {
            Decoder d(body);
            const std::uint32_t typeId = BodyTypeId(d);
            // A fault has a different layout from the expected response, so the type id has to be
            // read before choosing what to decode.
            if (typeId == ServiceFault::kTypeId) {
                ServiceFault fault;
                d(fault);
                Fail({fault.header.serviceResult, "the server refused to open a secure channel without security"});
                return;
            }
            if (typeId != OpenSecureChannelResponse::kTypeId)
                Decoder::Fail(status::BadUnknownResponse, "an unexpected reply to OpenSecureChannel");
            d(r);
        } catch (const DecodeError& e) {
            Fail({e.status(), std::string("the server's reply to OpenSecureChannel is broken: ") + e.what()});
            return;
        }
        if (IsBad(r.header.serviceResult)) {
            Fail({r.header.serviceResult, "the server refused to open the secure channel"});
            return;
        }
        channelIdIo = r.securityToken.channelId;
        tokenIdIo = r.securityToken.tokenId;
        // The ids are put in place before the renewal is scheduled and before the opener is told,
        // so messages framed from here on carry the new token.
        assembler->SetChannel(channelIdIo, tokenIdIo);
        channelId = channelIdIo;
        tokenId = tokenIdIo;
        if (type == SecurityTokenRequestType::Renew) ++renewals;
        ScheduleRenewal(r.securityToken.revisedLifetime);
        if (type == SecurityTokenRequestType::Issue) {
            openTimer.cancel();
            // Set before the callback, so that whoever is woken by it already finds the channel
            // open.
            open = true;
            if (auto done = std::exchange(openDone, nullptr)) done(Failure{});
        }
    }

    // Arms the next renewal at three quarters of the granted lifetime: 3,600,000 ms gives
    // 2,700,000 ms, while 120 ms gives 90 and is raised to 100. Each successful renewal calls this
    // again, which keeps the cycle going. A lifetime of 0 arms nothing.
    void ScheduleRenewal(std::uint32_t lifetimeMs) {
        if (lifetimeMs == 0) return;
        // Widened to 64 bits first, because tripling a lifetime above 1,431,655,765 ms would
        // overflow 32 bits.
        const auto at = std::max(std::chrono::milliseconds(std::uint64_t(lifetimeMs) * 3 / 4), kShortestRenewal);
        renewTimer.expires_after(at);
        renewTimer.async_wait([this](const boost::system::error_code& ec) {
            if (ec || closed || closing) return;
            SendOpen(SecurityTokenRequestType::Renew);
        });
    }

    // ---- sending --------------------------------------------------------------------------------

    void SendBody(ChunkKind kind, std::vector<std::uint8_t> body, std::chrono::milliseconds timeout, Reply done) {
        if (closed || closing) {
            const StatusCode s = closed ? CloseStatus() : status::BadSecureChannelClosed;
            done(s, {});
            return;
        }
        const std::uint32_t requestId = nextRequestId++;
        // Zero is skipped when the counter wraps: after 0xFFFFFFFF comes 1.
        if (nextRequestId == 0) nextRequestId = 1;
        auto framed = FrameSecureMessage(kind, body, channelIdIo, tokenIdIo, requestId, nextSequence, limitsIo);
        if (framed.empty()) {
            done(StatusCode{0x80B80000}, {});  // BadRequestTooLarge: the server would not take it
            return;
        }
        auto timer = std::make_unique<asio::steady_timer>(io);
        timer->expires_after(timeout);
        // The deadline covers the complete reply; single chunks coming in do not extend it. Expiry
        // closes the whole channel, not just this request. The lookup by id covers a timer that
        // had already fired when the reply completed the request.
        timer->async_wait([this, requestId, timeout](const boost::system::error_code& ec) {
            if (ec || closed || !pending.count(requestId)) return;
            Fail({status::BadTimeout, "no reply from " + options.endpoint.url + " within " + Millis(timeout)});
        });
        // Registered before the chunks are queued, since a write that fails must find the callback
        // to answer it.
        pending.emplace(requestId, Pending{std::move(done), std::move(timer)});
        for (auto& c : framed) Enqueue(std::move(c));
    }

    // Lets one write run at a time. Overlapping writes on the socket could mix the bytes of two
    // chunks, and chunks have to leave in the order they were framed.
    void Enqueue(std::vector<std::uint8_t> bytes) {
        writes.push_back(std::move(bytes));
        if (!writing) WriteNext();
    }

    void WriteNext() {
        if (closed) return;
        if (writes.empty()) {
            writing = false;
            // The queue has drained with the goodbye in it, so the socket can now be shut.
            if (closing) Fail({status::BadSecureChannelClosed, "the client closed the channel"});
            return;
        }
        writing = true;
        asio::async_write(socket, asio::buffer(writes.front()), [this](const boost::system::error_code& ec, std::size_t) {
            if (closed) return;
            if (ec) {
                Fail(Lost(ec));
                return;
            }
            writes.pop_front();
            WriteNext();
        });
    }

    // ---- receiving ------------------------------------------------------------------------------

    void ReadHeader() {
        asio::async_read(socket, asio::buffer(header), [this](const boost::system::error_code& ec, std::size_t) {
            if (closed) return;
            if (ec) {
                Fail(Lost(ec));
                return;
            }
            ChunkHeader h;
            try {
                // Until the ACK has settled the limits, the size offered in HEL is the bound.
                h = ParseChunkHeader(header, acknowledged ? limitsIo.receiveBufferSize : hello.receiveBufferSize);
            } catch (const DecodeError& e) {
                Fail(Broken(e));
                return;
            }
            chunk.resize(h.size);
            // The chunk is put together whole, header included, because OnChunk parses the header
            // again and the assembler gets the complete chunk.
            std::copy(header.begin(), header.end(), chunk.begin());
            asio::async_read(socket, asio::buffer(chunk.data() + kChunkHeaderBytes, h.size - kChunkHeaderBytes),
                             [this](const boost::system::error_code& ec2, std::size_t) {
                                 if (closed) return;
                                 if (ec2) {
                                     Fail(Lost(ec2));
                                     return;
                                 }
                                 // Counts every chunk read in full, so the ACK or an ERR is
                                 // included.
                                 ++chunks;
                                 OnChunk();
                                 // OnChunk may have failed the channel, in which case no new read
                                 // may start. Waiting for it to return also lets the next read
                                 // reuse the header and chunk buffers.
                                 if (!closed) ReadHeader();
                             });
        });
    }

    // Before the ACK only ACK or ERR is accepted; later chunks go to the assembler, which reports
    // nothing until a message is complete. Decoding errors thrown on either path end the channel.
    void OnChunk() {
        try {
            if (!acknowledged) {
                const ChunkHeader h = ParseChunkHeader(chunk, hello.receiveBufferSize);
                const std::span<const std::uint8_t> body(chunk.data() + kChunkHeaderBytes, h.size - kChunkHeaderBytes);
                if (h.kind == ChunkKind::Error) {
                    const auto err = DecodeAll<ErrorMessage>(body);
                    Fail({err.error, "the server refused the connection" + Because(err.reason)});
                    return;
                }
                if (h.kind != ChunkKind::Acknowledge)
                    Decoder::Fail(status::BadTcpMessageTypeInvalid, "something else than the acknowledgement");
                const auto ack = DecodeAll<AcknowledgeMessage>(body);
                limitsIo = Negotiate(hello, ack);
                {
                    std::lock_guard lock(mutex);
                    limits = limitsIo;
                }
                acknowledged = true;
                assembler.emplace(limitsIo);
                // Needs the limits and the assembler set just above: the request is framed with
                // the one and its reply is read by the other.
                SendOpen(SecurityTokenRequestType::Issue);
                return;
            }
            MessageAssembler::Event ev = assembler->OnChunk(chunk);
            switch (ev.kind) {
            case MessageAssembler::Event::kNone: return;
            case MessageAssembler::Event::kError:
                Fail({ev.status, "the server ended the connection" + Because(ev.reason)});
                return;
            // An aborted message has no body, so a status that isn't bad is replaced by Bad;
            // otherwise the caller would take it for a successful empty reply.
            case MessageAssembler::Event::kAbort: Complete(ev.requestId, IsBad(ev.status) ? ev.status : status::Bad, {}); return;
            case MessageAssembler::Event::kMessage: Complete(ev.requestId, status::Good, std::move(ev.body)); return;
            }
        } catch (const DecodeError& e) {
            Fail(Broken(e));
        }
    }

    void Complete(std::uint32_t requestId, StatusCode s, std::vector<std::uint8_t> body) {
        auto found = pending.find(requestId);
        if (found == pending.end()) return;  // a reply nobody waits for any more
        Pending p = std::move(found->second);
        // Removed before the callback runs, so that a callback which ends in Fail, as OnOpened
        // can, does not get answered a second time.
        pending.erase(found);
        p.timer->cancel();
        p.done(s, std::move(body));
    }

    // ---- closing --------------------------------------------------------------------------------

    void BeginClose(std::function<void()> done) {
        if (closed || closing) {
            if (closed) {
                done();
            } else {
                closeDone = [first = std::move(closeDone), done = std::move(done)] {
                    if (first) first();
                    done();
                };
            }
            return;
        }
        // Stored before anything can fail, because Fail is what calls it.
        closeDone = std::move(done);
        // Without an open channel there is nothing to say goodbye to, so the socket is shut
        // directly. Abort clears open ahead of its own failure, so a close that runs in between
        // also skips the goodbye.
        if (!open) {
            Fail({status::BadSecureChannelClosed, "the client closed the channel"});
            return;
        }
        CloseSecureChannelRequest req;
        req.header.timestamp = Now();
        const std::vector<std::uint8_t> body = EncodeBody(req);
        auto framed =
            FrameSecureMessage(ChunkKind::Close, body, channelIdIo, tokenIdIo, nextRequestId++, nextSequence, limitsIo);
        closing = true;
        open = false;
        for (auto& c : framed) Enqueue(std::move(c));
        // Enqueue has normally started a write already. This covers an empty framing result: with
        // nothing queued, WriteNext finishes the close at once instead of waiting for the timer.
        if (!writing) WriteNext();
        closeTimer.expires_after(kCloseWait);
        closeTimer.async_wait([this](const boost::system::error_code& ec) {
            if (ec || closed) return;
            Fail({status::BadSecureChannelClosed, "the client closed the channel"});
        });
    }

    // The single end of a channel. The first call wins and later ones return at once, so the
    // original reason survives the errors that shutting the socket causes. The reason is stored
    // before any callback runs, and the mutex is released by then, so a callback can ask for it.
    void Fail(Failure f) {
        if (closed) return;
        closed = true;
        open = false;
        {
            std::lock_guard lock(mutex);
            closeReason = f;
        }
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        resolver.cancel();
        openTimer.cancel();
        renewTimer.cancel();
        closeTimer.cancel();
        if (auto done = std::exchange(openDone, nullptr)) done(f);
        // Taken out of the member first, since callbacks may re-enter the channel's methods while
        // the loop runs over the requests.
        auto failed = std::move(pending);
        pending.clear();
        for (auto& [id, p] : failed) {
            p.timer->cancel();
            p.done(f.status, {});
        }
        if (auto done = std::exchange(closeDone, nullptr)) done();
    }

    StatusCode CloseStatus() const {
        std::lock_guard lock(mutex);
        return closeReason.status;
    }

    static std::string Because(const std::string& reason) { return reason.empty() ? "" : ": " + reason; }
    static Failure Broken(const DecodeError& e) {
        return {e.status(), std::string("the server sent what breaks the protocol (") + e.what() + ")"};
    }
    Failure Lost(const boost::system::error_code& ec) const {
        const std::string when = !acknowledged ? " before acknowledging" : !open ? " while the channel opened" : "";
        if (ec == asio::error::eof) return {status::BadConnectionClosed, "the server closed the connection" + when};
        return {status::BadConnectionClosed,
                "the connection to " + options.endpoint.url + " failed" + when + " (" + ec.message() + ")"};
    }
};

SecureChannel::SecureChannel() : core_(std::make_unique<Core>()) {}

// Fills in options and HEL before the thread starts, so these need no lock, then blocks until the
// opening chain reports. On failure the local channel is destroyed on return, which joins the
// thread.
std::unique_ptr<SecureChannel> SecureChannel::Open(const ChannelOptions& options, Failure& failure) {
    failure = Failure{};
    std::unique_ptr<SecureChannel> channel(new SecureChannel());
    Core& c = *channel->core_;
    c.options = options;
    c.hello.protocolVersion = 0;
    c.hello.receiveBufferSize = std::max(options.receiveBufferSize, kMinBufferSize);
    c.hello.sendBufferSize = std::max(options.sendBufferSize, kMinBufferSize);
    c.hello.maxMessageSize = options.maxMessageSize;
    c.hello.maxChunkCount = options.maxChunkCount;
    c.hello.endpointUrl = options.endpoint.url;
    // Shared with the callback, which may still be finishing set_value on the channel's thread
    // when this function goes on.
    auto opened = std::make_shared<std::promise<Failure>>();
    std::future<Failure> result = opened->get_future();
    asio::post(c.io, [&c, opened] { c.StartOpen([opened](const Failure& f) { opened->set_value(f); }); });
    c.thread = std::thread([&c] { c.io.run(); });
    // The open timer answers within the time-out at the latest.
    const Failure f = result.get();
    if (IsBad(f.status)) {
        failure = f;
        return nullptr;
    }
    return channel;
}

// The second failure matters only when Close gave up waiting; otherwise it does nothing. Fail
// cancels the timers and socket work, and with the guard gone run() returns once the queued
// handlers are done. Sends already posted are therefore still answered before the join ends.
SecureChannel::~SecureChannel() {
    Close();
    Core& c = *core_;
    asio::post(c.io, [&c] { c.Fail({status::BadSecureChannelClosed, "the client closed the channel"}); });
    c.work.reset();
    if (c.thread.joinable()) c.thread.join();
}

StatusCode SecureChannel::Call(std::vector<std::uint8_t> body, std::chrono::milliseconds timeout,
                               std::vector<std::uint8_t>& reply) {
    struct Waiter {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        StatusCode status{};
        std::vector<std::uint8_t> body;
    };
    // Shared because the callback can come after this function has stopped waiting and its locals
    // are gone.
    auto w = std::make_shared<Waiter>();
    Send(std::move(body), timeout, [w](StatusCode s, std::vector<std::uint8_t> b) {
        std::lock_guard lock(w->mutex);
        w->done = true;
        w->status = s;
        w->body = std::move(b);
        w->cv.notify_all();
    });
    std::unique_lock lock(w->mutex);
    // The request's own timer answers at its deadline; this is only a guard.
    if (!w->cv.wait_for(lock, timeout + std::chrono::seconds(2), [&] { return w->done; })) return status::BadTimeout;
    reply = std::move(w->body);
    return w->status;
}

// Only posts, so a refusal also reaches done on the channel's thread and never inside this call.
void SecureChannel::Send(std::vector<std::uint8_t> body, std::chrono::milliseconds timeout, Reply done) {
    Core& c = *core_;
    asio::post(c.io, [&c, body = std::move(body), timeout, done = std::move(done)]() mutable {
        c.SendBody(ChunkKind::Message, std::move(body), timeout, std::move(done));
    });
}

void SecureChannel::Close() {
    Core& c = *core_;
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> result = closed->get_future();
    asio::post(c.io, [&c, closed] { c.BeginClose([closed] { closed->set_value(); }); });
    // The close timer ends the goodbye after 1000 ms; the extra 500 ms leave the thread time to
    // run that handler. The wait is bounded, so the promise is shared in case the answer comes
    // later.
    result.wait_for(kCloseWait + std::chrono::milliseconds(500));
}

// The failure queues behind work already posted. If the channel has closed by then, the earlier
// reason stays.
void SecureChannel::Abort(const Failure& failure) {
    Core& c = *core_;
    c.open = false;  // no call goes out any more, even before the socket is shut
    asio::post(c.io, [&c, failure] { c.Fail(failure); });
}

bool SecureChannel::IsOpen() const { return core_->open; }

Failure SecureChannel::CloseReason() const {
    std::lock_guard lock(core_->mutex);
    return core_->closeReason;
}

// Returned without a lock because the limits are written once, on the ACK, before Open hands out
// the channel.
const TransportLimits& SecureChannel::limits() const { return core_->limits; }
std::uint32_t SecureChannel::channelId() const { return core_->channelId; }
std::uint32_t SecureChannel::tokenId() const { return core_->tokenId; }
std::uint32_t SecureChannel::renewals() const { return core_->renewals; }
std::uint32_t SecureChannel::chunksReceived() const { return core_->chunks; }

}  // namespace orv::opc::ua
