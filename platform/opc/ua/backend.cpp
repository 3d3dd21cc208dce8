/*
 * Puts OPC UA servers behind an OPC DA style interface of server, group and browser objects. The
 * transport turns a host name into an endpoint, finds the server by class id and opens a session,
 * which a shared connection then owns together with its Publish loop. A group is a subscription on
 * that session and its items are monitored items, so reads and writes travel on the caller's
 * thread while changes arrive on the Publish loop's thread. Before a server call the code checks
 * whether the connection is gone, and a failed call is turned into a result code in one place that
 * also logs the loss once.
 */
#include "platform/opc/ua/backend.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/opc/ua/convert.h"
#include "platform/opc/ua/discovery.h"

namespace orv::opc::ua {

using orv::com::failed;
using orv::com::VarType;
using orv::com::VT_EMPTY;

namespace {

// The namespace of an item ID that is no node id.
constexpr std::uint16_t kItemNamespace = 2;
// AccessLevel bits.
constexpr std::uint8_t kCurrentRead = 0x01;
constexpr std::uint8_t kCurrentWrite = 0x02;
// How deep the flat walk of the address space goes.
constexpr int kMaxBrowseDepth = 32;

}  // namespace

// Text with a node id prefix goes to ParseNodeId and its result is final: if it does not parse,
// there is no second try as a plain name. "ns=3;s=Pump" is parsed, while "Line1.Speed" becomes the
// string id "Line1.Speed" in namespace 2. A plain name that happens to begin with "s=" is
// therefore read as a node id.
std::optional<NodeId> NodeIdOfItem(const std::string& itemId) {
    const bool looksLikeId = itemId.starts_with("ns=") ||
                             (itemId.size() >= 2 && itemId[1] == '=' &&
                              (itemId[0] == 'i' || itemId[0] == 's' || itemId[0] == 'g' || itemId[0] == 'b'));
    if (looksLikeId) return ParseNodeId(itemId);
    return NodeId::String(kItemNamespace, itemId);
}

// Held by shared_ptr from the transport and from its connections, so a connection can still log
// and read the timeout after the transport object is gone. The mutex guards the two option sets;
// the timeout is atomic because it is read before calls without a lock.
struct UaTransport::Shared {
    Log log;
    std::atomic<int> timeoutMs{kDefaultCallTimeoutMs};
    std::mutex mutex;
    SessionOptions options;
    Publisher::Options publish;
    // One set of counters for the connections of this transport, which is why Statistics needs no
    // list of connections.
    std::shared_ptr<PublishCounters> counters = std::make_shared<PublishCounters>();

    // Takes no lock, though callers' threads and Publish loops both end up here, so the log
    // function has to cope with calls that overlap.
    void Say(const std::string& line) const {
        if (log) {
            log(line);
            return;
        }
        std::fprintf(stderr, "opc ua: %s\n", line.c_str());
    }
};

// A marker compared in DoConnectServer: it means the server at the given endpoint itself and skips
// the discovery step that other class ids go through.
const Clsid UaTransport::kEndpointServer{0x3E1B7C52, 0x94D0, 0x4A6F, {0xB8, 0x2C, 0x51, 0x7A, 0x0E, 0x93, 0xC4, 0x6D}};

namespace {


// One server object's session, shared by its groups and browsers, with the
// Publish loop of the groups' subscriptions.
class Connection {
public:
    // The publisher is made last, in the body, since it needs the session and the URL. Its failure
    // callback holds a bare this, so the loop has to end before the other members do. The publish
    // options are copied here once; later changes to them reach new connections only.
    Connection(std::shared_ptr<UaTransport::Shared> shared, std::unique_ptr<Session> session, std::string url)
        : shared_(std::move(shared)), session_(std::move(session)), url_(std::move(url)) {
        Publisher::Options publish;
        {
            std::lock_guard lock(shared_->mutex);
            publish = shared_->publish;
        }
        publisher_ = std::make_unique<Publisher>(
            *session_, url_, [shared = shared_](const std::string& line) { shared->Say(line); },
            [this](const Failure& why) { Lost(why); }, shared_->counters, publish);
    }
    // The loop goes first, then the session (its subscriptions with it).
    ~Connection() { publisher_.reset(); }

    // Sets the timeout again at each use, so that a changed call timeout also holds for the next
    // call on a connection that is already open.
    Session& session() {
        session_->SetCallTimeout(std::chrono::milliseconds(shared_->timeoutMs.load()));
        return *session_;
    }
    Publisher& publisher() { return *publisher_; }
    UaTransport::Shared& shared() { return *shared_; }
    const std::string& url() const { return url_; }

    // The result code of a failed call. A session the server no longer
    // knows ends the connection as a closed socket does; the first failure of
    // the connection goes to the log.
    HRESULT Failed(StatusCode s) {
        // Aborting first makes the lost session look like a lost connection, so the code below and
        // later Gone checks treat both alike.
        if (IsSessionGone(s) && session_->IsConnected())
            session_->channel().Abort({s, "the server no longer knows the session (" + StatusText(s) + ")"});
        // While the connection stands, the failure concerns this call alone: its status is
        // translated and nothing is logged.
        if (session_->IsConnected()) return HresultFromStatus(s);
        // The session's last failure gives the reason for the log. When it holds no bad status, or
        // the session itself was disowned by the server, the reason the channel closed is used
        // instead.
        Failure why = session_->LastFailure();
        if (!IsBad(why.status) || IsSessionGone(s)) why = session_->channel().CloseReason();
        Lost(why);
        // A timeout keeps its own code even though the connection is gone; other causes are
        // reported as a disconnect.
        return SubCode(s) == status::BadTimeout ? HR_TIMEOUT : RPC_E_DISCONNECTED;
    }
    // Before a call: a connection that is gone fails at once.
    bool Gone() const { return !session_->IsConnected(); }

private:
    // Once, whoever finds it first: the Publish loop or a call; a call that
    // finds it second returns only once the line is written.
    void Lost(const Failure& why) {
        // Held while the line is written, which is what makes a second finder wait. The log
        // function must not lead back into this connection's failure handling, as the mutex is not
        // recursive.
        std::lock_guard lock(lostMutex_);
        if (reported_) return;
        reported_ = true;
        shared_->Say("the connection to " + url_ + " is lost: " + why.text);
    }

    std::shared_ptr<UaTransport::Shared> shared_;
    std::unique_ptr<Session> session_;
    std::string url_;
    std::mutex lostMutex_;
    bool reported_ = false;
    std::unique_ptr<Publisher> publisher_;  // last: it goes first
};

// ---- group ---------------------------------------------------------------------------------------

// Items a call hands the server at most: an AddItems of more goes in batches.
constexpr std::size_t kItemsPerCall = 1000;
// What one Publish reply carries at most.
constexpr std::uint32_t kNotificationsPerPublish = 10'000;
// A value's queue on the server: the samples of one publishing interval,
// and room for one more before an overflow says the client fell behind.
constexpr std::uint32_t kQueueSize = 3;
// How long the server may stay silent on a subscription, and how long it
// keeps one that nobody asks to publish.
constexpr double kKeepAliveMs = 10'000;
constexpr double kLifetimeMs = 60'000;

// What the group remembers of an item. Calls work on a copy taken under the lock. A requested type
// of VT_EMPTY means values are passed on in the type they come in; builtin and array describe the
// node's own type, to which written values are converted.
struct UaItem {
    OPCHANDLE clientHandle = 0;
    NodeId node;
    VarType requested = VT_EMPTY;
    VarType canonical = VT_EMPTY;
    BuiltinType builtin = BuiltinType::Null;
    bool array = false;
    std::uint32_t monitoredItemId = 0;  // 0 until the server monitors it
};

// The per-item code of a failed read of an item's attributes.
HRESULT ItemError(StatusCode s) {
    const StatusCode sub = SubCode(s);
    if (sub == status::BadNodeIdUnknown || sub == status::BadAttributeIdInvalid) return OPC_E_UNKNOWNITEMID;
    if (sub == status::BadNodeIdInvalid) return OPC_E_INVALIDITEMID;
    return HresultFromStatus(s);
}

// The per-item code of a monitored item the server did not make.
HRESULT MonitorError(StatusCode s) {
    // Missing rights are singled out here because the read path has no such case; other codes go
    // through ItemError, so an unknown node reads the same whichever step found it.
    const StatusCode sub = SubCode(s);
    if (sub == status::BadNotReadable || sub == status::BadUserAccessDenied) return OPC_E_BADRIGHTS;
    return ItemError(s);
}

// A data value as an item's state: its value in the requested type, its
// quality and time stamp, and the item's error when it carries no value.
void StateOf(const DataValue& v, VarType requested, orv::com::Variant& value, Quality& quality, FileTime& stamp,
             HRESULT& error) {
    // Value and error start out clean, so each early return below leaves an empty value and needs
    // to set only the error and, where it differs, the quality.
    value.clear();
    error = S_OK;
    // A data value without the status bit in its mask counts as Good, as in the OPC UA encoding,
    // where a good status may be left out.
    const StatusCode status = (v.mask & DataValue::kStatus) ? v.status : status::Good;
    quality = QualityFromStatus(status);
    // The time at the source wins over the server's; with neither the stamp is 0.
    stamp = (v.mask & DataValue::kSourceTimestamp)   ? Ticks(v.sourceTimestamp)
            : (v.mask & DataValue::kServerTimestamp) ? Ticks(v.serverTimestamp)
                                                     : 0;
    // A bad status without a value is the item's failure, not a quality of the value.
    if (IsBad(status) && v.value.IsNull() && quality == OPC_QUALITY_BAD && SubCode(status) != status::Bad) {
        // Reached only for a specific bad status without a value that maps to plain bad quality:
        // an unknown node id, for example, becomes OPC_E_UNKNOWNITEMID if its quality is plain
        // bad. The general Bad code, or one with a more telling quality, stays a quality with
        // error S_OK.
        error = ItemError(status);
        return;
    }
    orv::com::Variant got;
    if (!ToComVariant(v.value, got)) {
        quality = OPC_QUALITY_BAD;
        error = OPC_E_BADTYPE;
        return;
    }
    // An empty value has nothing to convert, and VT_EMPTY asks for no conversion. If the
    // conversion fails, the item gets bad quality even when the server called the value good,
    // since the client receives no value.
    if (requested != VT_EMPTY && !got.isEmpty() && got.type() != requested) {
        orv::com::Variant converted;
        if (failed(got.convertTo(requested, converted))) {
            quality = OPC_QUALITY_BAD;
            error = OPC_E_BADTYPE;
            return;
        }
        got = std::move(converted);
    }
    value = std::move(got);
}

// The access rights of the AccessLevel and UserAccessLevel attributes.
std::uint32_t RightsOf(const DataValue& level, const DataValue& userLevel) {
    // An attribute that could not be read, is an array or is not a byte counts as no bits set, so
    // a bad AccessLevel gives no rights at all.
    auto byteOf = [](const DataValue& v) -> std::uint8_t {
        if (IsBad(v.status) || v.value.isArray) return 0;
        if (const auto* b = std::get_if<std::uint8_t>(&v.value.scalar)) return *b;
        return 0;
    };
    std::uint8_t bits = byteOf(level);
    // Without a user access level the node's own holds.
    if (!IsBad(userLevel.status) && std::holds_alternative<std::uint8_t>(userLevel.value.scalar))
        bits &= byteOf(userLevel);
    // With an access level of 3 and a user access level of 1, 3 & 1 leaves 1 and the item is
    // readable only. If the user level could not be read, 3 stays and the item is both readable
    // and writeable.
    return ((bits & kCurrentRead) ? OPC_READABLE : 0u) | ((bits & kCurrentWrite) ? OPC_WRITEABLE : 0u);
}

// What the server made of a group's subscription.
struct SubscriptionTerms {
    std::uint32_t id = 0;
    // The interval the server settled on, which may differ from the rate the client asked for. The
    // sampling interval of the items is half of it.
    double publishingMs = 0;
    std::chrono::milliseconds keepAlive{};
};

// A group is a subscription of the session: its items are monitored items
// reported at the group's update rate, their changes come to the data sink
// from the Publish loop's thread.
class UaGroupObject final : public OpcGroup,
                            public SubscriptionTarget,
                            public std::enable_shared_from_this<UaGroupObject> {
public:
    UaGroupObject(std::shared_ptr<Connection> connection, OPCHANDLE handle, const GroupParams& params,
                  const SubscriptionTerms& terms)
        : connection_(std::move(connection)),
          handle_(handle),
          rateMs_(params.updateRateMs),
          clientHandle_(params.clientHandle),
          terms_(terms) {}
    // A group let go of without RemoveGroup: its subscription is deleted
    // without waiting for the answer.
    ~UaGroupObject() override {
        // Remove has already done this work if it ran. Otherwise the publisher drops the id first,
        // then the delete request goes out with a callback that ignores the answer: this runs on
        // whichever thread lets go of the group last, and that thread should not have to wait for
        // the server.
        if (removed_) return;
        connection_->publisher().Remove(terms_.id);
        if (connection_->Gone()) return;
        DeleteSubscriptionsRequest request;
        request.subscriptionIds = {terms_.id};
        Session& session = connection_->session();
        session.channel().Send(session.Prepare(request, session.CallTimeout()), session.CallTimeout(),
                               [](StatusCode, std::vector<std::uint8_t>) {});
    }

    OPCHANDLE ServerHandle() const override { return handle_; }
    bool HasWriteVqt() const override { return true; }

    // RemoveGroup: the sink let go of, the subscription deleted on the server.
    HRESULT Remove();
    // Why the server ended the subscription; Good while it lives.
    StatusCode Ended() const { return StatusCode{ended_.load()}; }
    std::uint32_t subscriptionId() const { return terms_.id; }

    // ---- SubscriptionTarget (the Publish loop's thread) ------------------------------------------
    void OnDataChanges(std::vector<MonitoredItemNotification>& items) override;
    void OnStatusChange(StatusCode status) override;

protected:
    HRESULT DoAddItems(const std::vector<ItemDef>& items, std::vector<ItemResult>& results) override;
    HRESULT DoRead(OPCDATASOURCE source, const std::vector<OPCHANDLE>& items, std::vector<ItemState>& states,
                   std::vector<HRESULT>& errors) override;
    HRESULT DoWrite(const std::vector<OPCHANDLE>& items, const std::vector<orv::com::Variant>& values,
                    std::vector<HRESULT>& errors) override;
    HRESULT DoWriteVQT(const std::vector<OPCHANDLE>& items, const std::vector<ItemVqt>& values,
                       std::vector<HRESULT>& errors) override;
    HRESULT DoAdvise(std::shared_ptr<DataSink> sink, std::uint32_t& cookie) override;
    HRESULT DoUnadvise(std::uint32_t cookie) override;

private:
    // Hands out a copy, so a caller can go on to a long server call without the lock, even if the
    // item is erased meanwhile.
    bool Find(OPCHANDLE handle, UaItem& item) {
        std::lock_guard lock(mutex_);
        auto found = items_.find(handle);
        if (found == items_.end()) return false;
        item = found->second;
        return true;
    }
    HRESULT Writes(const std::vector<OPCHANDLE>& items, const std::vector<ItemVqt>& values, std::vector<HRESULT>& errors);
    // One batch of AddItems: its items checked on the server and monitored.
    HRESULT AddBatch(const std::vector<ItemDef>& items, const std::vector<std::size_t>& asked,
                     const std::vector<NodeId>& nodes, std::vector<ItemResult>& results,
                     std::vector<OPCHANDLE>& added);
    // The monitored items of these items deleted on the server, the items forgotten.
    void Forget(const std::vector<OPCHANDLE>& handles);
    // The sink let go of; returns once no call of it is under way (on another thread).
    void DetachSink();

    std::shared_ptr<Connection> connection_;
    const OPCHANDLE handle_;
    // The rate the client asked for, not the server's revised one; a cache read uses it as the
    // greatest age of a value.
    const std::uint32_t rateMs_;
    const OPCHANDLE clientHandle_;
    const SubscriptionTerms terms_;
    // Guards items_ and nextItem_. It is released before each call to the server, because the
    // Publish loop needs it to deliver changes.
    std::mutex mutex_;
    std::map<OPCHANDLE, UaItem> items_;  // by server handle, the monitored items' client handle
    // Counts up and does not give a dropped item's number to the next one, so a late notification
    // for a dropped item is not taken for another item's.
    OPCHANDLE nextItem_ = 1;

    // Guards the sink and the cookies. OnDataChanges takes delivery_ first and this one inside it,
    // so code holding this mutex must not wait for delivery_, or the two threads could block each
    // other.
    std::mutex sinkMutex_;
    std::shared_ptr<DataSink> sink_;
    std::uint32_t cookie_ = 0;
    std::uint32_t nextCookie_ = 1;
    // Held while the sink is called; the thread that calls it.
    std::mutex delivery_;
    // Lets a sink unadvise or remove its group from inside its own callback: DetachSink sees its
    // own thread here and does not wait for itself.
    std::atomic<std::thread::id> delivering_{};
    std::atomic<bool> removed_{false};
    // Written on the Publish loop's thread and read by DoGetStatus on a caller's; 0 stands for a
    // subscription still alive.
    std::atomic<std::uint32_t> ended_{0};
};

// Errors work on two levels. An item that is refused gets its own code in results and the call
// returns S_FALSE, while a failed server call returns its code for the whole request. An item
// named twice gets two handles.
HRESULT UaGroupObject::DoAddItems(const std::vector<ItemDef>& items, std::vector<ItemResult>& results) {
    results.assign(items.size(), ItemResult{});
    std::vector<std::size_t> asked;
    std::vector<NodeId> nodes;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].accessPath.empty()) {
            // Access paths are not supported, so an item that names one is refused before the
            // server is asked.
            results[i].error = OPC_E_UNKNOWNPATH;
            continue;
        }
        const std::optional<NodeId> node = NodeIdOfItem(items[i].itemId);
        if (!node) {
            results[i].error = OPC_E_INVALIDITEMID;
            continue;
        }
        // The two lists hold only the items worth asking for, with asked leading back to the
        // caller's index: if the second of three items is refused here, asked is {0, 2}.
        asked.push_back(i);
        nodes.push_back(*node);
    }
    // In batches; a batch that fails as a whole undoes the ones before it.
    std::vector<OPCHANDLE> added;
    // With 2,500 items the batches are 0 to 1000, 1000 to 2000 and 2000 to 2500, the end excluded.
    for (std::size_t from = 0; from < asked.size(); from += kItemsPerCall) {
        const std::size_t to = std::min(asked.size(), from + kItemsPerCall);
        const std::vector<std::size_t> batch(asked.begin() + std::ptrdiff_t(from), asked.begin() + std::ptrdiff_t(to));
        const std::vector<NodeId> batchNodes(nodes.begin() + std::ptrdiff_t(from), nodes.begin() + std::ptrdiff_t(to));
        if (const HRESULT h = AddBatch(items, batch, batchNodes, results, added); failed(h)) {
            // The failed batch has already taken back its own items, and added names only those of
            // earlier batches, so this clears what the call has left in the group.
            Forget(added);
            return h;
        }
    }
    for (const ItemResult& r : results)
        if (failed(r.error)) return S_FALSE;
    return S_OK;
}

// Works in three steps: read the attributes of the nodes, put the acceptable items into the group,
// then ask the server to monitor them. Items the server refuses are taken out again with their own
// error; a failed call takes out the whole batch.
HRESULT UaGroupObject::AddBatch(const std::vector<ItemDef>& items, const std::vector<std::size_t>& asked,
                                const std::vector<NodeId>& nodes, std::vector<ItemResult>& results,
                                std::vector<OPCHANDLE>& added) {
    if (asked.empty()) return S_OK;
    constexpr AttributeId kAttributes[] = {AttributeId::Value, AttributeId::DataType, AttributeId::ValueRank,
                                           AttributeId::AccessLevel, AttributeId::UserAccessLevel};
    // The values come back in one flat list, five per node in the order above. For node 2 the
    // value is at 10, the data type at 11, the rank at 12 and the two access levels at 13 and 14.
    // Changing the order of the attributes means changing the offsets below.
    constexpr std::size_t kPer = std::size(kAttributes);
    if (connection_->Gone()) return connection_->Failed(status::BadConnectionClosed);
    std::vector<ReadValueId> reads;
    reads.reserve(nodes.size() * kPer);
    for (const NodeId& n : nodes)
        for (AttributeId a : kAttributes) reads.push_back(ReadValueId{n, a, {}, {}});
    std::vector<DataValue> values;
    if (const StatusCode s = connection_->session().Read(reads, values, 0, TimestampsToReturn::Neither); IsBad(s))
        return connection_->Failed(s);

    // The items the server has, in the group before it is asked to monitor
    // them, so that the first change finds them.
    std::vector<std::size_t> monitored;  // indices into asked
    // Parallel to monitored. Three indices are in play from here on: with asked = {0, 2} and the
    // first node refused, monitored is {1}, so m = 0 leads to k = 1 and from there to the caller's
    // item 2.
    std::vector<OPCHANDLE> handles;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t k = 0; k < asked.size(); ++k) {
            const std::size_t i = asked[k];
            ItemResult& r = results[i];
            const DataValue& value = values[k * kPer];
            const DataValue& type = values[k * kPer + 1];
            const DataValue& rank = values[k * kPer + 2];
            // The data type decides whether the item is accepted, since an object or an unknown
            // node has none. A value that cannot be read at the moment does not refuse the item;
            // its type is then taken from the data type.
            if (IsBad(type.status)) {
                r.error = ItemError(type.status);
                continue;
            }
            UaItem item;
            item.clientHandle = items[i].clientHandle;
            item.node = nodes[k];
            item.requested = items[i].requestedType;
            // The type of the value the node holds; without one, that of its data type.
            const auto* rankValue = std::get_if<std::int32_t>(&rank.value.scalar);
            if (!IsBad(value.status) && !value.value.IsNull()) {
                item.builtin = value.value.type();
                item.array = value.value.isArray;
            } else if (const auto* dataType = std::get_if<Box<NodeId>>(&type.value.scalar)) {
                item.builtin = BuiltinOfDataType(**dataType);
                // In OPC UA a value rank of 0 or more means an array and -1 a scalar. The other
                // negative ranks, which leave the shape open, are treated as scalar.
                item.array = rankValue && *rankValue >= 0;
            }
            item.canonical = VarTypeOf(item.builtin, item.array);
            // A different requested type is tried out on the value just read, and an item whose
            // own type is unknown is refused. Passing here does not promise that later values
            // convert; StateOf checks each of them again.
            if (item.requested != VT_EMPTY && item.requested != item.canonical) {
                orv::com::Variant current, converted;
                const bool known = item.canonical != VT_EMPTY && ToComVariant(value.value, current);
                if (!known || failed(current.convertTo(item.requested, converted))) {
                    r.error = OPC_E_BADTYPE;
                    continue;
                }
            }
            r.serverHandle = nextItem_++;
            r.canonicalType = item.canonical;
            r.accessRights = RightsOf(values[k * kPer + 3], values[k * kPer + 4]);
            items_.emplace(r.serverHandle, std::move(item));
            monitored.push_back(k);
            handles.push_back(r.serverHandle);
        }
    }
    // The reasons are already in results, and a request with no items would be refused by the
    // server.
    if (monitored.empty()) return S_OK;

    CreateMonitoredItemsRequest request;
    request.subscriptionId = terms_.id;
    request.timestampsToReturn = TimestampsToReturn::Both;
    for (std::size_t m = 0; m < monitored.size(); ++m) {
        const std::size_t i = asked[monitored[m]];
        MonitoredItemCreateRequest c;
        c.itemToMonitor = ReadValueId{nodes[monitored[m]], AttributeId::Value, {}, {}};
        // An inactive item is still sampled, but the server does not report its changes.
        c.monitoringMode = items[i].active ? MonitoringMode::Reporting : MonitoringMode::Sampling;
        // The server sends this number back with each change, and OnDataChanges finds the item by
        // it. The client's own handle is kept in the item and put in its place on delivery.
        c.requestedParameters.clientHandle = handles[m];
        // Sampled twice an interval: the newest value is at most half an interval old when it is published.
        c.requestedParameters.samplingInterval = terms_.publishingMs / 2;
        // At a publishing interval of 1000 ms the server samples every 500 ms, so an interval
        // yields two samples and the third place is the spare.
        c.requestedParameters.queueSize = kQueueSize;
        // On overflow the newest sample survives, which suits OnDataChanges, as it passes on only
        // the newest change of an item.
        c.requestedParameters.discardOldest = true;
        request.itemsToCreate.push_back(std::move(c));
    }
    CreateMonitoredItemsResponse response;
    StatusCode s = connection_->Gone() ? status::BadConnectionClosed : connection_->session().Call(request, response);
    // Results are matched to items by position, so a reply of another length cannot be used and
    // counts as a failed call.
    if (!IsBad(s) && response.results.size() != monitored.size()) s = status::BadUnknownResponse;
    if (IsBad(s)) {
        {
            std::lock_guard lock(mutex_);
            for (OPCHANDLE h : handles) items_.erase(h);
        }
        // Wipes the handles already written to results, as they name items that have just been
        // erased. Items refused earlier in the batch keep their error.
        for (std::size_t m = 0; m < monitored.size(); ++m) results[asked[monitored[m]]] = ItemResult{};
        return connection_->Failed(s);
    }
    std::lock_guard lock(mutex_);
    for (std::size_t m = 0; m < monitored.size(); ++m) {
        ItemResult& r = results[asked[monitored[m]]];
        const MonitoredItemCreateResult& made = response.results[m];
        if (IsBad(made.statusCode)) {
            items_.erase(handles[m]);
            r = ItemResult{};
            r.error = MonitorError(made.statusCode);
            continue;
        }
        // From here on Forget knows what to delete on the server. Only items that got this far
        // enter added.
        items_[handles[m]].monitoredItemId = made.monitoredItemId;
        added.push_back(handles[m]);
    }
    return S_OK;
}

// The items leave the map first and the server is told afterwards, so changes that arrive in
// between find no item and are dropped. The outcome of the call is ignored, since the items are
// gone from the group either way. An item without a monitored item id is only erased locally.
void UaGroupObject::Forget(const std::vector<OPCHANDLE>& handles) {
    if (handles.empty()) return;
    DeleteMonitoredItemsRequest request;
    request.subscriptionId = terms_.id;
    {
        std::lock_guard lock(mutex_);
        for (OPCHANDLE h : handles) {
            auto found = items_.find(h);
            if (found == items_.end()) continue;
            if (found->second.monitoredItemId) request.monitoredItemIds.push_back(found->second.monitoredItemId);
            items_.erase(found);
        }
    }
    if (request.monitoredItemIds.empty() || connection_->Gone()) return;
    DeleteMonitoredItemsResponse response;
    connection_->session().Call(request, response);
}

// Both sources ask the server, since the group keeps no values of its own. Items with an unknown
// handle get their error and are left out of the request.
HRESULT UaGroupObject::DoRead(OPCDATASOURCE source, const std::vector<OPCHANDLE>& handles,
                              std::vector<ItemState>& states, std::vector<HRESULT>& errors) {
    if (source != OPC_DS_CACHE && source != OPC_DS_DEVICE) return E_INVALIDARG;
    states.assign(handles.size(), ItemState{});
    errors.assign(handles.size(), S_OK);
    std::vector<UaItem> known;
    // Where each read belongs in the caller's lists: for three handles of which the second is
    // unknown it holds {0, 2}, and the second value read goes to the third state.
    std::vector<std::size_t> where;
    std::vector<ReadValueId> reads;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        UaItem item;
        if (!Find(handles[i], item)) {
            errors[i] = OPC_E_INVALIDHANDLE;
            continue;
        }
        states[i].clientHandle = item.clientHandle;
        reads.push_back(ReadValueId{item.node, AttributeId::Value, {}, {}});
        known.push_back(std::move(item));
        where.push_back(i);
    }
    if (!reads.empty()) {
        if (connection_->Gone()) return connection_->Failed(status::BadConnectionClosed);
        std::vector<DataValue> values;
        // An age of 0 asks the server for a fresh value from the source, while a cache read
        // accepts one as old as the group's rate, for instance 1000 ms.
        const double maxAge = source == OPC_DS_DEVICE ? 0.0 : static_cast<double>(rateMs_);
        const StatusCode s = connection_->session().Read(reads, values, maxAge, TimestampsToReturn::Both);
        if (IsBad(s)) return connection_->Failed(s);
        for (std::size_t k = 0; k < values.size(); ++k) {
            ItemState& st = states[where[k]];
            StateOf(values[k], known[k].requested, st.value, st.quality, st.timeStamp, errors[where[k]]);
        }
    }
    // A value of bad quality does not by itself make the result S_FALSE; only an item error does.
    for (HRESULT e : errors)
        if (failed(e)) return S_FALSE;
    return S_OK;
}

// The common path of both kinds of write. Each value is converted to the node's own type before
// anything is sent, and items that fail on their handle or conversion are left out, so the others
// are still written.
HRESULT UaGroupObject::Writes(const std::vector<OPCHANDLE>& handles, const std::vector<ItemVqt>& values,
                              std::vector<HRESULT>& errors) {
    errors.assign(handles.size(), S_OK);
    std::vector<WriteValue> writes;
    std::vector<std::size_t> where;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        UaItem item;
        if (!Find(handles[i], item)) {
            errors[i] = OPC_E_INVALIDHANDLE;
            continue;
        }
        WriteValue w;
        w.nodeId = item.node;
        w.attributeId = AttributeId::Value;
        if (const HRESULT h = FromComVariant(values[i].value, item.builtin, item.array, w.value.value); failed(h)) {
            errors[i] = h;
            continue;
        }
        // The mask says which parts go to the server. Quality and time stamp are sent only when
        // the client gave them, because an OPC UA server may refuse a write that carries them.
        w.value.mask = DataValue::kValue;
        if (values[i].qualitySpecified) {
            w.value.mask |= DataValue::kStatus;
            w.value.status = StatusFromQuality(values[i].quality);
        }
        if (values[i].timeStampSpecified) {
            w.value.mask |= DataValue::kSourceTimestamp;
            // Needs no arithmetic, as both forms count 100 ns ticks from the same start.
            w.value.sourceTimestamp = DateTime{values[i].timeStamp};
        }
        writes.push_back(std::move(w));
        where.push_back(i);
    }
    if (!writes.empty()) {
        if (connection_->Gone()) return connection_->Failed(status::BadConnectionClosed);
        std::vector<StatusCode> results;
        const StatusCode s = connection_->session().Write(writes, results);
        if (IsBad(s)) return connection_->Failed(s);
        for (std::size_t k = 0; k < results.size(); ++k) errors[where[k]] = HresultFromStatus(results[k]);
    }
    for (HRESULT e : errors)
        if (failed(e)) return S_FALSE;
    return S_OK;
}

HRESULT UaGroupObject::DoWrite(const std::vector<OPCHANDLE>& handles, const std::vector<orv::com::Variant>& values,
                               std::vector<HRESULT>& errors) {
    // Wraps each bare value and leaves quality and time stamp at their defaults, so that Writes
    // has one form to handle.
    std::vector<ItemVqt> vqts(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) vqts[i].value = values[i];
    return Writes(handles, vqts, errors);
}

HRESULT UaGroupObject::DoWriteVQT(const std::vector<OPCHANDLE>& handles, const std::vector<ItemVqt>& values,
                                  std::vector<HRESULT>& errors) {
    return Writes(handles, values, errors);
}

HRESULT UaGroupObject::DoAdvise(std::shared_ptr<DataSink> sink, std::uint32_t& cookie) {
    if (removed_) return E_FAIL;
    std::lock_guard lock(sinkMutex_);
    // A group has room for one sink; a second one is refused until the first is let go of.
    if (sink_) return CONNECT_E_ADVISELIMIT;
    sink_ = std::move(sink);
    cookie_ = nextCookie_++;
    // A cookie of 0 means no connection, so the count skips it when it wraps: after 0xFFFFFFFF
    // comes 1.
    if (nextCookie_ == 0) nextCookie_ = 1;
    cookie = cookie_;
    return S_OK;
}

void UaGroupObject::DetachSink() {
    {
        // The sink goes before the wait. The other way round, a new delivery could begin after the
        // wait and still pick up the sink.
        std::lock_guard lock(sinkMutex_);
        sink_.reset();
        cookie_ = 0;
    }
    // A call under way ends first, unless it is the caller's own.
    if (delivering_.load() != std::this_thread::get_id()) {
        // Taken and released at once: getting the lock proves that the delivery under way has
        // ended.
        std::lock_guard wait(delivery_);
    }
}

HRESULT UaGroupObject::DoUnadvise(std::uint32_t cookie) {
    {
        std::lock_guard lock(sinkMutex_);
        if (!sink_ || cookie == 0 || cookie != cookie_) return CONNECT_E_NOCONNECTION;
    }
    // Called after the block above has released sinkMutex_, because DetachSink locks it again.
    DetachSink();
    return S_OK;
}

HRESULT UaGroupObject::Remove() {
    // The exchange lets just one caller through; a second gets E_INVALIDARG. The group counts as
    // removed from here on, even if the delete call below fails, and the destructor then sends
    // nothing.
    if (removed_.exchange(true)) return E_INVALIDARG;
    DetachSink();
    // After the sink and before the server call, so the Publish loop no longer handles the
    // subscription while it is being deleted.
    connection_->publisher().Remove(terms_.id);
    if (connection_->Gone()) return S_OK;  // the server ends it with the session
    DeleteSubscriptionsRequest request;
    request.subscriptionIds = {terms_.id};
    DeleteSubscriptionsResponse response;
    const StatusCode s = connection_->session().Call(request, response);
    if (IsBad(s)) return connection_->Failed(s);
    return S_OK;
}

// Runs in two stages: the newest change per item is picked under mutex_, then the values are
// converted and delivered without it, so a slow sink does not hold up reads or writes on the
// group.
void UaGroupObject::OnDataChanges(std::vector<MonitoredItemNotification>& notifications) {
    if (removed_) return;
    struct Taken {
        OPCHANDLE clientHandle;
        VarType requested;
        // Points into the notifications, which the caller keeps for the length of this call.
        const DataValue* value;
    };
    // One change per item, its newest: the group reports each item once an update.
    std::vector<Taken> taken;
    {
        std::unordered_map<OPCHANDLE, std::size_t> at;
        std::lock_guard lock(mutex_);
        for (const MonitoredItemNotification& n : notifications) {
            auto found = items_.find(n.clientHandle);
            if (found == items_.end()) continue;  // an item the group let go of
            // Records where an item sits in taken. For the changes A=1, B=5, A=2 the list ends as
            // A=2, B=5: the later value of A replaces the earlier one in its place.
            const auto [slot, fresh] = at.emplace(n.clientHandle, taken.size());
            const Taken t{found->second.clientHandle, found->second.requested, &n.value};
            if (fresh) taken.push_back(t);
            else taken[slot->second] = t;
        }
    }
    if (taken.empty()) return;
    DataChange change;
    change.groupClientHandle = clientHandle_;
    change.items.resize(taken.size());
    for (std::size_t i = 0; i < taken.size(); ++i) {
        ItemChange& c = change.items[i];
        c.clientHandle = taken[i].clientHandle;
        StateOf(*taken[i].value, taken[i].requested, c.value, c.quality, c.timeStamp, c.error);
        if (c.quality != OPC_QUALITY_GOOD) change.masterQuality = S_FALSE;
        if (failed(c.error)) change.masterError = S_FALSE;
    }
    // Taken before the sink is read, so that DetachSink either clears the sink in time or waits
    // for this call to end.
    std::lock_guard delivery(delivery_);
    delivering_ = std::this_thread::get_id();
    std::shared_ptr<DataSink> sink;
    {
        std::lock_guard lock(sinkMutex_);
        // A copy, which keeps the sink alive through its callback even if that callback unadvises
        // it. sinkMutex_ is free again by the time of the call, so the sink can do so.
        sink = sink_;
    }
    if (sink) sink->OnDataChange(change);
    // The empty id matches no running thread. It is set while delivery_ is still held, so it
    // cannot overwrite the mark of a later delivery.
    delivering_ = std::thread::id{};
}

void UaGroupObject::OnStatusChange(StatusCode s) {
    // A transfer to another session has a good status but still ends delivery here. It is stored
    // below as a bad code because DoGetStatus looks for bad ones.
    if (!IsBad(s) && SubCode(s) != status::GoodSubscriptionTransferred) return;
    // The server no longer publishes for it: the server's status says so, so that the group is made again.
    ended_ = IsBad(s) ? Code(s) : Code(status::BadSubscriptionIdInvalid);
    connection_->shared().Say("the server at " + connection_->url() + " ended a subscription (" + StatusText(s) + ")");
}

// ---- browser -------------------------------------------------------------------------------------

struct Child {
    std::string name;
    NodeId node;
    bool branch = false;
};

// Keeps a position as the list of steps down from the Objects folder; an empty list is the top.
// Its mutex is held across server calls, so calls on one browser run one after the other.
class UaBrowserObject final : public OpcBrowser {
public:
    explicit UaBrowserObject(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

protected:
    HRESULT DoChangeBrowsePosition(OPCBROWSEDIRECTION direction, const std::string& name) override;
    HRESULT DoBrowseItemIds(OPCBROWSETYPE type, const std::string& filter, VarType dataType,
                            std::uint32_t accessRights, std::vector<std::string>& names) override;

private:
    struct Level {
        std::string name;
        NodeId node;
    };
    NodeId Here() const {
        return path_.empty() ? NodeId::Numeric(0, id::ObjectsFolder) : path_.back().node;
    }
    // The objects and variables below a node, the standard's own left out.
    HRESULT Children(const NodeId& node, std::vector<Child>& children);
    HRESULT FindBranch(const NodeId& node, const std::string& name, NodeId& found);
    HRESULT Flat(const NodeId& node, const std::string& prefix, int depth, std::unordered_set<std::string>& seen,
                 std::vector<Child>& leaves);
    // Of those leaves, the ones of that canonical type and with those rights.
    HRESULT Select(std::vector<Child>& leaves, VarType dataType, std::uint32_t accessRights);

    std::shared_ptr<Connection> connection_;
    std::mutex mutex_;
    std::vector<Level> path_;
};

// Asks the server for one level and keeps what can be shown as a branch or a leaf. A failure on a
// live connection is reported as the node's own; only a lost connection goes through Failed.
HRESULT UaBrowserObject::Children(const NodeId& node, std::vector<Child>& children) {
    children.clear();
    if (connection_->Gone()) return connection_->Failed(status::BadConnectionClosed);
    BrowseDescription d;
    d.nodeId = node;
    d.nodeClassMask = static_cast<std::uint32_t>(NodeClass::Object) | static_cast<std::uint32_t>(NodeClass::Variable);
    std::vector<ReferenceDescription> refs;
    const StatusCode s = connection_->session().BrowseAll(d, refs);
    if (IsBad(s)) {
        if (SubCode(s) == status::BadEncodingLimitsExceeded && connection_->session().IsConnected())
            return CORVANE_E_TOOLARGE;
        if (connection_->session().IsConnected()) return ItemError(s);
        return connection_->Failed(s);
    }
    for (ReferenceDescription& r : refs) {
        // Leaves out references that point back up, nodes on other servers, nodes given by
        // namespace URI instead of index, and the standard's own namespace 0.
        if (!r.isForward || r.nodeId.serverIndex != 0 || !r.nodeId.namespaceUri.empty() || r.nodeId.id.ns == 0)
            continue;
        if (r.nodeClass != NodeClass::Object && r.nodeClass != NodeClass::Variable) continue;
        // Objects become branches and variables leaves, so whatever hangs below a variable is not
        // walked.
        children.push_back(Child{std::move(r.browseName.name), std::move(r.nodeId.id), r.nodeClass == NodeClass::Object});
    }
    return S_OK;
}

// Matches the browse name exactly and takes the first object that has it; a variable of that name
// does not count.
HRESULT UaBrowserObject::FindBranch(const NodeId& node, const std::string& name, NodeId& found) {
    std::vector<Child> children;
    if (const HRESULT h = Children(node, children); failed(h)) return h;
    for (Child& c : children) {
        if (c.branch && c.name == name) {
            found = std::move(c.node);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT UaBrowserObject::DoChangeBrowsePosition(OPCBROWSEDIRECTION direction, const std::string& name) {
    std::lock_guard lock(mutex_);
    switch (direction) {
    case OPC_BROWSE_UP:
        if (path_.empty()) return E_FAIL;
        path_.pop_back();
        return S_OK;
    case OPC_BROWSE_DOWN: {
        NodeId found;
        if (const HRESULT h = FindBranch(Here(), name, found); failed(h)) return h;
        path_.push_back(Level{name, std::move(found)});
        return S_OK;
    }
    case OPC_BROWSE_TO: {
        // Walks from the top, one name between dots at a time.
        std::vector<Level> path;
        NodeId at = NodeId::Numeric(0, id::ObjectsFolder);
        // For "Line1.Pump" the first dot is at 5, giving "Line1"; from 6 no dot is found, so the
        // part runs to the end at 10, giving "Pump", and from = 11 ends the loop. An empty name
        // skips the loop and leads to the top. Names that contain a dot can be reached step by
        // step only.
        for (std::size_t from = 0; !name.empty() && from <= name.size();) {
            const std::size_t dot = std::min(name.find('.', from), name.size());
            const std::string part = name.substr(from, dot - from);
            NodeId found;
            if (const HRESULT h = FindBranch(at, part, found); failed(h)) return h;
            at = found;
            path.push_back(Level{part, std::move(found)});
            from = dot + 1;
        }
        // The position changes only after the whole path was found, so a failed move leaves the
        // browser where it was.
        path_ = std::move(path);
        return S_OK;
    }
    }
    return E_INVALIDARG;
}

// Walks depth first and collects the variables under their dotted path. The set of seen nodes is
// shared by the whole walk, so a node with several parents is listed under the first path that
// reaches it.
HRESULT UaBrowserObject::Flat(const NodeId& node, const std::string& prefix, int depth,
                              std::unordered_set<std::string>& seen, std::vector<Child>& leaves) {
    // The top is depth 0, so levels 0 to 32 are listed; anything deeper is left out without an
    // error.
    if (depth > kMaxBrowseDepth) return S_OK;
    std::vector<Child> children;
    if (const HRESULT h = Children(node, children); failed(h)) return h;
    for (Child& c : children) {
        // A node reached twice (a second reference, a loop) is walked once;
        // a space of more nodes than a list holds is too large to walk.
        if (!seen.insert(ToText(c.node)).second) continue;
        if (seen.size() > kMaxListEntries) return CORVANE_E_TOOLARGE;
        // Below the prefix "Line1" a node "Speed" becomes "Line1.Speed"; at the top there is no
        // prefix and no dot.
        std::string full = prefix.empty() ? c.name : prefix + "." + c.name;
        if (c.branch) {
            if (const HRESULT h = Flat(c.node, full, depth + 1, seen, leaves); failed(h)) return h;
        } else {
            // The set above also counts branches, while this limit is on the leaves alone.
            if (leaves.size() >= kMaxListEntries) return CORVANE_E_TOOLARGE;
            leaves.push_back(Child{std::move(full), std::move(c.node), false});
        }
    }
    return S_OK;
}

// Costs four attribute reads per leaf, so it returns at once when neither a type nor rights were
// asked for. Leaf 3 has its values at 12 to 15.
HRESULT UaBrowserObject::Select(std::vector<Child>& leaves, VarType dataType, std::uint32_t accessRights) {
    if (leaves.empty() || (dataType == VT_EMPTY && accessRights == 0)) return S_OK;
    if (connection_->Gone()) return connection_->Failed(status::BadConnectionClosed);
    constexpr AttributeId kAttributes[] = {AttributeId::DataType, AttributeId::ValueRank, AttributeId::AccessLevel,
                                           AttributeId::UserAccessLevel};
    constexpr std::size_t kPer = std::size(kAttributes);
    std::vector<ReadValueId> reads;
    for (const Child& c : leaves)
        for (AttributeId a : kAttributes) reads.push_back(ReadValueId{c.node, a, {}, {}});
    std::vector<DataValue> values;
    const StatusCode s = connection_->session().Read(reads, values, 0, TimestampsToReturn::Neither);
    if (IsBad(s)) return connection_->Failed(s);
    std::vector<Child> kept;
    for (std::size_t k = 0; k < leaves.size(); ++k) {
        const DataValue& type = values[k * kPer];
        const auto* typeId = std::get_if<Box<NodeId>>(&type.value.scalar);
        const auto* rank = std::get_if<std::int32_t>(&values[k * kPer + 1].value.scalar);
        // Judged by the data type alone, without reading the value. AddBatch prefers the type of
        // the value held, so an item's canonical type may differ where the data type is abstract.
        // A type that cannot be told is VT_EMPTY and matches no requested type.
        const VarType vt = typeId ? VarTypeOf(BuiltinOfDataType(**typeId), rank && *rank >= 0) : VT_EMPTY;
        const std::uint32_t rights = RightsOf(values[k * kPer + 2], values[k * kPer + 3]);
        // A leaf needs every right asked for: when reading and writing are both wanted, a leaf
        // that can only be read is dropped.
        if ((dataType == VT_EMPTY || vt == dataType) && (rights & accessRights) == accessRights)
            kept.push_back(std::move(leaves[k]));
    }
    leaves = std::move(kept);
    return S_OK;
}

// A flat listing starts at the Objects folder whatever the current position is; the other kinds
// list the level the browser stands on.
HRESULT UaBrowserObject::DoBrowseItemIds(OPCBROWSETYPE type, const std::string& filter, VarType dataType,
                                         std::uint32_t accessRights, std::vector<std::string>& names) {
    std::lock_guard lock(mutex_);
    std::vector<Child> found;
    if (type == OPC_FLAT) {
        std::unordered_set<std::string> seen;
        if (const HRESULT h = Flat(NodeId::Numeric(0, id::ObjectsFolder), {}, 0, seen, found); failed(h)) return h;
    } else {
        std::vector<Child> children;
        if (const HRESULT h = Children(Here(), children); failed(h)) return h;
        for (Child& c : children)
            if (c.branch == (type == OPC_BRANCH)) found.push_back(std::move(c));
    }
    // Filtering by name comes before Select, so that attributes are read only for names that
    // match. In a flat listing the filter sees the full dotted path.
    std::erase_if(found, [&](const Child& c) { return !MatchesBrowseFilter(filter, c.name); });
    // Branches are objects and have neither a data type nor access levels to select by.
    if (type != OPC_BRANCH)
        if (const HRESULT h = Select(found, dataType, accessRights); failed(h)) return h;
    for (Child& c : found) names.push_back(std::move(c.name));
    return names.empty() ? S_FALSE : S_OK;
}

// ---- server --------------------------------------------------------------------------------------

// The OPC DA state of a server state.
OPCSERVERSTATE DaState(std::int32_t state) {
    switch (static_cast<ServerState>(state)) {
    case ServerState::Running: return OPC_STATUS_RUNNING;
    case ServerState::NoConfiguration: return OPC_STATUS_NOCONFIG;
    case ServerState::Suspended: return OPC_STATUS_SUSPENDED;
    case ServerState::Test: return OPC_STATUS_TEST;
    case ServerState::CommunicationFault: return OPC_STATUS_COMM_FAULT;
    default: return OPC_STATUS_FAILED;  // failed, shutting down, unknown
    }
}

// The pointer leads into the data value and lasts only as long as that does; null means a bad
// status, an array or another type.
const std::string* TextOf(const DataValue& v) {
    if (IsBad(v.status) || v.value.isArray) return nullptr;
    return std::get_if<std::string>(&v.value.scalar);
}

FileTime StampOf(const DataValue& v) {
    if (IsBad(v.status) || v.value.isArray) return 0;
    const auto* t = std::get_if<DateTime>(&v.value.scalar);
    return t ? Ticks(*t) : 0;
}

// "2.180.0" as a major and a minor version.
void VersionOf(const std::string& text, std::uint16_t& major, std::uint16_t& minor) {
    unsigned a = 0, b = 0;
    // "2.180.0" gives 2 and 180, and "7" gives 7 and 0. Text without a leading number leaves both
    // as they were. Larger numbers are capped, so 70000 becomes 65535 instead of wrapping.
    if (std::sscanf(text.c_str(), "%u.%u", &a, &b) >= 1) {
        major = static_cast<std::uint16_t>(std::min(a, 0xFFFFu));
        minor = static_cast<std::uint16_t>(std::min(b, 0xFFFFu));
    }
}

class UaServerObject final : public OpcServer {
public:
    explicit UaServerObject(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

protected:
    HRESULT DoAddGroup(const GroupParams& params, std::shared_ptr<OpcGroup>& group, std::uint32_t& revisedRateMs) override;
    // The group is taken off the list under the lock but removed after it, because Remove waits
    // for the sink and for the server. If the client has already dropped the group, its destructor
    // has seen to the subscription and S_OK is returned. The force flag is ignored.
    HRESULT DoRemoveGroup(OPCHANDLE serverGroup, bool) override {
        std::shared_ptr<UaGroupObject> removed;
        {
            std::lock_guard lock(mutex_);
            auto found = groups_.find(serverGroup);
            if (found == groups_.end()) return E_INVALIDARG;
            removed = found->second.lock();
            groups_.erase(found);
        }
        return removed ? removed->Remove() : S_OK;
    }
    HRESULT DoGetStatus(ServerStatus& status) override;
    HRESULT DoCreateBrowser(std::shared_ptr<OpcBrowser>& browser) override {
        if (connection_->Gone()) return connection_->Failed(status::BadConnectionClosed);
        browser = std::make_shared<UaBrowserObject>(connection_);
        return S_OK;
    }

private:
    std::shared_ptr<Connection> connection_;
    std::mutex mutex_;
    // Weak, so the list does not keep a group alive: once its other owners let go, its destructor
    // ends the subscription.
    std::map<OPCHANDLE, std::weak_ptr<UaGroupObject>> groups_;
    OPCHANDLE nextGroup_ = 1;
};

// Asks for a subscription at the group's rate, takes over what the server makes of it, and only
// then builds the group and hands it to the Publish loop.
HRESULT UaServerObject::DoAddGroup(const GroupParams& params, std::shared_ptr<OpcGroup>& group,
                                   std::uint32_t& revisedRateMs) {
    if (connection_->Gone()) return connection_->Failed(status::BadConnectionClosed);
    const double rate = params.updateRateMs;
    CreateSubscriptionRequest request;
    request.requestedPublishingInterval = rate;
    // Keeps the divisions below from dividing by zero when the rate is 0.
    const double interval = std::max(rate, 1.0);
    // The server counts in publishing intervals, so the times are divided by the interval. A rate
    // of 1000 ms gives a keep-alive count of 10 and a lifetime of 60; 30,000 ms gives 1 and 3,
    // because OPC UA wants the lifetime to be at least three times the keep-alive count.
    request.requestedMaxKeepAliveCount = static_cast<std::uint32_t>(std::max(1.0, std::ceil(kKeepAliveMs / interval)));
    request.requestedLifetimeCount = std::max(3 * request.requestedMaxKeepAliveCount,
                                              static_cast<std::uint32_t>(std::ceil(kLifetimeMs / interval)));
    request.maxNotificationsPerPublish = kNotificationsPerPublish;
    request.publishingEnabled = params.active;
    CreateSubscriptionResponse response;
    const StatusCode s = connection_->session().Call(request, response);
    if (IsBad(s)) return connection_->Failed(s);
    SubscriptionTerms terms;
    terms.id = response.subscriptionId;
    terms.publishingMs = response.revisedPublishingInterval > 0 ? response.revisedPublishingInterval : rate;
    // An interval of 500 ms with a count of 20 makes 10,000 ms. The cap of one day on the next
    // line also keeps the conversion to an integer within range.
    const double keepAlive = terms.publishingMs * std::max<std::uint32_t>(1, response.revisedMaxKeepAliveCount);
    terms.keepAlive = std::chrono::milliseconds(static_cast<std::int64_t>(std::min(keepAlive, 86'400'000.0)));
    const double revised = std::clamp(std::round(terms.publishingMs), 0.0, double(0xFFFFFFFFu));
    revisedRateMs = static_cast<std::uint32_t>(revised);
    std::shared_ptr<UaGroupObject> made;
    {
        std::lock_guard lock(mutex_);
        const OPCHANDLE handle = nextGroup_++;
        made = std::make_shared<UaGroupObject>(connection_, handle, params, terms);
        groups_.emplace(handle, made);
    }
    // Done once the group exists and outside the lock. The group has no items yet, so no data
    // change can be missed by then.
    connection_->publisher().Add(terms.id, made, terms.keepAlive);
    group = std::move(made);
    // A rate the server changed is still a success: the group exists, and revisedRateMs tells the
    // client what it got.
    return revisedRateMs == params.updateRateMs ? S_OK : OPC_S_UNSUPPORTEDRATE;
}

HRESULT UaServerObject::DoGetStatus(ServerStatus& status) {
    if (connection_->Gone()) return connection_->Failed(status::BadConnectionClosed);
    // A group whose subscription the server ended no longer hears of changes: the server is made again.
    {
        std::lock_guard lock(mutex_);
        for (const auto& [handle, weak] : groups_)
            if (const auto g = weak.lock(); g && IsBad(g->Ended())) return HresultFromStatus(g->Ended());
    }
    // The order fixes the indices used below: state 0, start time 1, current time 2, manufacturer
    // 3, product 4, software version 5, build number 6.
    const std::uint32_t ids[] = {id::ServerStatusState,         id::ServerStatusStartTime,
                                 id::ServerStatusCurrentTime,   id::BuildInfoManufacturerName,
                                 id::BuildInfoProductName,      id::BuildInfoSoftwareVersion,
                                 id::BuildInfoBuildNumber};
    std::vector<ReadValueId> reads;
    for (std::uint32_t n : ids) reads.push_back(ReadValueId{NodeId::Numeric(0, n), AttributeId::Value, {}, {}});
    std::vector<DataValue> values;
    const StatusCode s = connection_->session().Read(reads, values, 0, TimestampsToReturn::Neither);
    if (IsBad(s)) return connection_->Failed(s);
    const DataValue& state = values[0];
    const auto* stateValue = std::get_if<std::int32_t>(&state.value.scalar);
    // The state is the one value that must be there. Missing times become 0, and missing texts are
    // skipped.
    if (IsBad(state.status) || state.value.isArray || !stateValue)
        return IsBad(state.status) ? HresultFromStatus(state.status) : E_FAIL;
    status.state = DaState(*stateValue);
    status.startTime = StampOf(values[1]);
    status.currentTime = StampOf(values[2]);
    std::string vendor;
    // Joins manufacturer, product and version with single blanks and passes over empty ones, so no
    // stray blank is left.
    for (std::size_t k : {3u, 4u, 5u}) {
        const std::string* text = TextOf(values[k]);
        if (!text || text->empty()) continue;
        if (!vendor.empty()) vendor += ' ';
        vendor += *text;
    }
    status.vendorInfo = std::move(vendor);
    if (const std::string* version = TextOf(values[5])) VersionOf(*version, status.majorVersion, status.minorVersion);
    if (const std::string* build = TextOf(values[6])) {
        unsigned n = 0;
        // Takes the leading number, so "17-rc2" gives 17; text that does not start with a number
        // leaves the field alone.
        if (std::sscanf(build->c_str(), "%u", &n) == 1) status.buildNumber = static_cast<std::uint16_t>(std::min(n, 0xFFFFu));
    }
    std::lock_guard lock(mutex_);
    status.groupCount = static_cast<std::uint32_t>(groups_.size());
    status.bandWidth = 0xFFFFFFFF;
    return S_OK;
}

// The result code of a connection that could not be made.
HRESULT ConnectFailure(StatusCode s) {
    // Tells apart a server that did not answer in time, an address that cannot be used and a link
    // that failed or was closed. Other refusals keep their translated status.
    const StatusCode sub = SubCode(s);
    if (sub == status::BadTimeout) return HR_TIMEOUT;
    if (sub == status::BadTcpEndpointUrlInvalid) return HR_HOST_NOT_FOUND;
    if (sub == status::BadCommunicationError || sub == status::BadConnectionClosed) return HR_RPC_SERVER_UNAVAILABLE;
    return HresultFromStatus(s);
}

}  // namespace

UaTransport::UaTransport(Log log) : shared_(std::make_shared<Shared>()) { shared_->log = std::move(log); }

// A negative time becomes 0. Open connections pick the new value up at their next call.
void UaTransport::SetCallTimeoutMs(int ms) { shared_->timeoutMs = std::max(ms, 0); }
int UaTransport::CallTimeoutMs() const { return shared_->timeoutMs.load(); }

// Copied when a connection is made, so sessions already open keep the options they started with.
void UaTransport::SetSessionOptions(const SessionOptions& options) {
    std::lock_guard lock(shared_->mutex);
    shared_->options = options;
}

void UaTransport::SetPublishOptions(const Publisher::Options& options) {
    std::lock_guard lock(shared_->mutex);
    shared_->publish = options;
}

UaTransport::PublishStatistics UaTransport::Statistics() const {
    // The counters are copied one after another without a common lock, so while a loop is running
    // the figures may not all belong to the same moment.
    const PublishCounters& c = *shared_->counters;
    PublishStatistics s;
    s.messages = c.messages;
    s.keepAlives = c.keepAlives;
    s.acknowledged = c.acknowledged;
    s.values = c.values;
    s.overflows = c.overflows;
    s.lostMessages = c.lostMessages;
    s.brokenMessages = c.brokenMessages;
    s.republished = c.republished;
    s.maxOutstanding = c.maxOutstanding;
    s.maxBacklog = c.maxBacklog;
    s.backlog = c.backlog;
    return s;
}

namespace {

// The options of a channel to the endpoint a host names; nothing when it names none.
std::optional<ChannelOptions> ChannelTo(UaTransport::Shared& shared, const std::string& host, int timeoutMs) {
    const std::optional<Endpoint> endpoint = ParseEndpoint(host);
    if (!endpoint) return std::nullopt;
    ChannelOptions options;
    {
        std::lock_guard lock(shared.mutex);
        options = shared.options.channel;
    }
    // The endpoint and the open timeout belong to this one call and replace whatever the stored
    // options hold.
    options.endpoint = *endpoint;
    options.openTimeout = std::chrono::milliseconds(timeoutMs);
    return options;
}

}  // namespace

HRESULT UaTransport::DoProbe(const std::string& host, int timeoutMs) {
    const std::optional<ChannelOptions> options = ChannelTo(*shared_, host, timeoutMs);
    // A host text that names no endpoint gets the same answer as a host where no server replies,
    // and nothing is logged for a probe.
    if (!options) return HR_RPC_SERVER_UNAVAILABLE;
    Failure failure;
    return AnswersHello(*options, std::chrono::milliseconds(timeoutMs), failure) ? S_OK : HR_RPC_SERVER_UNAVAILABLE;
}

// The shared first step of listing, looking up by name and connecting to a listed server. It
// writes the reason for a failure to the log, so those callers just pass the code on.
HRESULT UaTransport::Discovered(const std::string& host, std::vector<FoundServer>& servers) {
    const std::optional<ChannelOptions> options = ChannelTo(*shared_, host, CallTimeoutMs());
    if (!options) {
        shared_->Say("\"" + host + "\" is no OPC UA endpoint (opc.tcp://host:port or host:port)");
        return HR_HOST_NOT_FOUND;
    }
    Failure failure;
    const StatusCode s = Discover(*options, std::chrono::milliseconds(CallTimeoutMs()), servers, failure);
    if (IsBad(s)) {
        shared_->Say("cannot list the servers of " + options->endpoint.url + ": " + failure.text + " (" +
                     StatusText(s) + ")");
        return ConnectFailure(s);
    }
    return S_OK;
}

// The application URI serves as the program id and the class id is computed from it. The other two
// lookups compute it the same way, so an id taken from this list finds its server again.
HRESULT UaTransport::DoListServers(const std::string& host, std::vector<ServerInfo>& servers) {
    std::vector<FoundServer> found;
    if (const HRESULT h = Discovered(host, found); failed(h)) return h;
    for (const FoundServer& f : found)
        servers.push_back(ServerInfo{ClsidOfApplication(f.applicationUri), f.applicationUri, f.applicationName});
    return S_OK;
}

HRESULT UaTransport::DoClsidFromProgId(const std::string& host, const std::string& progId, Clsid& clsid) {
    std::vector<FoundServer> found;
    if (const HRESULT h = Discovered(host, found); failed(h)) return h;
    for (const FoundServer& f : found) {
        // An exact comparison with the URI, upper and lower case included.
        if (f.applicationUri != progId) continue;
        clsid = ClsidOfApplication(f.applicationUri);
        return S_OK;
    }
    return CO_E_CLASSSTRING;
}

HRESULT UaTransport::DoConnectServer(const std::string& host, const Clsid& clsid, std::shared_ptr<OpcServer>& server) {
    std::optional<Endpoint> endpoint = ParseEndpoint(host);
    if (!endpoint) {
        shared_->Say("\"" + host + "\" is no OPC UA endpoint (opc.tcp://host:port or host:port)");
        return HR_HOST_NOT_FOUND;
    }
    if (clsid != kEndpointServer) {
        // A listed server: the one at this endpoint, or another the endpoint knows at a URL of its own.
        std::vector<FoundServer> found;
        // Nothing is kept from an earlier listing: a class id cannot be turned back into a URI, so
        // the servers are asked for again and each one's id is computed and compared.
        if (const HRESULT h = Discovered(host, found); failed(h)) return h;
        const auto it = std::find_if(found.begin(), found.end(),
                                     [&](const FoundServer& f) { return ClsidOfApplication(f.applicationUri) == clsid; });
        if (it == found.end()) return REGDB_E_CLASSNOTREG;
        if (!it->atEndpoint) {
            std::optional<Endpoint> elsewhere;
            // Stops at the first opc.tcp URL that parses. One that does not parse leaves elsewhere
            // empty and the search goes on.
            for (const std::string& url : it->discoveryUrls)
                if (url.starts_with("opc.tcp://") && (elsewhere = ParseEndpoint(url))) break;
            if (!elsewhere) {
                shared_->Say("the server " + it->applicationUri + " has no opc.tcp address");
                return REGDB_E_CLASSNOTREG;
            }
            endpoint = std::move(elsewhere);
        }
    }
    SessionOptions options;
    {
        std::lock_guard lock(shared_->mutex);
        options = shared_->options;
    }
    // The options are this call's own copy, so the endpoint and the current timeout can be filled
    // in without touching the shared ones.
    options.channel.endpoint = *endpoint;
    options.channel.openTimeout = std::chrono::milliseconds(CallTimeoutMs());
    options.callTimeout = std::chrono::milliseconds(CallTimeoutMs());
    Failure failure;
    std::unique_ptr<Session> session = Session::Connect(options, failure);
    if (!session) {
        shared_->Say("cannot connect to " + endpoint->url + ": " + failure.text + " (" + StatusText(failure.status) + ")");
        return ConnectFailure(failure.status);
    }
    // The session passes to the connection, which makes its publisher on top of it. The server
    // object and the groups and browsers it makes share that connection, so it ends with the last
    // of them.
    server = std::make_shared<UaServerObject>(std::make_shared<Connection>(shared_, std::move(session), endpoint->url));
    return S_OK;
}

}  // namespace orv::opc::ua
