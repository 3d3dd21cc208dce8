/*
 * Asks one endpoint for its servers over a secure channel and turns the answers into a list
 * without duplicates. Discover opens the channel, sends FindServers and then GetEndpoints through
 * Ask, and closes the channel before it merges the two replies. Either service may fail alone, but
 * a lost channel ends the call. ClsidOfApplication stands apart and keeps no state: it hashes a
 * URI into a class.
 */
#include "platform/opc/ua/discovery.h"

#include <algorithm>

#include "platform/opc/ua/messages.h"
#include "platform/opc/ua/session.h"

namespace orv::opc::ua {

namespace {

bool IsDataServer(const ApplicationDescription& a) {
    return a.applicationType == ApplicationType::Server || a.applicationType == ApplicationType::ClientAndServer;
}

// One request on the channel and its response: the service's result.
template <class Request, class Response>
StatusCode Ask(SecureChannel& channel, std::chrono::milliseconds timeout, std::uint32_t handle, Request& request,
               Response& response, Failure& failure) {
    request.header.timestamp = UaNow();
    request.header.requestHandle = handle;
    request.header.timeoutHint = static_cast<std::uint32_t>(timeout.count());
    std::vector<std::uint8_t> reply;
    const StatusCode s = channel.Call(EncodeBody(request), timeout, reply);
    if (IsBad(s)) {
        // The channel's own close reason wins; the call's status stands in when that reason is not
        // bad.
        failure = channel.CloseReason();
        if (!IsBad(failure.status)) failure = {s, "the request failed"};
        return s;
    }
    Failure broken;
    const StatusCode result = Session::Parse(reply, response, broken);
    // A bad result inside a readable reply leaves the channel open, so Discover can still send its
    // second request.
    if (IsBad(broken.status)) {
        channel.Abort(broken);
        failure = broken;
    }
    return result;
}

}  // namespace

StatusCode Discover(const ChannelOptions& options, std::chrono::milliseconds timeout,
                    std::vector<FoundServer>& servers, Failure& failure) {
    servers.clear();
    failure = Failure{};
    std::unique_ptr<SecureChannel> channel = SecureChannel::Open(options, failure);
    if (!channel) return failure.status;
    const std::string& url = options.endpoint.url;

    FindServersRequest find;
    find.endpointUrl = url;
    FindServersResponse found;
    const StatusCode listed = Ask(*channel, timeout, 1, find, found, failure);
    if (!channel->IsOpen()) return IsBad(failure.status) ? failure.status : status::BadConnectionClosed;

    GetEndpointsRequest ask;
    ask.endpointUrl = url;
    GetEndpointsResponse offered;
    const StatusCode described = Ask(*channel, timeout, 2, ask, offered, failure);
    if (!channel->IsOpen()) return IsBad(failure.status) ? failure.status : status::BadConnectionClosed;
    channel->Close();
    // One answer is enough to build a list; with none, the FindServers status is the one returned.
    if (IsBad(listed) && IsBad(described)) {
        failure = {listed, "the server at " + url + " answers neither FindServers nor GetEndpoints"};
        return listed;
    }

    // Stays empty when GetEndpoints failed, and then no server is marked atEndpoint.
    std::vector<std::string> here;
    if (!IsBad(described))
        for (const EndpointDescription& e : offered.endpoints)
            if (std::find(here.begin(), here.end(), e.server.applicationUri) == here.end())
                here.push_back(e.server.applicationUri);
    std::vector<ApplicationDescription> apps;
    if (!IsBad(listed)) {
        apps = std::move(found.servers);
    } else {
        // Without FindServers the endpoint describes its own server.
        for (const EndpointDescription& e : offered.endpoints) {
            // A server offering three endpoints under one URI becomes one entry.
            const bool known = std::any_of(apps.begin(), apps.end(), [&](const ApplicationDescription& a) {
                return a.applicationUri == e.server.applicationUri;
            });
            if (!known) apps.push_back(e.server);
        }
    }
    for (ApplicationDescription& a : apps) {
        // The URI is the key for duplicates, so an entry without one is dropped.
        if (!IsDataServer(a) || a.applicationUri.empty()) continue;
        const bool duplicate = std::any_of(servers.begin(), servers.end(), [&](const FoundServer& s) {
            return s.applicationUri == a.applicationUri;
        });
        if (duplicate) continue;
        FoundServer s;
        // Must run before the URI is moved out of a on the next line.
        s.atEndpoint = std::find(here.begin(), here.end(), a.applicationUri) != here.end();
        s.applicationUri = std::move(a.applicationUri);
        s.applicationName = std::move(a.applicationName.text);
        s.discoveryUrls = std::move(a.discoveryUrls);
        servers.push_back(std::move(s));
    }
    // Good with an empty list is possible, when every entry was filtered out.
    return status::Good;
}

Clsid ClsidOfApplication(std::string_view applicationUri) {
    // FNV-1a over the URI, from two bases: sixteen bytes of its own.
    auto hash = [&](std::uint64_t h) {
        for (const char c : applicationUri) {
            // Without the cast, a signed char of 0x80 or above would sign-extend and change the
            // hash between platforms.
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001B3ull;
        }
        return h;
    };
    const std::uint64_t a = hash(0xCBF29CE484222325ull);
    const std::uint64_t b = hash(0x6C62272E07BB0142ull);
    Clsid g;
    // If a were 0x1122334455667788, data1 is 0x11223344, data2 0x5566 and data3 0x8788.
    g.data1 = static_cast<std::uint32_t>(a >> 32);
    g.data2 = static_cast<std::uint16_t>(a >> 16);
    // Version 8 (made by its own rule) and the standard's variant.
    g.data3 = static_cast<std::uint16_t>((a & 0x0FFF) | 0x8000);
    // The highest byte of b goes first: shift 56 for i = 0, shift 0 for i = 7.
    for (int i = 0; i < 8; ++i) g.data4[std::size_t(i)] = static_cast<std::uint8_t>(b >> (56 - 8 * i));
    // Sets the top two bits to 10, so 0x6C becomes 0xAC; the loop must have filled the byte first.
    g.data4[0] = static_cast<std::uint8_t>((g.data4[0] & 0x3F) | 0x80);
    return g;
}

}  // namespace orv::opc::ua
