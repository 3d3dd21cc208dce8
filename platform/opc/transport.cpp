/*
 * Checks what passes between the host and a back-end, in both directions. A public call typically
 * empties its out-parameters, refuses bad arguments, lets the matching Do... member fill local
 * variables, and moves these to the caller only once they pass the bounds, so a refused answer
 * leaves nothing half filled. Data changes take another path: Advise gives the back-end a
 * BoundedSink around the host's sink, which checks each report as it comes. MatchesBrowseFilter
 * stands apart from this as a plain function for matching names.
 */
#include "platform/opc/transport.h"

#include <utility>

#include "platform/xml/xmltext.h"

namespace orv::opc {

using orv::com::failed;

namespace {

bool IsUtf8(const std::string& text) { return !persistence::FindInvalidUtf8(text).has_value(); }

// A handed-up name: not over the bound (an empty one is the server's own business).
bool IsBoundedName(const std::string& name) { return name.size() <= kMaxItemIdBytes; }

// The sink the back-end holds: what it hands up is checked before the host's sink sees it.
class BoundedSink final : public DataSink {
public:
    // OnDataChange relies on inner being set; OpcGroup::Advise refuses a null sink before making
    // this wrapper.
    explicit BoundedSink(std::shared_ptr<DataSink> inner) : inner_(std::move(inner)) {}

    void OnDataChange(const DataChange& change) override {
        // A report longer than any group the host makes is dropped whole.
        if (change.items.size() > kMaxListEntries) return;
        // Looks before copying: a report within bounds, even one of 100,000 items, is passed on as
        // it is.
        bool bounded = true;
        for (const ItemChange& c : change.items) {
            if (!IsBoundedValue(c.value)) {
                bounded = false;
                break;
            }
        }
        if (bounded) {
            inner_->OnDataChange(change);
            return;
        }
        // The report is const, so the cuts are made in a copy. Client handle and time stamp stay,
        // so the host can still tell which item lost its value.
        DataChange checked = change;
        for (ItemChange& c : checked.items) {
            if (IsBoundedValue(c.value)) continue;
            c.value.clear();
            c.quality = OPC_QUALITY_BAD;
            c.error = CORVANE_E_TOOLARGE;
            // The master codes must agree with the items: one has an error now and its quality is
            // not good.
            checked.masterError = S_FALSE;
            checked.masterQuality = S_FALSE;
        }
        inner_->OnDataChange(checked);
    }

private:
    std::shared_ptr<DataSink> inner_;
};

// Turns UTF-8 into code points so that the filter counts characters: the six bytes of "Цех" become
// three elements.
std::u32string Decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text is taken byte by byte, which keeps the loop
        // below from reading past the end.
        if (len == 1 || i + len > s.size()) {
            out.push_back(b);
            ++i;
            continue;
        }
        // Drops the length bits: for D0 A6 the mask is 0x7F >> 2 = 0x1F, leaving 0x10; with the
        // six bits 0x26 of the second byte that gives 0x426.
        char32_t c = b & (0x7F >> len);
        for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
}

}  // namespace

bool MatchesBrowseFilter(std::string_view filter, std::string_view name) {
    if (filter.empty()) return true;
    const std::u32string p = Decode(filter), t = Decode(name);
    std::size_t i = 0, j = 0, star = std::u32string::npos, resume = 0;
    while (j < t.size()) {
        if (i < p.size() && p[i] == U'*') {
            star = i++;
            resume = j;
        } else if (i < p.size() && (p[i] == U'?' || (p[i] == U'#' ? (t[j] >= U'0' && t[j] <= U'9') : p[i] == t[j]))) {
            ++i;
            ++j;
        } else if (star != std::u32string::npos) {
            // A mismatch makes the latest star swallow one more character and tries again. For
            // "T*1" and "T121", the 1 first matches at index 1, the pattern ends too soon, and the
            // retries from 2 and 3 reach the final 1. Earlier stars need no retry, since a later
            // star can take up whatever they would have.
            i = star + 1;
            j = ++resume;
        } else {
            return false;
        }
    }
    while (i < p.size() && p[i] == U'*') ++i;
    // Pattern left over here means the name ended too early: "A?" does not match "A", while "A*"
    // does.
    return i == p.size();
}

namespace {

// S_OK, or S_FALSE when any of the errors is a failure.
HRESULT Summary(const std::vector<HRESULT>& errors) {
    for (HRESULT e : errors)
        if (failed(e)) return S_FALSE;
    return S_OK;
}

}  // namespace

bool IsValidItemId(const std::string& id) { return !id.empty() && id.size() <= kMaxItemIdBytes && IsUtf8(id); }

bool IsBoundedValue(const Variant& value) {
    // Text is measured in bytes, arrays in elements. Types without a case of their own pass.
    switch (value.type()) {
    case orv::com::VT_BSTR: return value.str().size() <= kMaxTextBytes;
    case orv::com::VT_ARRAY | orv::com::VT_R4: return value.floatArray().size() <= kMaxListEntries;
    case orv::com::VT_ARRAY | orv::com::VT_I4: return value.intArray().size() <= kMaxListEntries;
    default: return true;
    }
}

// ---- group ---------------------------------------------------------------------------------------

HRESULT OpcGroup::AddItems(const std::vector<ItemDef>& items, std::vector<ItemResult>& results) {
    results.clear();
    if (items.empty()) return E_INVALIDARG;
    if (items.size() > kMaxListEntries) return CORVANE_E_TOOLARGE;
    // Items whose ID or access path the seam refuses never reach the server.
    std::vector<ItemResult> out(items.size());
    std::vector<ItemDef> passed;
    std::vector<std::size_t> where;
    passed.reserve(items.size());
    where.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ItemDef& d = items[i];
        if (!IsValidItemId(d.itemId) || (!d.accessPath.empty() && !IsValidItemId(d.accessPath))) {
            out[i].error = OPC_E_INVALIDITEMID;
            continue;
        }
        passed.push_back(d);
        where.push_back(i);
    }
    if (!passed.empty()) {
        std::vector<ItemResult> got;
        const HRESULT h = DoAddItems(passed, got);
        if (failed(h)) return h;
        // A short answer would leave items looking added, since ItemResult starts as S_OK; a long
        // one would index past the end of where.
        if (got.size() != passed.size()) return E_UNEXPECTED;
        // Puts each result back at its item's place in the request. With indexes 1, 3 and 4 of
        // five refused, where is {0, 2}, so got[1] lands in out[2].
        for (std::size_t k = 0; k < got.size(); ++k) out[where[k]] = got[k];
    }
    bool refused = false;
    for (const ItemResult& r : out) refused = refused || failed(r.error);
    results = std::move(out);
    return refused ? S_FALSE : S_OK;
}

HRESULT OpcGroup::Read(OPCDATASOURCE source, const std::vector<OPCHANDLE>& items, std::vector<ItemState>& states,
                       std::vector<HRESULT>& errors) {
    states.clear();
    errors.clear();
    if (items.empty()) return E_INVALIDARG;
    if (items.size() > kMaxListEntries) return CORVANE_E_TOOLARGE;
    std::vector<ItemState> s;
    std::vector<HRESULT> e;
    const HRESULT h = DoRead(source, items, s, e);
    if (failed(h)) return h;
    // The loop below uses one index for both lists, and the host pairs them with its handles by
    // position.
    if (s.size() != items.size() || e.size() != items.size()) return E_UNEXPECTED;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (IsBoundedValue(s[i].value)) continue;
        s[i].value.clear();
        s[i].quality = OPC_QUALITY_BAD;
        e[i] = CORVANE_E_TOOLARGE;
    }
    states = std::move(s);
    errors = std::move(e);
    return Summary(errors);
}

HRESULT OpcGroup::Write(const std::vector<OPCHANDLE>& items, const std::vector<Variant>& values,
                        std::vector<HRESULT>& errors) {
    errors.clear();
    if (items.empty() || items.size() != values.size()) return E_INVALIDARG;
    if (items.size() > kMaxListEntries) return CORVANE_E_TOOLARGE;
    std::vector<HRESULT> e;
    const HRESULT h = DoWrite(items, values, e);
    if (failed(h)) return h;
    if (e.size() != items.size()) return E_UNEXPECTED;
    errors = std::move(e);
    return Summary(errors);
}

HRESULT OpcGroup::WriteVQT(const std::vector<OPCHANDLE>& items, const std::vector<ItemVqt>& values,
                           std::vector<HRESULT>& errors) {
    errors.clear();
    // Asked before the arguments are looked at: a server without this call gives E_NOINTERFACE
    // even for an empty list.
    if (!HasWriteVqt()) return E_NOINTERFACE;
    if (items.empty() || items.size() != values.size()) return E_INVALIDARG;
    if (items.size() > kMaxListEntries) return CORVANE_E_TOOLARGE;
    std::vector<HRESULT> e;
    const HRESULT h = DoWriteVQT(items, values, e);
    if (failed(h)) return h;
    if (e.size() != items.size()) return E_UNEXPECTED;
    errors = std::move(e);
    return Summary(errors);
}

HRESULT OpcGroup::Advise(std::shared_ptr<DataSink> sink, std::uint32_t& cookie) {
    cookie = 0;
    if (!sink) return E_POINTER;
    // The back-end holds the wrapper and the wrapper the host's sink, so the host's sink lives at
    // least as long as the back-end keeps what it was given.
    return DoAdvise(std::make_shared<BoundedSink>(std::move(sink)), cookie);
}

HRESULT OpcGroup::Unadvise(std::uint32_t cookie) { return DoUnadvise(cookie); }

// ---- browser -------------------------------------------------------------------------------------

HRESULT OpcBrowser::ChangeBrowsePosition(OPCBROWSEDIRECTION direction, const std::string& name) {
    if (direction != OPC_BROWSE_UP && direction != OPC_BROWSE_DOWN && direction != OPC_BROWSE_TO)
        return E_INVALIDARG;
    // The top is the empty name; any other must be a name the seam passes on.
    if (direction != OPC_BROWSE_UP && !name.empty() && !IsValidItemId(name)) return E_INVALIDARG;
    return DoChangeBrowsePosition(direction, name);
}

HRESULT OpcBrowser::BrowseItemIds(OPCBROWSETYPE type, const std::string& filter, VarType dataType,
                                  std::uint32_t accessRights, std::vector<std::string>& names) {
    names.clear();
    if (type != OPC_BRANCH && type != OPC_LEAF && type != OPC_FLAT) return E_INVALIDARG;
    // Unlike an item ID a filter may be empty, so IsValidItemId does not fit here.
    if (filter.size() > kMaxItemIdBytes || !IsUtf8(filter)) return OPC_E_INVALIDFILTER;
    std::vector<std::string> got;
    const HRESULT h = DoBrowseItemIds(type, filter, dataType, accessRights, got);
    if (failed(h)) return h;
    if (got.size() > kMaxListEntries) return CORVANE_E_TOOLARGE;
    for (const std::string& n : got)
        if (!IsBoundedName(n)) return CORVANE_E_TOOLARGE;
    names = std::move(got);
    // Nothing found becomes S_FALSE even if the back-end said S_OK.
    return names.empty() ? S_FALSE : h;
}

// ---- server --------------------------------------------------------------------------------------

HRESULT OpcServer::AddGroup(const GroupParams& params, std::shared_ptr<OpcGroup>& group,
                            std::uint32_t& revisedRateMs) {
    group.reset();
    revisedRateMs = 0;
    if (params.name.size() > kMaxItemIdBytes || !IsUtf8(params.name)) return E_INVALIDARG;
    std::shared_ptr<OpcGroup> g;
    std::uint32_t rate = 0;
    const HRESULT h = DoAddGroup(params, g, rate);
    if (failed(h)) return h;
    // A success without an object would have the host call through a null pointer.
    if (!g) return E_UNEXPECTED;
    group = std::move(g);
    revisedRateMs = rate;
    return h;
}

HRESULT OpcServer::RemoveGroup(OPCHANDLE serverGroup, bool force) { return DoRemoveGroup(serverGroup, force); }

HRESULT OpcServer::GetStatus(ServerStatus& status) {
    status = ServerStatus{};
    ServerStatus s;
    const HRESULT h = DoGetStatus(s);
    if (failed(h)) return h;
    // The only field of variable length; the others are fixed-size numbers.
    if (s.vendorInfo.size() > kMaxTextBytes) return CORVANE_E_TOOLARGE;
    status = std::move(s);
    return h;
}

HRESULT OpcServer::CreateBrowser(std::shared_ptr<OpcBrowser>& browser) {
    browser.reset();
    std::shared_ptr<OpcBrowser> b;
    const HRESULT h = DoCreateBrowser(b);
    if (failed(h)) return h;
    if (!b) return E_UNEXPECTED;
    browser = std::move(b);
    return h;
}

// ---- transport -----------------------------------------------------------------------------------

HRESULT OpcTransport::Probe(const std::string& host, int timeoutMs) {
    // A negative time-out becomes 0, so DoProbe is not handed one from here.
    return DoProbe(host, timeoutMs < 0 ? 0 : timeoutMs);
}

HRESULT OpcTransport::ListServers(const std::string& host, std::vector<ServerInfo>& servers) {
    servers.clear();
    std::vector<ServerInfo> got;
    const HRESULT h = DoListServers(host, got);
    if (failed(h)) return h;
    if (got.size() > kMaxListEntries) return CORVANE_E_TOOLARGE;
    // One bad entry fails the whole list, so the host does not take a shortened list for the full
    // one.
    for (const ServerInfo& s : got)
        if (!IsBoundedName(s.progId) || s.description.size() > kMaxTextBytes) return CORVANE_E_TOOLARGE;
    servers = std::move(got);
    return h;
}

HRESULT OpcTransport::ClsidFromProgId(const std::string& host, const std::string& progId, Clsid& clsid) {
    clsid = Clsid{};
    // A ProgID has to meet the item ID rule; an empty one is answered here without asking the
    // host.
    if (!IsValidItemId(progId)) return CO_E_CLASSSTRING;
    Clsid c;
    const HRESULT h = DoClsidFromProgId(host, progId, c);
    if (failed(h)) return h;
    clsid = c;
    return h;
}

HRESULT OpcTransport::ConnectServer(const std::string& host, const Clsid& clsid, std::shared_ptr<OpcServer>& server) {
    server.reset();
    std::shared_ptr<OpcServer> s;
    const HRESULT h = DoConnectServer(host, clsid, s);
    if (failed(h)) return h;
    if (!s) return E_UNEXPECTED;
    server = std::move(s);
    return h;
}

}  // namespace orv::opc
