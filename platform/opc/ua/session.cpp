/*
 * Opens an unsecured, anonymous OPC UA session over a channel it owns, runs blocking service
 * requests on it and closes it. Connect opens the channel and Activate then negotiates the
 * session; a caller gets a Session only when both succeed. The service methods fill in a request,
 * wait for its reply and check that the result count matches what was asked. Exchange does the
 * transport step, telling channel failures, service faults and undecodable replies apart. The
 * reason for the latest failure is shared state behind a mutex, while the closed flag and the call
 * timeout can change without it.
 */
#include "platform/opc/ua/session.h"

#include <algorithm>
#include <random>

namespace orv::opc::ua {

namespace {

// Upper bound on the wait for the CloseSession reply, so that a silent server cannot hold up
// closing for the full call timeout.
constexpr std::chrono::milliseconds kCloseSessionTimeout{1000};
// Sixteen empty replies in a row are tolerated; the seventeenth makes BrowseAll give up.
constexpr int kMaxIdleBrowseReplies = 16;

DateTime NowStamp() { return UaNow(); }

// Makes 32 random bytes, taking the low byte of a separate draw for each.
ByteString Nonce() {
    std::random_device random;
    ByteString nonce;
    nonce.bytes.resize(32);
    for (char& c : nonce.bytes) c = static_cast<char>(random() & 0xFF);
    return nonce;
}

// Both the mode and the policy must say none; an endpoint where only one does is not taken as
// open.
bool WithoutSecurity(const EndpointDescription& e) {
    return e.securityMode == MessageSecurityMode::None && e.securityPolicyUri == kSecurityPolicyNone;
}

}  // namespace

DateTime UaNow() {
    // OPC UA time counts 100 ns ticks from 1601, so the Unix time is cut to whole ticks and
    // shifted by the ticks between 1601 and 1970. The Unix epoch itself gives 116444736000000000,
    // and one second later is 10000000 more.
    const auto sinceUnix = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return DateTime{sinceUnix.count() / 100 + 116'444'736'000'000'000};
}

Session::Session(const SessionOptions& options, std::unique_ptr<SecureChannel> channel)
    : options_(options), channel_(std::move(channel)), timeoutMs_(options.callTimeout.count()) {}

Session::~Session() { Close(); }

// Returns null with the reason in failure, or a session ready for requests. The channel is handed
// to the session before activation, because Activate already makes its calls through it.
std::unique_ptr<Session> Session::Connect(const SessionOptions& options, Failure& failure) {
    failure = Failure{};
    std::unique_ptr<SecureChannel> channel = SecureChannel::Open(options.channel, failure);
    if (!channel) {
        if (SubCode(failure.status) == status::BadSecurityPolicyRejected)
            failure.text = "the server at " + options.channel.endpoint.url +
                           " takes no connection without security (signing and encryption are not supported): " +
                           failure.text;
        return nullptr;
    }
    std::unique_ptr<Session> session(new Session(options, std::move(channel)));
    if (IsBad(session->Activate(failure))) {
        // Set before the session is destroyed, so the destructor's Close returns at once and sends
        // no request; the channel is therefore closed directly here.
        session->closed_ = true;  // nothing to close on the server
        session->channel_->Close();
        return nullptr;
    }
    return session;
}

// Runs GetEndpoints, CreateSession and ActivateSession in that order, stopping at the first step
// that rules the session out. On a bad return, failure holds the same status with a text for the
// user.
StatusCode Session::Activate(Failure& failure) {
    const std::string& url = options_.channel.endpoint.url;
    const std::string noOpenEndpoint =
        "the server at " + url + " offers no endpoint without security (signing and encryption are not supported)";
    // What the server offers, asked first: a server with security only may still
    // open a channel without it, for this question alone.
    GetEndpointsRequest ask;
    ask.header.timestamp = NowStamp();
    ask.endpointUrl = url;
    GetEndpointsResponse offered;
    StatusCode s = Call(ask, offered);
    // Only a dead connection ends the attempt here. A server that refuses the question or lists
    // nothing still gets a CreateSession, whose own endpoint list is checked below.
    if (IsBad(s) && !IsConnected()) {
        failure = LastFailure();
        return failure.status;
    }
    if (!IsBad(s) && !offered.endpoints.empty() &&
        std::none_of(offered.endpoints.begin(), offered.endpoints.end(), WithoutSecurity)) {
        failure = {status::BadSecurityPolicyRejected, noOpenEndpoint};
        return failure.status;
    }

    CreateSessionRequest create;
    create.clientDescription.applicationUri = "urn:corvane:opc-client";
    create.clientDescription.productUri = "urn:corvane";
    create.clientDescription.applicationName.text = "Corvane";
    create.clientDescription.applicationType = ApplicationType::Client;
    create.endpointUrl = url;
    create.sessionName = options_.sessionName;
    create.clientNonce = Nonce();
    create.requestedSessionTimeout = options_.requestedSessionTimeoutMs;
    create.maxResponseMessageSize = options_.channel.maxMessageSize;
    create.header.timestamp = NowStamp();
    CreateSessionResponse created;
    s = Call(create, created);
    if (IsBad(s)) {
        failure = LastFailure();
        if (!IsBad(failure.status)) failure = {s, "the server at " + url + " refused to create a session"};
        return failure.status;
    }
    sessionId_ = created.sessionId;
    authenticationToken_ = created.authenticationToken;

    // An endpoint without security, and its policy for anonymous users.
    bool none = false;
    // Points into created.serverEndpoints, so that list must stay untouched until the token is
    // built. The first anonymous policy found wins.
    const UserTokenPolicy* anonymous = nullptr;
    for (const EndpointDescription& e : created.serverEndpoints) {
        if (!WithoutSecurity(e)) continue;
        none = true;
        for (const UserTokenPolicy& p : e.userIdentityTokens)
            if (p.tokenType == UserTokenType::Anonymous && !anonymous) anonymous = &p;
    }
    // The two checks keep apart a server with no open endpoint and one that has such an endpoint
    // but wants a user identity.
    if (!none) {
        failure = {status::BadSecurityPolicyRejected, noOpenEndpoint};
        return failure.status;
    }
    if (!anonymous) {
        failure = {status::BadIdentityTokenRejected, "the server at " + url + " takes no anonymous sessions"};
        return failure.status;
    }

    ActivateSessionRequest activate;
    activate.header.timestamp = NowStamp();
    // The policy id is the server's own label and has to be sent back as it was given.
    AnonymousIdentityToken token{anonymous->policyId};
    activate.userIdentityToken.typeId = NodeId::Numeric(0, AnonymousIdentityToken::kTypeId);
    activate.userIdentityToken.encoding = ExtensionObject::kBinary;
    const std::vector<std::uint8_t> body = Encode(token);
    activate.userIdentityToken.body.assign(body.begin(), body.end());
    ActivateSessionResponse activated;
    s = Call(activate, activated);
    if (IsBad(s)) {
        failure = LastFailure();
        if (!IsBad(failure.status)) failure = {s, "the server at " + url + " refused the anonymous session"};
        return failure.status;
    }
    return status::Good;
}

// Sends an encoded request and blocks for the reply. On Good, reply holds the whole message and at
// is the offset just past the type id, where decoding of the response goes on.
StatusCode Session::Exchange(const RequestHeader& header, std::vector<std::uint8_t> body, std::uint32_t responseType,
                             std::vector<std::uint8_t>& reply, std::size_t& at) {
    (void)header;
    // Read afresh for each request, which is how Close can shorten the wait for its own.
    const std::chrono::milliseconds timeout(timeoutMs_.load());
    const StatusCode s = channel_->Call(std::move(body), timeout, reply);
    if (IsBad(s)) {
        // The channel's close reason says more than the call's status, so it is noted when there
        // is one; the caller still gets the call's status.
        Failure why = channel_->CloseReason();
        if (!IsBad(why.status)) why = {s, "the request failed"};
        Note(why);
        return s;
    }
    try {
        Decoder d(reply);
        const std::uint32_t type = BodyTypeId(d);
        at = d.position();
        if (type == ServiceFault::kTypeId) {
            ServiceFault fault;
            d(fault);
            // A fault that carries no bad result becomes plain Bad, so it cannot pass for success.
            const StatusCode result = IsBad(fault.header.serviceResult) ? fault.header.serviceResult : status::Bad;
            Note({result, "the server answered with a service fault"});
            return result;
        }
        if (type != responseType) Decoder::Fail(status::BadUnknownResponse, "a reply of another type");
    } catch (const DecodeError& e) {
        const Failure f{e.status(), std::string("the server's reply is broken (") + e.what() + ")"};
        Note(f);
        // Unlike a service fault, which leaves the channel open for further requests, a reply that
        // does not decode ends the connection.
        channel_->Abort(f);
        return f.status;
    }
    return status::Good;
}

// Keeps only the newest failure. Exchange does not clear it on success, so it is meaningful right
// after a failed call.
void Session::Note(Failure failure) {
    std::lock_guard lock(mutex_);
    last_ = std::move(failure);
}

Failure Session::LastFailure() const {
    std::lock_guard lock(mutex_);
    return last_;
}

StatusCode Session::Read(const std::vector<ReadValueId>& nodes, std::vector<DataValue>& results, double maxAge,
                         TimestampsToReturn timestamps) {
    results.clear();
    ReadRequest req;
    req.header.timestamp = NowStamp();
    req.maxAge = maxAge;
    req.timestampsToReturn = timestamps;
    req.nodesToRead = nodes;
    ReadResponse resp;
    const StatusCode s = Call(req, resp);
    if (IsBad(s)) return s;
    // Callers match results to nodes by index, so a different count is refused and results stays
    // empty. Good covers the service as a whole; each value can still carry a bad status of its
    // own.
    if (resp.results.size() != nodes.size()) return status::BadUnknownResponse;
    results = std::move(resp.results);
    return s;
}

// Good means the request was processed, not that the values were written: results holds one status
// per node, in the order of nodes.
StatusCode Session::Write(const std::vector<WriteValue>& nodes, std::vector<StatusCode>& results) {
    results.clear();
    WriteRequest req;
    req.header.timestamp = NowStamp();
    req.nodesToWrite = nodes;
    WriteResponse resp;
    const StatusCode s = Call(req, resp);
    if (IsBad(s)) return s;
    if (resp.results.size() != nodes.size()) return status::BadUnknownResponse;
    results = std::move(resp.results);
    return s;
}

// Returns the first batch only; a result with a continuation point has more references, fetched
// with BrowseNext.
StatusCode Session::Browse(const std::vector<BrowseDescription>& nodes, std::vector<BrowseResult>& results) {
    results.clear();
    BrowseRequest req;
    req.header.timestamp = NowStamp();
    req.requestedMaxReferencesPerNode = options_.maxReferencesPerNode;
    req.nodesToBrowse = nodes;
    BrowseResponse resp;
    const StatusCode s = Call(req, resp);
    if (IsBad(s)) return s;
    if (resp.results.size() != nodes.size()) return status::BadUnknownResponse;
    results = std::move(resp.results);
    return s;
}

StatusCode Session::BrowseNext(bool release, const std::vector<ByteString>& points, std::vector<BrowseResult>& results) {
    results.clear();
    BrowseNextRequest req;
    req.header.timestamp = NowStamp();
    req.releaseContinuationPoints = release;
    req.continuationPoints = points;
    BrowseNextResponse resp;
    const StatusCode s = Call(req, resp);
    if (IsBad(s)) return s;
    if (resp.results.size() != points.size()) return status::BadUnknownResponse;
    results = std::move(resp.results);
    return s;
}

// Follows continuation points until the server sends none. On a failure midway, references keeps
// what had arrived, so check the status before using it.
StatusCode Session::BrowseAll(const BrowseDescription& node, std::vector<ReferenceDescription>& references) {
    references.clear();
    std::vector<BrowseResult> results;
    StatusCode s = Browse({node}, results);
    // Replies in a row that bring nothing but a continuation point: a server
    // that never gets anywhere is given up on instead of asked forever.
    int idle = 0;
    while (true) {
        if (IsBad(s)) return s;
        // Never empty here, since Browse and BrowseNext return Good only with exactly one result
        // for the one node or point.
        BrowseResult& r = results.front();
        if (IsBad(r.statusCode)) return r.statusCode;
        idle = r.references.empty() ? idle + 1 : 0;
        // Comparing with the room left avoids overflowing a sum, as references never grows past
        // the limit. With a limit of 1000 and 990 held, a reply of 11 would be refused whole.
        if (r.references.size() > kMaxArrayLength - references.size() || idle > kMaxIdleBrowseReplies) {
            // More than we take: the server lets go of the rest.
            if (!r.continuationPoint.bytes.empty()) BrowseNext(true, {r.continuationPoint}, results);
            return status::BadEncodingLimitsExceeded;
        }
        references.insert(references.end(), std::make_move_iterator(r.references.begin()),
                          std::make_move_iterator(r.references.end()));
        if (r.continuationPoint.bytes.empty()) return status::Good;
        // Moved out first because BrowseNext clears results, which r refers into.
        const ByteString point = std::move(r.continuationPoint);
        s = BrowseNext(false, {point}, results);
    }
}

// The exchange lets one caller do the closing; later calls, the destructor's included, return at
// once.
void Session::Close() {
    if (closed_.exchange(true)) return;
    if (channel_->IsOpen()) {
        CloseSessionRequest req;
        req.header.timestamp = NowStamp();
        req.deleteSubscriptions = true;
        CloseSessionResponse resp;
        // Must come before the call, as Exchange picks the timeout up from here. A timeout of 5000
        // ms drops to 1000, while one of 300 stays.
        const std::int64_t timeout = timeoutMs_.exchange(
            std::min<std::int64_t>(timeoutMs_.load(), kCloseSessionTimeout.count()));
        // The result is ignored because the channel is closed next either way.
        Call(req, resp);
        timeoutMs_ = timeout;
    }
    channel_->Close();
}

}  // namespace orv::opc::ua
