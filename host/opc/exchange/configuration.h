#pragma once
// What the OPC input components of a project name, read at run start on the
// user-interface thread: each component's hosts, servers and tags (its
// properties 12, 10 and 9, lists separated by ";") matched by position. The
// host table is then built from it on the run thread: one host record per
// host name (names of the DNS, so "Plant1" and "PLANT1" are one host), one
// server connection per ProgID, one item per tag; an item that an earlier
// component named already stays with that one.

#include <string>
#include <vector>

#include "platform/win/types.h"

class CCommon;

namespace orv::opc {

class OpcHostTable;

inline constexpr const char* kOpcInputProgId = "ORV.OPCInput.1";

struct OpcItemConfig {
    std::string host;
    std::string server;
    std::string tag;
    orv::win::HWND window = 0;  // of the OPC input component that names it
};

// A list split at ";": an empty text gives no name, a trailing ";" adds
// none, an empty name between two separators is a name.
std::vector<std::string> SplitOpcNames(const std::string& list);

// Every (host, server, tag) of every OPC input component whose window
// exists, in the model's table order and each component's list order. On
// the user-interface thread.
std::vector<OpcItemConfig> CollectOpcConfiguration(CCommon& model);

// Fills the (empty) table from the configuration.
void BuildOpcHostTable(OpcHostTable& table, const std::vector<OpcItemConfig>& items);

}  // namespace orv::opc
