#pragma once
// What an OPC UA endpoint says of the servers it knows, without a session:
// FindServers for the servers (the endpoint's own, or those a discovery
// server registered) and GetEndpoints for which of them answers at this
// very endpoint. A server stands as an OPC DA server does: its
// applicationUri as the ProgID, its applicationName as the description, and
// a class of its own made from its applicationUri.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/opc/types.h"
#include "platform/opc/ua/channel.h"

namespace orv::opc::ua {

struct FoundServer {
    std::string applicationUri;
    std::string applicationName;
    // It answers at the endpoint that was asked (the others at their own URLs).
    bool atEndpoint = false;
    std::vector<std::string> discoveryUrls;
};

// The servers (clients and discovery servers left out) in the order
// FindServers gives them; a server without FindServers is listed from its
// endpoints. Good, or why not (the failure's text says it).
StatusCode Discover(const ChannelOptions& options, std::chrono::milliseconds timeout,
                    std::vector<FoundServer>& servers, Failure& failure);

// The class of a server by its applicationUri: the same URI, the same class,
// on every computer and in every run.
Clsid ClsidOfApplication(std::string_view applicationUri);

}  // namespace orv::opc::ua
