#pragma once
// A session with an OPC UA server: it owns the secure channel, opens an
// anonymous session on an endpoint without security, and makes the calls of
// the attribute and view services. Each request takes the next request
// handle; the channel brings each reply back to its caller by request id.
//
// A call returns the service's result (Good, or why it failed); a call that
// gets no reply within the call time-out, or whose reply is broken, closes
// the channel, and every later call fails at once with the reason it closed
// (see LastFailure for the sentence). Calls may come from several threads.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/opc/ua/channel.h"
#include "platform/opc/ua/messages.h"

namespace orv::opc::ua {

struct SessionOptions {
    ChannelOptions channel;
    std::chrono::milliseconds callTimeout{5000};
    std::string sessionName = "Corvane";
    double requestedSessionTimeoutMs = 600'000;
    // The references a Browse asks for per node; BrowseNext fetches the rest.
    std::uint32_t maxReferencesPerNode = 1000;
};

class Session {
public:
    // Opens the channel and an anonymous session; null with the failure filled in
    // when that fails. A server that offers no endpoint without security is
    // refused with BadSecurityPolicyRejected and says so in the failure's text.
    static std::unique_ptr<Session> Connect(const SessionOptions& options, Failure& failure);
    // Closes the session and the channel.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    StatusCode Read(const std::vector<ReadValueId>& nodes, std::vector<DataValue>& results, double maxAge = 0,
                    TimestampsToReturn timestamps = TimestampsToReturn::Both);
    StatusCode Write(const std::vector<WriteValue>& nodes, std::vector<StatusCode>& results);
    StatusCode Browse(const std::vector<BrowseDescription>& nodes, std::vector<BrowseResult>& results);
    StatusCode BrowseNext(bool release, const std::vector<ByteString>& points, std::vector<BrowseResult>& results);
    // Every reference of a node: Browse, then BrowseNext for as long as the
    // server has more (at most kMaxArrayLength references in all, and at most
    // 16 replies in a row without any; past either, BadEncodingLimitsExceeded).
    StatusCode BrowseAll(const BrowseDescription& node, std::vector<ReferenceDescription>& references);
    // Closes the session (its subscriptions deleted) and the channel.
    void Close();

    // Any request and its response; the header is filled in here.
    template <class Request, class Response>
    StatusCode Call(Request& request, Response& response);
    // A request to send without waiting (SecureChannel::Send): its header
    // filled in as Call fills it, with that time-out hint, and encoded.
    template <class Request>
    std::vector<std::uint8_t> Prepare(Request& request, std::chrono::milliseconds timeoutHint);
    // The response in the body of a reply: the service's result (the fault's
    // status for a service fault). A body that does not decode, or decodes as
    // another reply, gives its status and the sentence in broken.
    template <class Response>
    static StatusCode Parse(const std::vector<std::uint8_t>& body, Response& response, Failure& broken);

    bool IsConnected() const { return channel_->IsOpen(); }
    Failure LastFailure() const;
    void SetCallTimeout(std::chrono::milliseconds timeout) { timeoutMs_ = timeout.count(); }
    std::chrono::milliseconds CallTimeout() const { return std::chrono::milliseconds(timeoutMs_.load()); }
    const NodeId& sessionId() const { return sessionId_; }
    SecureChannel& channel() { return *channel_; }
    const SessionOptions& options() const { return options_; }

private:
    Session(const SessionOptions& options, std::unique_ptr<SecureChannel> channel);
    StatusCode Exchange(const RequestHeader& header, std::vector<std::uint8_t> body, std::uint32_t responseType,
                        std::vector<std::uint8_t>& reply, std::size_t& at);
    void Note(Failure failure);
    StatusCode Activate(Failure& failure);

    SessionOptions options_;
    std::unique_ptr<SecureChannel> channel_;
    NodeId sessionId_;
    NodeId authenticationToken_;
    std::atomic<std::uint32_t> nextHandle_{1};
    std::atomic<std::int64_t> timeoutMs_;
    std::atomic<bool> closed_{false};
    mutable std::mutex mutex_;
    Failure last_;
};

// Now, as a DateTime.
DateTime UaNow();

template <class Request>
std::vector<std::uint8_t> Session::Prepare(Request& request, std::chrono::milliseconds timeoutHint) {
    request.header.authenticationToken = authenticationToken_;
    const std::uint32_t handle = nextHandle_.fetch_add(1);
    request.header.requestHandle = handle == 0 ? nextHandle_.fetch_add(1) : handle;
    request.header.timestamp = UaNow();
    request.header.timeoutHint = static_cast<std::uint32_t>(timeoutHint.count());
    return EncodeBody(request);
}

template <class Response>
StatusCode Session::Parse(const std::vector<std::uint8_t>& body, Response& response, Failure& broken) {
    broken = Failure{};
    try {
        Decoder d(body);
        const std::uint32_t type = BodyTypeId(d);
        if (type == ServiceFault::kTypeId) {
            ServiceFault fault;
            d(fault);
            return IsBad(fault.header.serviceResult) ? fault.header.serviceResult : status::Bad;
        }
        if (type != Response::kTypeId) Decoder::Fail(status::BadUnknownResponse, "a reply of another type");
        d(response);
        return response.header.serviceResult;
    } catch (const DecodeError& e) {
        broken = {e.status(), std::string("the server's reply is broken (") + e.what() + ")"};
        return broken.status;
    }
}

template <class Request, class Response>
StatusCode Session::Call(Request& request, Response& response) {
    request.header.authenticationToken = authenticationToken_;
    const std::uint32_t handle = nextHandle_.fetch_add(1);
    request.header.requestHandle = handle == 0 ? nextHandle_.fetch_add(1) : handle;
    request.header.timeoutHint = static_cast<std::uint32_t>(timeoutMs_.load());
    std::vector<std::uint8_t> reply;
    std::size_t at = 0;
    const StatusCode s = Exchange(request.header, EncodeBody(request), Response::kTypeId, reply, at);
    if (IsBad(s)) return s;
    try {
        Decoder d(std::span<const std::uint8_t>(reply).subspan(at));
        d(response);
        if (response.header.requestHandle != request.header.requestHandle)
            Decoder::Fail(status::BadUnknownResponse, "a reply to another request");
    } catch (const DecodeError& e) {
        const Failure f{e.status(), std::string("the server's reply is broken (") + e.what() + ")"};
        Note(f);
        channel_->Abort(f);
        return f.status;
    }
    return response.header.serviceResult;
}

}  // namespace orv::opc::ua
