/*
 * Describes the OPC UA service messages as plain structs and turns them into bodies and back. Each
 * struct names its members in ORV_UA_FIELDS, and the codec walks that list, so its order is the
 * wire format and must not be rearranged. EncodeBody puts a message's kTypeId in front of its
 * fields; on the way in, BodyTypeId reads that id so the caller can pick the struct to decode.
 * Notifications take a second step: a PublishResponse carries them as extension objects, which
 * DecodeNotifications opens. Requests start with a RequestHeader and responses with a
 * ResponseHeader.
 */
#pragma once
// The service messages the client sends and takes, with the numeric ids of
// their binary encodings (kTypeId), and the structures inside them. Fields in
// wire order (see codec.h).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/opc/ua/codec.h"
#include "platform/opc/ua/types.h"

namespace orv::opc::ua {

// ---- ids -----------------------------------------------------------------------------------------

namespace id {
// Numeric ids in namespace 0, the standard's own namespace; in any other namespace the same number
// is a different node.
inline constexpr std::uint32_t RootFolder = 84;
inline constexpr std::uint32_t ObjectsFolder = 85;
inline constexpr std::uint32_t FolderType = 61;
inline constexpr std::uint32_t HierarchicalReferences = 33;
inline constexpr std::uint32_t AnonymousIdentityToken = 321;
inline constexpr std::uint32_t ServiceFault = 397;
}  // namespace id

// The numbers go on the wire as they are. The gaps are attributes of the standard that are not
// listed here.
enum class AttributeId : std::uint32_t {
    NodeId = 1,
    NodeClass = 2,
    BrowseName = 3,
    DisplayName = 4,
    Value = 13,
    DataType = 14,
    ValueRank = 15,
    AccessLevel = 17,
    UserAccessLevel = 18,
};

// Each class is one bit, so classes can be combined in BrowseDescription::nodeClassMask: Object
// and Variable together are 1 | 2 = 3.
enum class NodeClass : std::int32_t {
    Unspecified = 0,
    Object = 1,
    Variable = 2,
    Method = 4,
    ObjectType = 8,
    VariableType = 16,
    ReferenceType = 32,
    DataType = 64,
    View = 128,
};

enum class MessageSecurityMode : std::int32_t { Invalid = 0, None = 1, Sign = 2, SignAndEncrypt = 3 };
enum class SecurityTokenRequestType : std::int32_t { Issue = 0, Renew = 1 };
// Discover keeps Server and ClientAndServer and drops the other two.
enum class ApplicationType : std::int32_t { Server = 0, Client = 1, ClientAndServer = 2, DiscoveryServer = 3 };
enum class UserTokenType : std::int32_t { Anonymous = 0, UserName = 1, Certificate = 2, IssuedToken = 3 };
enum class TimestampsToReturn : std::int32_t { Source = 0, Server = 1, Both = 2, Neither = 3 };
enum class BrowseDirection : std::int32_t { Forward = 0, Inverse = 1, Both = 2 };

// The policy is compared as a URI string, so it must match the standard's spelling exactly. It
// goes together with MessageSecurityMode::None.
inline constexpr const char* kSecurityPolicyNone = "http://opcfoundation.org/UA/SecurityPolicy#None";

// ---- headers -------------------------------------------------------------------------------------

struct RequestHeader {
    // The token from CreateSessionResponse, which ties a request to its session. It stays null for
    // requests made without a session, such as those of Discover.
    NodeId authenticationToken;
    DateTime timestamp{};
    // Chosen by the client and returned in the response header; Discover numbers its two requests
    // 1 and 2.
    std::uint32_t requestHandle = 0;
    // A bit mask of the diagnostics wanted; 0 asks for none.
    std::uint32_t returnDiagnostics = 0;
    std::string auditEntryId;
    // In milliseconds, and 0 means no hint. It only advises the server, so the client still has to
    // keep its own timeout.
    std::uint32_t timeoutHint = 0;
    ExtensionObject additionalHeader;
    ORV_UA_FIELDS(authenticationToken, timestamp, requestHandle, returnDiagnostics, auditEntryId, timeoutHint,
                  additionalHeader)
};

struct ResponseHeader {
    DateTime timestamp{};
    std::uint32_t requestHandle = 0;
    // The outcome of the service as a whole. Services that work on lists also give a status for
    // each item, and a good value here does not mean that every item succeeded.
    StatusCode serviceResult{};
    DiagnosticInfo serviceDiagnostics;
    // Diagnostic infos refer to these strings by index instead of carrying the text themselves.
    std::vector<std::string> stringTable;
    ExtensionObject additionalHeader;
    ORV_UA_FIELDS(timestamp, requestHandle, serviceResult, serviceDiagnostics, stringTable, additionalHeader)
};

// A server may send this instead of the expected response, so the type id has to be checked before
// the body is decoded as that response. The reason is in header.serviceResult.
struct ServiceFault {
    static constexpr std::uint32_t kTypeId = id::ServiceFault;
    ResponseHeader header;
    ORV_UA_FIELDS(header)
};

// ---- secure channel ------------------------------------------------------------------------------

struct ChannelSecurityToken {
    std::uint32_t channelId = 0;
    // A renewal gives a new token id while channelId stays the same.
    std::uint32_t tokenId = 0;
    DateTime createdAt{};
    // In milliseconds, as granted by the server, which may differ from the lifetime requested. The
    // client has to renew before it runs out.
    std::uint32_t revisedLifetime = 0;
    ORV_UA_FIELDS(channelId, tokenId, createdAt, revisedLifetime)
};

// Issue opens a new channel and Renew replaces the token of the open one. The nonces serve to
// derive keys, so under security mode None they carry nothing of use.
struct OpenSecureChannelRequest {
    static constexpr std::uint32_t kTypeId = 446;
    RequestHeader header;
    std::uint32_t clientProtocolVersion = 0;
    SecurityTokenRequestType requestType = SecurityTokenRequestType::Issue;
    MessageSecurityMode securityMode = MessageSecurityMode::None;
    ByteString clientNonce;
    std::uint32_t requestedLifetime = 0;
    ORV_UA_FIELDS(header, clientProtocolVersion, requestType, securityMode, clientNonce, requestedLifetime)
};

struct OpenSecureChannelResponse {
    static constexpr std::uint32_t kTypeId = 449;
    ResponseHeader header;
    std::uint32_t serverProtocolVersion = 0;
    ChannelSecurityToken securityToken;
    ByteString serverNonce;
    ORV_UA_FIELDS(header, serverProtocolVersion, securityToken, serverNonce)
};

// Over OPC UA TCP the server sends no response to this request, so a caller must not wait for one.
struct CloseSecureChannelRequest {
    static constexpr std::uint32_t kTypeId = 452;
    RequestHeader header;
    ORV_UA_FIELDS(header)
};

// ---- session -------------------------------------------------------------------------------------

struct ApplicationDescription {
    std::string applicationUri;
    std::string productUri;
    // Text with a locale; Discover keeps only the text.
    LocalizedText applicationName;
    // Client by default, since this struct also describes the client itself in
    // CreateSessionRequest.
    ApplicationType applicationType = ApplicationType::Client;
    std::string gatewayServerUri;
    std::string discoveryProfileUri;
    std::vector<std::string> discoveryUrls;
    ORV_UA_FIELDS(applicationUri, productUri, applicationName, applicationType, gatewayServerUri, discoveryProfileUri,
                  discoveryUrls)
};

struct UserTokenPolicy {
    // The server's own name for this policy. The identity token sent in ActivateSessionRequest has
    // to repeat it.
    std::string policyId;
    UserTokenType tokenType = UserTokenType::Anonymous;
    std::string issuedTokenType;
    std::string issuerEndpointUrl;
    // When empty, the security policy of the endpoint applies to the token.
    std::string securityPolicyUri;
    ORV_UA_FIELDS(policyId, tokenType, issuedTokenType, issuerEndpointUrl, securityPolicyUri)
};

// A server usually lists one of these for each combination of address, security mode and policy,
// so the same server description can appear several times in one response.
struct EndpointDescription {
    std::string endpointUrl;
    ApplicationDescription server;
    ByteString serverCertificate;
    MessageSecurityMode securityMode = MessageSecurityMode::None;
    std::string securityPolicyUri;
    std::vector<UserTokenPolicy> userIdentityTokens;
    std::string transportProfileUri;
    // A ranking by the server among its own endpoints, higher being preferred; it cannot be
    // compared between servers.
    std::uint8_t securityLevel = 0;
    ORV_UA_FIELDS(endpointUrl, server, serverCertificate, securityMode, securityPolicyUri, userIdentityTokens,
                  transportProfileUri, securityLevel)
};

struct GetEndpointsRequest {
    static constexpr std::uint32_t kTypeId = 428;
    RequestHeader header;
    std::string endpointUrl;
    // An empty locale or profile list sets no filter.
    std::vector<std::string> localeIds;
    std::vector<std::string> profileUris;
    ORV_UA_FIELDS(header, endpointUrl, localeIds, profileUris)
};

struct GetEndpointsResponse {
    static constexpr std::uint32_t kTypeId = 431;
    ResponseHeader header;
    std::vector<EndpointDescription> endpoints;
    ORV_UA_FIELDS(header, endpoints)
};

struct SignedSoftwareCertificate {
    ByteString certificateData;
    ByteString signature;
    ORV_UA_FIELDS(certificateData, signature)
};

struct SignatureData {
    std::string algorithm;
    ByteString signature;
    ORV_UA_FIELDS(algorithm, signature)
};

struct CreateSessionRequest {
    static constexpr std::uint32_t kTypeId = 461;
    RequestHeader header;
    ApplicationDescription clientDescription;
    std::string serverUri;
    std::string endpointUrl;
    std::string sessionName;
    ByteString clientNonce;
    ByteString clientCertificate;
    // In milliseconds, as a double; the server answers with the value it grants.
    double requestedSessionTimeout = 0;
    // The largest response body in bytes the client accepts; 0 sets no limit.
    std::uint32_t maxResponseMessageSize = 0;
    ORV_UA_FIELDS(header, clientDescription, serverUri, endpointUrl, sessionName, clientNonce, clientCertificate,
                  requestedSessionTimeout, maxResponseMessageSize)
};

struct CreateSessionResponse {
    static constexpr std::uint32_t kTypeId = 464;
    ResponseHeader header;
    // Identifies the session publicly, for instance in the server's diagnostics. It is not the
    // value that goes into request headers; authenticationToken is.
    NodeId sessionId;
    NodeId authenticationToken;
    // The server may close the session when no request arrives within this many milliseconds, so
    // keep-alive timing has to follow this value and not the requested one.
    double revisedSessionTimeout = 0;
    ByteString serverNonce;
    ByteString serverCertificate;
    std::vector<EndpointDescription> serverEndpoints;
    std::vector<SignedSoftwareCertificate> serverSoftwareCertificates;
    SignatureData serverSignature;
    std::uint32_t maxRequestMessageSize = 0;
    ORV_UA_FIELDS(header, sessionId, authenticationToken, revisedSessionTimeout, serverNonce, serverCertificate,
                  serverEndpoints, serverSoftwareCertificates, serverSignature, maxRequestMessageSize)
};

// Not a message of its own: it travels encoded inside the extension object
// ActivateSessionRequest::userIdentityToken, with kTypeId as the type of that object.
struct AnonymousIdentityToken {
    static constexpr std::uint32_t kTypeId = id::AnonymousIdentityToken;
    std::string policyId;
    ORV_UA_FIELDS(policyId)
};

// Has to follow CreateSession on a new session; until it succeeds the server refuses other session
// services.
struct ActivateSessionRequest {
    static constexpr std::uint32_t kTypeId = 467;
    RequestHeader header;
    SignatureData clientSignature;
    std::vector<SignedSoftwareCertificate> clientSoftwareCertificates;
    std::vector<std::string> localeIds;
    ExtensionObject userIdentityToken;
    SignatureData userTokenSignature;
    ORV_UA_FIELDS(header, clientSignature, clientSoftwareCertificates, localeIds, userIdentityToken,
                  userTokenSignature)
};

struct ActivateSessionResponse {
    static constexpr std::uint32_t kTypeId = 470;
    ResponseHeader header;
    ByteString serverNonce;
    std::vector<StatusCode> results;
    std::vector<DiagnosticInfo> diagnosticInfos;
    ORV_UA_FIELDS(header, serverNonce, results, diagnosticInfos)
};

struct CloseSessionRequest {
    static constexpr std::uint32_t kTypeId = 473;
    RequestHeader header;
    // With true the session's subscriptions end with it. With false they stay on the server until
    // their own lifetime runs out.
    bool deleteSubscriptions = true;
    ORV_UA_FIELDS(header, deleteSubscriptions)
};

struct CloseSessionResponse {
    static constexpr std::uint32_t kTypeId = 476;
    ResponseHeader header;
    ORV_UA_FIELDS(header)
};

// ---- attributes ----------------------------------------------------------------------------------

struct ReadValueId {
    NodeId nodeId;
    AttributeId attributeId = AttributeId::Value;
    // Empty means the whole value. For an array, "1:3" selects the elements with indexes 1 to 3.
    std::string indexRange;
    QualifiedName dataEncoding;
    ORV_UA_FIELDS(nodeId, attributeId, indexRange, dataEncoding)
};

struct ReadRequest {
    static constexpr std::uint32_t kTypeId = 631;
    RequestHeader header;
    // In milliseconds; 0 asks the server for a fresh value instead of a cached one.
    double maxAge = 0;
    TimestampsToReturn timestampsToReturn = TimestampsToReturn::Both;
    std::vector<ReadValueId> nodesToRead;
    ORV_UA_FIELDS(header, maxAge, timestampsToReturn, nodesToRead)
};

struct ReadResponse {
    static constexpr std::uint32_t kTypeId = 634;
    ResponseHeader header;
    // One entry for each of nodesToRead, in the same order. Nothing else links a value to its
    // node, so the request's order has to be kept until the response is handled.
    std::vector<DataValue> results;
    std::vector<DiagnosticInfo> diagnosticInfos;
    ORV_UA_FIELDS(header, results, diagnosticInfos)
};

struct WriteValue {
    NodeId nodeId;
    AttributeId attributeId = AttributeId::Value;
    std::string indexRange;
    // Carries a status and timestamps beside the value; a server may refuse a write that sets
    // them.
    DataValue value;
    ORV_UA_FIELDS(nodeId, attributeId, indexRange, value)
};

struct WriteRequest {
    static constexpr std::uint32_t kTypeId = 673;
    RequestHeader header;
    std::vector<WriteValue> nodesToWrite;
    ORV_UA_FIELDS(header, nodesToWrite)
};

struct WriteResponse {
    static constexpr std::uint32_t kTypeId = 676;
    ResponseHeader header;
    // One status for each of nodesToWrite, in order; some writes can fail while others took
    // effect.
    std::vector<StatusCode> results;
    std::vector<DiagnosticInfo> diagnosticInfos;
    ORV_UA_FIELDS(header, results, diagnosticInfos)
};

// ---- browsing ------------------------------------------------------------------------------------

struct ViewDescription {
    // A null id browses the whole address space, the usual case.
    NodeId viewId;
    DateTime timestamp{};
    std::uint32_t viewVersion = 0;
    ORV_UA_FIELDS(viewId, timestamp, viewVersion)
};

struct BrowseDescription {
    // Every field of a reference in the result.
    static constexpr std::uint32_t kAllResults = 0x3F;
    NodeId nodeId;
    BrowseDirection browseDirection = BrowseDirection::Forward;
    // Together with includeSubtypes this follows every kind of hierarchical reference. Without the
    // subtypes, references of derived types such as Organizes would be left out.
    NodeId referenceTypeId = NodeId::Numeric(0, id::HierarchicalReferences);
    bool includeSubtypes = true;
    // Bits of NodeClass; 0 returns nodes of every class.
    std::uint32_t nodeClassMask = 0;
    // The six bits of 0x3F cover the six fields of ReferenceDescription other than nodeId, which
    // is returned in any case.
    std::uint32_t resultMask = kAllResults;
    ORV_UA_FIELDS(nodeId, browseDirection, referenceTypeId, includeSubtypes, nodeClassMask, resultMask)
};

struct ReferenceDescription {
    NodeId referenceTypeId;
    bool isForward = true;
    // Expanded, because the target may lie in another server; such a node cannot be browsed or
    // read through this session.
    ExpandedNodeId nodeId;
    QualifiedName browseName;
    LocalizedText displayName;
    NodeClass nodeClass = NodeClass::Unspecified;
    ExpandedNodeId typeDefinition;
    ORV_UA_FIELDS(referenceTypeId, isForward, nodeId, browseName, displayName, nodeClass, typeDefinition)
};

struct BrowseResult {
    StatusCode statusCode{};
    // Empty when the references are complete. Otherwise the rest has to be fetched with
    // BrowseNextRequest, or the point released, since the server holds resources for it.
    ByteString continuationPoint;
    std::vector<ReferenceDescription> references;
    ORV_UA_FIELDS(statusCode, continuationPoint, references)
};

struct BrowseRequest {
    static constexpr std::uint32_t kTypeId = 527;
    RequestHeader header;
    ViewDescription view;
    // 0 leaves the limit to the server, which may still split the result and return a continuation
    // point.
    std::uint32_t requestedMaxReferencesPerNode = 0;
    std::vector<BrowseDescription> nodesToBrowse;
    ORV_UA_FIELDS(header, view, requestedMaxReferencesPerNode, nodesToBrowse)
};

struct BrowseResponse {
    static constexpr std::uint32_t kTypeId = 530;
    ResponseHeader header;
    std::vector<BrowseResult> results;
    std::vector<DiagnosticInfo> diagnosticInfos;
    ORV_UA_FIELDS(header, results, diagnosticInfos)
};

struct BrowseNextRequest {
    static constexpr std::uint32_t kTypeId = 533;
    RequestHeader header;
    // True frees the continuation points and returns no references; false fetches the next part
    // for each.
    bool releaseContinuationPoints = false;
    std::vector<ByteString> continuationPoints;
    ORV_UA_FIELDS(header, releaseContinuationPoints, continuationPoints)
};

struct BrowseNextResponse {
    static constexpr std::uint32_t kTypeId = 536;
    ResponseHeader header;
    // One for each continuation point sent, in order. Each may hold a new continuation point, so
    // the caller repeats until it is empty.
    std::vector<BrowseResult> results;
    std::vector<DiagnosticInfo> diagnosticInfos;
    ORV_UA_FIELDS(header, results, diagnosticInfos)
};

// ---- discovery -----------------------------------------------------------------------------------

struct FindServersRequest {
    static constexpr std::uint32_t kTypeId = 422;
    RequestHeader header;
    std::string endpointUrl;
    std::vector<std::string> localeIds;
    // Limits the answer to these application URIs; empty asks for all servers known.
    std::vector<std::string> serverUris;
    ORV_UA_FIELDS(header, endpointUrl, localeIds, serverUris)
};

struct FindServersResponse {
    static constexpr std::uint32_t kTypeId = 425;
    ResponseHeader header;
    std::vector<ApplicationDescription> servers;
    ORV_UA_FIELDS(header, servers)
};

// ---- subscriptions -------------------------------------------------------------------------------

namespace id {
// The server's own variables (the standard's nodes of the Server object).
inline constexpr std::uint32_t ServerStatusStartTime = 2257;
inline constexpr std::uint32_t ServerStatusCurrentTime = 2258;
// Its value is an integer to be read as ServerState.
inline constexpr std::uint32_t ServerStatusState = 2259;
inline constexpr std::uint32_t BuildInfoProductName = 2261;
inline constexpr std::uint32_t BuildInfoManufacturerName = 2263;
inline constexpr std::uint32_t BuildInfoSoftwareVersion = 2264;
inline constexpr std::uint32_t BuildInfoBuildNumber = 2265;
// The encodings of what a notification message carries.
inline constexpr std::uint32_t DataChangeNotification = 811;
inline constexpr std::uint32_t StatusChangeNotification = 820;
inline constexpr std::uint32_t EventNotificationList = 916;
}  // namespace id

// The server's state (the ServerState enumeration).
enum class ServerState : std::int32_t {
    Running = 0,
    Failed = 1,
    NoConfiguration = 2,
    Suspended = 3,
    Shutdown = 4,
    Test = 5,
    CommunicationFault = 6,
    Unknown = 7,
};

// Sampling fills the item's queue without sending it; only Reporting puts values into
// notifications.
enum class MonitoringMode : std::int32_t { Disabled = 0, Sampling = 1, Reporting = 2 };

struct CreateSubscriptionRequest {
    static constexpr std::uint32_t kTypeId = 787;
    RequestHeader header;
    // In milliseconds. The two counts that follow are multiples of this interval, not times: at
    // 1000 ms, a keep-alive count of 10 means a message after about 10 seconds without changes.
    double requestedPublishingInterval = 0;
    // The subscription is deleted after this many intervals without a publish request to serve it.
    // The standard asks for at least three times the keep-alive count.
    std::uint32_t requestedLifetimeCount = 0;
    std::uint32_t requestedMaxKeepAliveCount = 0;
    // 0 sets no limit.
    std::uint32_t maxNotificationsPerPublish = 0;
    bool publishingEnabled = true;
    std::uint8_t priority = 0;
    ORV_UA_FIELDS(header, requestedPublishingInterval, requestedLifetimeCount, requestedMaxKeepAliveCount,
                  maxNotificationsPerPublish, publishingEnabled, priority)
};

struct CreateSubscriptionResponse {
    static constexpr std::uint32_t kTypeId = 790;
    ResponseHeader header;
    std::uint32_t subscriptionId = 0;
    // The server may change all three requested numbers, so any watchdog has to be computed from
    // the revised ones.
    double revisedPublishingInterval = 0;
    std::uint32_t revisedLifetimeCount = 0;
    std::uint32_t revisedMaxKeepAliveCount = 0;
    ORV_UA_FIELDS(header, subscriptionId, revisedPublishingInterval, revisedLifetimeCount, revisedMaxKeepAliveCount)
};

struct DeleteSubscriptionsRequest {
    static constexpr std::uint32_t kTypeId = 847;
    RequestHeader header;
    std::vector<std::uint32_t> subscriptionIds;
    ORV_UA_FIELDS(header, subscriptionIds)
};

struct DeleteSubscriptionsResponse {
    static constexpr std::uint32_t kTypeId = 850;
    ResponseHeader header;
    std::vector<StatusCode> results;
    std::vector<DiagnosticInfo> diagnosticInfos;
    ORV_UA_FIELDS(header, results, diagnosticInfos)
};

struct MonitoringParameters {
    // Chosen by the client and returned in each MonitoredItemNotification. It is all that links a
    // value to its item there, so two items sharing a handle could not be told apart.
    std::uint32_t clientHandle = 0;
    // In milliseconds; 0 asks for the fastest rate the server can manage, and a negative value for
    // the publishing interval of the subscription.
    double samplingInterval = 0;
    ExtensionObject filter;
    // With 1 only the newest value is kept between two publishes. With a longer queue,
    // discardOldest decides which end loses a value when it is full.
    std::uint32_t queueSize = 1;
    bool discardOldest = true;
    ORV_UA_FIELDS(clientHandle, samplingInterval, filter, queueSize, discardOldest)
};

struct MonitoredItemCreateRequest {
    ReadValueId itemToMonitor;
    MonitoringMode monitoringMode = MonitoringMode::Reporting;
    MonitoringParameters requestedParameters;
    ORV_UA_FIELDS(itemToMonitor, monitoringMode, requestedParameters)
};

struct MonitoredItemCreateResult {
    // Checked for each item, since one refused item does not fail the others. The remaining fields
    // mean something only when this is not bad.
    StatusCode statusCode{};
    // The server's id for the item, needed to delete it; it is not the clientHandle.
    std::uint32_t monitoredItemId = 0;
    double revisedSamplingInterval = 0;
    std::uint32_t revisedQueueSize = 0;
    ExtensionObject filterResult;
    ORV_UA_FIELDS(statusCode, monitoredItemId, revisedSamplingInterval, revisedQueueSize, filterResult)
};

struct CreateMonitoredItemsRequest {
    static constexpr std::uint32_t kTypeId = 751;
    RequestHeader header;
    std::uint32_t subscriptionId = 0;
    TimestampsToReturn timestampsToReturn = TimestampsToReturn::Both;
    std::vector<MonitoredItemCreateRequest> itemsToCreate;
    ORV_UA_FIELDS(header, subscriptionId, timestampsToReturn, itemsToCreate)
};

struct CreateMonitoredItemsResponse {
    static constexpr std::uint32_t kTypeId = 754;
    ResponseHeader header;
    std::vector<MonitoredItemCreateResult> results;
    std::vector<DiagnosticInfo> diagnosticInfos;
    ORV_UA_FIELDS(header, results, diagnosticInfos)
};

struct DeleteMonitoredItemsRequest {
    static constexpr std::uint32_t kTypeId = 781;
    RequestHeader header;
    std::uint32_t subscriptionId = 0;
    // The server's monitoredItemId values, not client handles.
    std::vector<std::uint32_t> monitoredItemIds;
    ORV_UA_FIELDS(header, subscriptionId, monitoredItemIds)
};

struct DeleteMonitoredItemsResponse {
    static constexpr std::uint32_t kTypeId = 784;
    ResponseHeader header;
    std::vector<StatusCode> results;
    std::vector<DiagnosticInfo> diagnosticInfos;
    ORV_UA_FIELDS(header, results, diagnosticInfos)
};

// Sequence numbers count separately in each subscription, so both fields are needed and both are
// compared: message 5 of subscription 1 is not message 5 of subscription 2.
struct SubscriptionAcknowledgement {
    std::uint32_t subscriptionId = 0;
    std::uint32_t sequenceNumber = 0;
    ORV_UA_FIELDS(subscriptionId, sequenceNumber)
    friend bool operator==(const SubscriptionAcknowledgement&, const SubscriptionAcknowledgement&) = default;
};

struct NotificationMessage {
    // Rises by one with each message that carries notifications, so a gap shows a lost message
    // that RepublishRequest can ask for. A keep-alive has no notifications and carries the next
    // number without using it up, so it must not be acknowledged.
    std::uint32_t sequenceNumber = 0;
    DateTime publishTime{};
    // DataChangeNotification, StatusChangeNotification or EventNotificationList, encoded.
    std::vector<ExtensionObject> notificationData;
    ORV_UA_FIELDS(sequenceNumber, publishTime, notificationData)
};

struct MonitoredItemNotification {
    std::uint32_t clientHandle = 0;
    DataValue value;
    ORV_UA_FIELDS(clientHandle, value)
};

struct DataChangeNotification {
    std::vector<MonitoredItemNotification> monitoredItems;
    std::vector<DiagnosticInfo> diagnosticInfos;
    ORV_UA_FIELDS(monitoredItems, diagnosticInfos)
};

struct StatusChangeNotification {
    StatusCode status{};
    DiagnosticInfo diagnosticInfo;
    ORV_UA_FIELDS(status, diagnosticInfo)
};

// What a notification message carries, decoded from the bodies of its
// extension objects: the data changes and the subscription's status changes.
// Events, which no group asks for, are counted and left. DecodeError for a
// body that does not decode, or one of another encoding than binary.
struct Notifications {
    // Data and status changes are kept in separate lists, each in message order; their order
    // relative to each other is lost.
    std::vector<DataChangeNotification> dataChanges;
    std::vector<StatusCode> statusChanges;
    // Also counts extension objects of unknown types.
    std::size_t others = 0;
};
inline Notifications DecodeNotifications(const NotificationMessage& message) {
    Notifications n;
    for (const ExtensionObject& x : message.notificationData) {
        // Any id that is not numeric or not in namespace 0 becomes 0, which matches neither known
        // type. So 811 in namespace 2 is counted in others, not decoded as a data change.
        const bool numeric = x.typeId.ns == 0 && x.typeId.kind == NodeId::Kind::Numeric;
        const std::uint32_t type = numeric ? x.typeId.numeric : 0;
        if (type != id::DataChangeNotification && type != id::StatusChangeNotification) {
            ++n.others;
            continue;
        }
        // Checked after the type, so an event in another encoding is only counted. A failure here
        // loses the whole result, including the notifications already decoded.
        if (x.encoding != ExtensionObject::kBinary)
            Decoder::Fail(status::BadDecodingError, "a notification that is not binary");
        // A view into the message, not a copy; it is used only while message is alive.
        const std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(x.body.data()), x.body.size());
        if (type == id::DataChangeNotification) {
            n.dataChanges.push_back(DecodeAll<DataChangeNotification>(body));
        } else {
            // Keeps only the status; the diagnostic info is dropped.
            n.statusChanges.push_back(DecodeAll<StatusChangeNotification>(body).status);
        }
    }
    return n;
}

struct PublishRequest {
    static constexpr std::uint32_t kTypeId = 826;
    RequestHeader header;
    // Acknowledges messages received earlier, of any subscription in the session; the server can
    // then forget them. Until then it may keep them for RepublishRequest.
    std::vector<SubscriptionAcknowledgement> subscriptionAcknowledgements;
    ORV_UA_FIELDS(header, subscriptionAcknowledgements)
};

struct PublishResponse {
    static constexpr std::uint32_t kTypeId = 829;
    ResponseHeader header;
    // A publish request names no subscription, so this is the only way to know whose notifications
    // arrived.
    std::uint32_t subscriptionId = 0;
    // The messages the server still holds for this subscription and can send again.
    std::vector<std::uint32_t> availableSequenceNumbers;
    // True when more notifications were ready than fitted in this message.
    bool moreNotifications = false;
    NotificationMessage notificationMessage;
    // One status for each acknowledgement in the matching PublishRequest, not for the
    // notifications in this response.
    std::vector<StatusCode> results;
    std::vector<DiagnosticInfo> diagnosticInfos;
    ORV_UA_FIELDS(header, subscriptionId, availableSequenceNumbers, moreNotifications, notificationMessage, results,
                  diagnosticInfos)
};

struct RepublishRequest {
    static constexpr std::uint32_t kTypeId = 832;
    RequestHeader header;
    std::uint32_t subscriptionId = 0;
    // The number of the missing message; the server answers with a bad status once it no longer
    // holds it.
    std::uint32_t retransmitSequenceNumber = 0;
    ORV_UA_FIELDS(header, subscriptionId, retransmitSequenceNumber)
};

struct RepublishResponse {
    static constexpr std::uint32_t kTypeId = 835;
    ResponseHeader header;
    NotificationMessage notificationMessage;
    ORV_UA_FIELDS(header, notificationMessage)
};

// ---- a message's body ----------------------------------------------------------------------------

// The encoding id as a node id, then the fields.
template <class M>
std::vector<std::uint8_t> EncodeBody(const M& message) {
    std::vector<std::uint8_t> out;
    Encoder e(out);
    // The id goes first because the receiver needs it to know which fields follow. Only types with
    // a kTypeId can be passed; nested structures without one do not compile here.
    e(NodeId::Numeric(0, M::kTypeId), message);
    return out;
}

// The numeric encoding id that starts a body (0 when it is no numeric id of namespace 0).
inline std::uint32_t BodyTypeId(Decoder& d) {
    NodeId type;
    d(type);
    // The decoder now stands just behind the id, so the same one can go on to the message's
    // fields. A result of 0 matches no kTypeId above.
    return type.ns == 0 && type.kind == NodeId::Kind::Numeric ? type.numeric : 0;
}

}  // namespace orv::opc::ua
