/*
 * Turns the properties of the live OPC input controls into flat rows of host, server and tag, and
 * those rows into the records of the host table. The two halves meet only in the vector of rows:
 * building the table touches no control, so it can run on another thread. The order of the rows
 * matters, since the first row to name an item also gives it its window.
 */
#include "host/opc/exchange/configuration.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "host/model/common.h"
#include "host/opc/opctable.h"
#include "platform/win/window.h"

namespace orv::opc {

namespace {

constexpr orv::com::DispId kTagList = 9;
constexpr orv::com::DispId kServerList = 10;
constexpr orv::com::DispId kHostList = 12;

// A property that cannot be read, or does not convert to a string, gives an empty text and so no
// names: the component then adds no rows.
std::string Text(COleControl& control, orv::com::DispId id) {
    orv::com::Variant v;
    if (control.getProperty(id, v) < 0) return {};
    return v.to<std::string>().value_or(std::string());
}

}  // namespace

std::vector<std::string> SplitOpcNames(const std::string& list) {
    std::vector<std::string> names;
    if (list.empty()) return names;
    std::size_t start = 0;
    // "a;;b;" gives "a", "" and "b": after the last separator start is 5, the size of the text, so
    // nothing more is added.
    for (;;) {
        const std::size_t end = list.find(';', start);
        if (end == std::string::npos) {
            if (start < list.size()) names.push_back(list.substr(start));
            break;
        }
        names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::vector<OpcItemConfig> CollectOpcConfiguration(CCommon& model) {
    std::vector<OpcItemConfig> items;
    for (ComponentRecord& record : model.components) {
        if (record.removed || record.progId != kOpcInputProgId || !record.control) continue;
        COleControl& control = *record.control;
        if (!orv::win::IsWindow(control.handle())) continue;
        const auto hosts = SplitOpcNames(Text(control, kHostList));
        const auto servers = SplitOpcNames(Text(control, kServerList));
        const auto tags = SplitOpcNames(Text(control, kTagList));
        // The shortest list decides: 2 hosts, 3 servers and 2 tags make 2 rows, and the third
        // server is dropped.
        const std::size_t n = std::min({hosts.size(), servers.size(), tags.size()});
        for (std::size_t k = 0; k < n; ++k) items.push_back({hosts[k], servers[k], tags[k], control.handle()});
    }
    return items;
}

void BuildOpcHostTable(OpcHostTable& table, const std::vector<OpcItemConfig>& items) {
    std::vector<OpcHostRecord*> hosts;
    std::unordered_map<const OpcServerConnection*, std::unordered_set<std::string>> tags;
    for (const OpcItemConfig& c : items) {
        auto h = std::find_if(hosts.begin(), hosts.end(), [&](OpcHostRecord* r) { return SameHostName(r->name, c.host); });
        OpcHostRecord& host = h != hosts.end() ? **h : *hosts.emplace_back(&table.AddHost(c.host));
        OpcServerConnection* server = nullptr;
        for (auto& s : host.servers)
            if (s->name == c.server) server = s.get();
        if (!server) server = &table.AddServer(host, c.server);
        // insert tells whether the tag is new to this connection; the same tag under another
        // server is an item of its own.
        if (tags[server].insert(c.tag).second) table.AddItem(*server, c.tag, c.window);
    }
}

}  // namespace orv::opc
