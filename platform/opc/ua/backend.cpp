#include "platform/opc/ua/backend.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_set>

#include "platform/opc/ua/convert.h"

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

std::optional<NodeId> NodeIdOfItem(const std::string& itemId) {
    const bool looksLikeId = itemId.starts_with("ns=") ||
                             (itemId.size() >= 2 && itemId[1] == '=' &&
                              (itemId[0] == 'i' || itemId[0] == 's' || itemId[0] == 'g' || itemId[0] == 'b'));
    if (looksLikeId) return ParseNodeId(itemId);
    return NodeId::String(kItemNamespace, itemId);
}

struct UaTransport::Shared {
    Log log;
    std::atomic<int> timeoutMs{kDefaultCallTimeoutMs};
    std::mutex mutex;
    SessionOptions options;

    void Say(const std::string& line) const {
        if (log) {
            log(line);
            return;
        }
        std::fprintf(stderr, "opc ua: %s\n", line.c_str());
    }
};

const Clsid UaTransport::kEndpointServer{0x3E1B7C52, 0x94D0, 0x4A6F, {0xB8, 0x2C, 0x51, 0x7A, 0x0E, 0x93, 0xC4, 0x6D}};

namespace {

// One server object's session, shared by its groups and browsers.
class Connection {
public:
    Connection(std::shared_ptr<UaTransport::Shared> shared, std::unique_ptr<Session> session, std::string url)
        : shared_(std::move(shared)), session_(std::move(session)), url_(std::move(url)) {}

    Session& session() {
        session_->SetCallTimeout(std::chrono::milliseconds(shared_->timeoutMs.load()));
        return *session_;
    }

    // The result code of a failed call; the first failure of the connection goes to the log.
    HRESULT Failed(StatusCode s) {
        if (session_->IsConnected()) return HresultFromStatus(s);
        if (!reported_.exchange(true))
            shared_->Say("the connection to " + url_ + " is lost: " + session_->LastFailure().text);
        return SubCode(s) == status::BadTimeout ? HR_TIMEOUT : RPC_E_DISCONNECTED;
    }
    // Before a call: a connection that is gone fails at once.
    bool Gone() const { return !session_->IsConnected(); }

private:
    std::shared_ptr<UaTransport::Shared> shared_;
    std::unique_ptr<Session> session_;
    std::string url_;
    std::atomic<bool> reported_{false};
};

// ---- group ---------------------------------------------------------------------------------------

struct UaItem {
    OPCHANDLE clientHandle = 0;
    NodeId node;
    VarType requested = VT_EMPTY;
    VarType canonical = VT_EMPTY;
    BuiltinType builtin = BuiltinType::Null;
    bool array = false;
};

class UaGroupObject final : public OpcGroup {
public:
    UaGroupObject(std::shared_ptr<Connection> connection, OPCHANDLE handle, std::uint32_t rateMs)
        : connection_(std::move(connection)), handle_(handle), rateMs_(rateMs) {}

    OPCHANDLE ServerHandle() const override { return handle_; }
    bool HasWriteVqt() const override { return true; }

protected:
    HRESULT DoAddItems(const std::vector<ItemDef>& items, std::vector<ItemResult>& results) override;
    HRESULT DoRead(OPCDATASOURCE source, const std::vector<OPCHANDLE>& items, std::vector<ItemState>& states,
                   std::vector<HRESULT>& errors) override;
    HRESULT DoWrite(const std::vector<OPCHANDLE>& items, const std::vector<orv::com::Variant>& values,
                    std::vector<HRESULT>& errors) override;
    HRESULT DoWriteVQT(const std::vector<OPCHANDLE>& items, const std::vector<ItemVqt>& values,
                       std::vector<HRESULT>& errors) override;
    HRESULT DoAdvise(std::shared_ptr<DataSink>, std::uint32_t&) override { return E_NOTIMPL; }
    HRESULT DoUnadvise(std::uint32_t) override { return E_NOTIMPL; }

private:
    bool Find(OPCHANDLE handle, UaItem& item) {
        std::lock_guard lock(mutex_);
        auto found = items_.find(handle);
        if (found == items_.end()) return false;
        item = found->second;
        return true;
    }
    HRESULT Writes(const std::vector<OPCHANDLE>& items, const std::vector<ItemVqt>& values, std::vector<HRESULT>& errors);

    std::shared_ptr<Connection> connection_;
    const OPCHANDLE handle_;
    const std::uint32_t rateMs_;
    std::mutex mutex_;
    std::map<OPCHANDLE, UaItem> items_;
    OPCHANDLE nextItem_ = 1;
};

// The per-item code of a failed read of an item's attributes.
HRESULT ItemError(StatusCode s) {
    const StatusCode sub = SubCode(s);
    if (sub == status::BadNodeIdUnknown || sub == status::BadAttributeIdInvalid) return OPC_E_UNKNOWNITEMID;
    if (sub == status::BadNodeIdInvalid) return OPC_E_INVALIDITEMID;
    return HresultFromStatus(s);
}

// The access rights of the AccessLevel and UserAccessLevel attributes.
std::uint32_t RightsOf(const DataValue& level, const DataValue& userLevel) {
    auto byteOf = [](const DataValue& v) -> std::uint8_t {
        if (IsBad(v.status) || v.value.isArray) return 0;
        if (const auto* b = std::get_if<std::uint8_t>(&v.value.scalar)) return *b;
        return 0;
    };
    std::uint8_t bits = byteOf(level);
    // Without a user access level the node's own holds.
    if (!IsBad(userLevel.status) && std::holds_alternative<std::uint8_t>(userLevel.value.scalar))
        bits &= byteOf(userLevel);
    return ((bits & kCurrentRead) ? OPC_READABLE : 0u) | ((bits & kCurrentWrite) ? OPC_WRITEABLE : 0u);
}

HRESULT UaGroupObject::DoAddItems(const std::vector<ItemDef>& items, std::vector<ItemResult>& results) {
    results.assign(items.size(), ItemResult{});
    std::vector<std::size_t> asked;
    std::vector<NodeId> nodes;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].accessPath.empty()) {
            results[i].error = OPC_E_UNKNOWNPATH;
            continue;
        }
        const std::optional<NodeId> node = NodeIdOfItem(items[i].itemId);
        if (!node) {
            results[i].error = OPC_E_INVALIDITEMID;
            continue;
        }
        asked.push_back(i);
        nodes.push_back(*node);
    }
    constexpr AttributeId kAttributes[] = {AttributeId::Value, AttributeId::DataType, AttributeId::ValueRank,
                                           AttributeId::AccessLevel, AttributeId::UserAccessLevel};
    constexpr std::size_t kPer = std::size(kAttributes);
    std::vector<DataValue> values;
    if (!nodes.empty()) {
        if (connection_->Gone()) return connection_->Failed(status::BadConnectionClosed);
        std::vector<ReadValueId> reads;
        reads.reserve(nodes.size() * kPer);
        for (const NodeId& n : nodes)
            for (AttributeId a : kAttributes) reads.push_back(ReadValueId{n, a, {}, {}});
        const StatusCode s = connection_->session().Read(reads, values, 0, TimestampsToReturn::Neither);
        if (IsBad(s)) return connection_->Failed(s);
    }
    bool refused = false;
    std::lock_guard lock(mutex_);
    for (std::size_t k = 0; k < asked.size(); ++k) {
        const std::size_t i = asked[k];
        ItemResult& r = results[i];
        const DataValue& value = values[k * kPer];
        const DataValue& type = values[k * kPer + 1];
        const DataValue& rank = values[k * kPer + 2];
        if (IsBad(type.status)) {
            r.error = ItemError(type.status);
            refused = true;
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
            item.array = rankValue && *rankValue >= 0;
        }
        item.canonical = VarTypeOf(item.builtin, item.array);
        if (item.requested != VT_EMPTY && item.requested != item.canonical) {
            orv::com::Variant current, converted;
            const bool known = item.canonical != VT_EMPTY && ToComVariant(value.value, current);
            if (!known || failed(current.convertTo(item.requested, converted))) {
                r.error = OPC_E_BADTYPE;
                refused = true;
                continue;
            }
        }
        r.serverHandle = nextItem_++;
        r.canonicalType = item.canonical;
        r.accessRights = RightsOf(values[k * kPer + 3], values[k * kPer + 4]);
        items_.emplace(r.serverHandle, std::move(item));
    }
    for (const ItemResult& r : results) refused = refused || failed(r.error);
    return refused ? S_FALSE : S_OK;
}

HRESULT UaGroupObject::DoRead(OPCDATASOURCE source, const std::vector<OPCHANDLE>& handles,
                              std::vector<ItemState>& states, std::vector<HRESULT>& errors) {
    if (source != OPC_DS_CACHE && source != OPC_DS_DEVICE) return E_INVALIDARG;
    states.assign(handles.size(), ItemState{});
    errors.assign(handles.size(), S_OK);
    std::vector<UaItem> known;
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
        const double maxAge = source == OPC_DS_DEVICE ? 0.0 : static_cast<double>(rateMs_);
        const StatusCode s = connection_->session().Read(reads, values, maxAge, TimestampsToReturn::Both);
        if (IsBad(s)) return connection_->Failed(s);
        for (std::size_t k = 0; k < values.size(); ++k) {
            const DataValue& v = values[k];
            ItemState& st = states[where[k]];
            HRESULT& error = errors[where[k]];
            const StatusCode status = (v.mask & DataValue::kStatus) ? v.status : status::Good;
            st.quality = QualityFromStatus(status);
            st.timeStamp = (v.mask & DataValue::kSourceTimestamp)   ? Ticks(v.sourceTimestamp)
                           : (v.mask & DataValue::kServerTimestamp) ? Ticks(v.serverTimestamp)
                                                                    : 0;
            // A bad status without a value is the read's failure, not a quality of the value.
            if (IsBad(status) && v.value.IsNull() && QualityFromStatus(status) == OPC_QUALITY_BAD &&
                SubCode(status) != status::Bad) {
                error = ItemError(status);
                continue;
            }
            orv::com::Variant value;
            if (!ToComVariant(v.value, value)) {
                st.quality = OPC_QUALITY_BAD;
                error = OPC_E_BADTYPE;
                continue;
            }
            const VarType requested = known[k].requested;
            if (requested != VT_EMPTY && !value.isEmpty() && value.type() != requested) {
                orv::com::Variant converted;
                if (failed(value.convertTo(requested, converted))) {
                    st.quality = OPC_QUALITY_BAD;
                    error = OPC_E_BADTYPE;
                    continue;
                }
                value = std::move(converted);
            }
            st.value = std::move(value);
        }
    }
    for (HRESULT e : errors)
        if (failed(e)) return S_FALSE;
    return S_OK;
}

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
        w.value.mask = DataValue::kValue;
        if (values[i].qualitySpecified) {
            w.value.mask |= DataValue::kStatus;
            w.value.status = StatusFromQuality(values[i].quality);
        }
        if (values[i].timeStampSpecified) {
            w.value.mask |= DataValue::kSourceTimestamp;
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
    std::vector<ItemVqt> vqts(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) vqts[i].value = values[i];
    return Writes(handles, vqts, errors);
}

HRESULT UaGroupObject::DoWriteVQT(const std::vector<OPCHANDLE>& handles, const std::vector<ItemVqt>& values,
                                  std::vector<HRESULT>& errors) {
    return Writes(handles, values, errors);
}

// ---- browser -------------------------------------------------------------------------------------

struct Child {
    std::string name;
    NodeId node;
    bool branch = false;
};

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
        if (!r.isForward || r.nodeId.serverIndex != 0 || !r.nodeId.namespaceUri.empty() || r.nodeId.id.ns == 0)
            continue;
        if (r.nodeClass != NodeClass::Object && r.nodeClass != NodeClass::Variable) continue;
        children.push_back(Child{std::move(r.browseName.name), std::move(r.nodeId.id), r.nodeClass == NodeClass::Object});
    }
    return S_OK;
}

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
        for (std::size_t from = 0; !name.empty() && from <= name.size();) {
            const std::size_t dot = std::min(name.find('.', from), name.size());
            const std::string part = name.substr(from, dot - from);
            NodeId found;
            if (const HRESULT h = FindBranch(at, part, found); failed(h)) return h;
            at = found;
            path.push_back(Level{part, std::move(found)});
            from = dot + 1;
        }
        path_ = std::move(path);
        return S_OK;
    }
    }
    return E_INVALIDARG;
}

HRESULT UaBrowserObject::Flat(const NodeId& node, const std::string& prefix, int depth,
                              std::unordered_set<std::string>& seen, std::vector<Child>& leaves) {
    if (depth > kMaxBrowseDepth) return S_OK;
    std::vector<Child> children;
    if (const HRESULT h = Children(node, children); failed(h)) return h;
    for (Child& c : children) {
        // A node reached twice (a second reference, a loop) is walked once;
        // a space of more nodes than a list holds is too large to walk.
        if (!seen.insert(ToText(c.node)).second) continue;
        if (seen.size() > kMaxListEntries) return CORVANE_E_TOOLARGE;
        std::string full = prefix.empty() ? c.name : prefix + "." + c.name;
        if (c.branch) {
            if (const HRESULT h = Flat(c.node, full, depth + 1, seen, leaves); failed(h)) return h;
        } else {
            if (leaves.size() >= kMaxListEntries) return CORVANE_E_TOOLARGE;
            leaves.push_back(Child{std::move(full), std::move(c.node), false});
        }
    }
    return S_OK;
}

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
        const VarType vt = typeId ? VarTypeOf(BuiltinOfDataType(**typeId), rank && *rank >= 0) : VT_EMPTY;
        const std::uint32_t rights = RightsOf(values[k * kPer + 2], values[k * kPer + 3]);
        if ((dataType == VT_EMPTY || vt == dataType) && (rights & accessRights) == accessRights)
            kept.push_back(std::move(leaves[k]));
    }
    leaves = std::move(kept);
    return S_OK;
}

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
    std::erase_if(found, [&](const Child& c) { return !MatchesBrowseFilter(filter, c.name); });
    if (type != OPC_BRANCH)
        if (const HRESULT h = Select(found, dataType, accessRights); failed(h)) return h;
    for (Child& c : found) names.push_back(std::move(c.name));
    return names.empty() ? S_FALSE : S_OK;
}

// ---- server --------------------------------------------------------------------------------------

class UaServerObject final : public OpcServer {
public:
    explicit UaServerObject(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

protected:
    HRESULT DoAddGroup(const GroupParams& params, std::shared_ptr<OpcGroup>& group, std::uint32_t& revisedRateMs) override {
        if (connection_->Gone()) return connection_->Failed(status::BadConnectionClosed);
        std::lock_guard lock(mutex_);
        const OPCHANDLE handle = nextGroup_++;
        group = std::make_shared<UaGroupObject>(connection_, handle, params.updateRateMs);
        groups_.emplace(handle, group);
        revisedRateMs = params.updateRateMs;
        return S_OK;
    }
    HRESULT DoRemoveGroup(OPCHANDLE serverGroup, bool) override {
        std::lock_guard lock(mutex_);
        return groups_.erase(serverGroup) ? S_OK : E_INVALIDARG;
    }
    HRESULT DoGetStatus(ServerStatus&) override { return E_NOTIMPL; }
    HRESULT DoCreateBrowser(std::shared_ptr<OpcBrowser>& browser) override {
        if (connection_->Gone()) return connection_->Failed(status::BadConnectionClosed);
        browser = std::make_shared<UaBrowserObject>(connection_);
        return S_OK;
    }

private:
    std::shared_ptr<Connection> connection_;
    std::mutex mutex_;
    std::map<OPCHANDLE, std::weak_ptr<OpcGroup>> groups_;
    OPCHANDLE nextGroup_ = 1;
};

// The result code of a connection that could not be made.
HRESULT ConnectFailure(StatusCode s) {
    const StatusCode sub = SubCode(s);
    if (sub == status::BadTimeout) return HR_TIMEOUT;
    if (sub == status::BadTcpEndpointUrlInvalid) return HR_HOST_NOT_FOUND;
    if (sub == status::BadCommunicationError || sub == status::BadConnectionClosed) return HR_RPC_SERVER_UNAVAILABLE;
    return HresultFromStatus(s);
}

}  // namespace

UaTransport::UaTransport(Log log) : shared_(std::make_shared<Shared>()) { shared_->log = std::move(log); }

void UaTransport::SetCallTimeoutMs(int ms) { shared_->timeoutMs = std::max(ms, 0); }
int UaTransport::CallTimeoutMs() const { return shared_->timeoutMs.load(); }

void UaTransport::SetSessionOptions(const SessionOptions& options) {
    std::lock_guard lock(shared_->mutex);
    shared_->options = options;
}

HRESULT UaTransport::DoProbe(const std::string& host, int timeoutMs) {
    const std::optional<Endpoint> endpoint = ParseEndpoint(host);
    if (!endpoint) return HR_RPC_SERVER_UNAVAILABLE;
    ChannelOptions options;
    {
        std::lock_guard lock(shared_->mutex);
        options = shared_->options.channel;
    }
    options.endpoint = *endpoint;
    options.openTimeout = std::chrono::milliseconds(timeoutMs);
    Failure failure;
    // The host answers when a secure channel opens on it.
    return SecureChannel::Open(options, failure) ? S_OK : HR_RPC_SERVER_UNAVAILABLE;
}

HRESULT UaTransport::DoListServers(const std::string&, std::vector<ServerInfo>&) { return E_NOTIMPL; }

HRESULT UaTransport::DoClsidFromProgId(const std::string&, const std::string&, Clsid&) { return E_NOTIMPL; }

HRESULT UaTransport::DoConnectServer(const std::string& host, const Clsid& clsid, std::shared_ptr<OpcServer>& server) {
    if (clsid != kEndpointServer) return REGDB_E_CLASSNOTREG;
    const std::optional<Endpoint> endpoint = ParseEndpoint(host);
    if (!endpoint) {
        shared_->Say("\"" + host + "\" is no OPC UA endpoint (opc.tcp://host:port or host:port)");
        return HR_HOST_NOT_FOUND;
    }
    SessionOptions options;
    {
        std::lock_guard lock(shared_->mutex);
        options = shared_->options;
    }
    options.channel.endpoint = *endpoint;
    options.channel.openTimeout = std::chrono::milliseconds(CallTimeoutMs());
    options.callTimeout = std::chrono::milliseconds(CallTimeoutMs());
    Failure failure;
    std::unique_ptr<Session> session = Session::Connect(options, failure);
    if (!session) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", Code(failure.status));
        shared_->Say("cannot connect to " + endpoint->url + ": " + failure.text + " (" + code + ")");
        return ConnectFailure(failure.status);
    }
    server = std::make_shared<UaServerObject>(std::make_shared<Connection>(shared_, std::move(session), endpoint->url));
    return S_OK;
}

}  // namespace orv::opc::ua
