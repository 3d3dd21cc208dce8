#pragma once
// The values that travel between the host and an OPC DA server: handles,
// quality words, FILETIME stamps, and the records of the DA calls (group
// definitions, item definitions and results, item states, value-quality-time
// writes, data changes, server status). The numbers are OPC DA's own.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/variant.h"
#include "platform/opc/hresult.h"

namespace orv::opc {

using orv::com::Clsid;
using orv::com::Variant;
using orv::com::VarType;

using OPCHANDLE = std::uint32_t;

// The quality word: status bits 6-7, substatus 2-5, limit 0-1.
using Quality = std::uint16_t;
inline constexpr Quality OPC_QUALITY_BAD = 0x00;
inline constexpr Quality OPC_QUALITY_CONFIG_ERROR = 0x04;
inline constexpr Quality OPC_QUALITY_NOT_CONNECTED = 0x08;
inline constexpr Quality OPC_QUALITY_COMM_FAILURE = 0x18;
inline constexpr Quality OPC_QUALITY_OUT_OF_SERVICE = 0x1C;
inline constexpr Quality OPC_QUALITY_UNCERTAIN = 0x40;
inline constexpr Quality OPC_QUALITY_GOOD = 0xC0;
inline constexpr Quality OPC_QUALITY_LOCAL_OVERRIDE = 0xD8;

// A FILETIME: 100 ns units since 1601-01-01 00:00 UTC.
using FileTime = std::int64_t;
inline constexpr std::int64_t kFileTimeUnixEpochMs = 11'644'473'600'000;
constexpr FileTime FileTimeFromUnixMs(std::int64_t unixMs) { return (unixMs + kFileTimeUnixEpochMs) * 10'000; }
constexpr std::int64_t UnixMsFromFileTime(FileTime t) { return t / 10'000 - kFileTimeUnixEpochMs; }

// The server's state in its status.
enum OPCSERVERSTATE : std::uint32_t {
    OPC_STATUS_RUNNING = 1,
    OPC_STATUS_FAILED = 2,
    OPC_STATUS_NOCONFIG = 3,
    OPC_STATUS_SUSPENDED = 4,
    OPC_STATUS_TEST = 5,
    OPC_STATUS_COMM_FAULT = 6,
};

enum OPCDATASOURCE : std::uint32_t { OPC_DS_CACHE = 1, OPC_DS_DEVICE = 2 };
enum OPCBROWSEDIRECTION : std::uint32_t { OPC_BROWSE_UP = 1, OPC_BROWSE_DOWN = 2, OPC_BROWSE_TO = 3 };
enum OPCBROWSETYPE : std::uint32_t { OPC_BRANCH = 1, OPC_LEAF = 2, OPC_FLAT = 3 };

// An item's access rights.
inline constexpr std::uint32_t OPC_READABLE = 1;
inline constexpr std::uint32_t OPC_WRITEABLE = 2;

// The system's default locale, which the host's groups ask for.
inline constexpr std::uint32_t LOCALE_SYSTEM_DEFAULT = 0x800;

// The class category of OPC DA 2.0 servers, the one the host lists.
inline constexpr Clsid CATID_OPCDAServer20{0x63D5F432, 0xCFE4, 0x11D1, {0xB2, 0xC8, 0x00, 0x60, 0x08, 0x3B, 0xA1, 0xFB}};

struct ServerInfo {
    Clsid clsid;
    std::string progId;
    std::string description;  // the user type name the host's enumerator reports
};

struct ServerStatus {
    FileTime startTime = 0;
    FileTime currentTime = 0;
    FileTime lastUpdateTime = 0;
    OPCSERVERSTATE state = OPC_STATUS_RUNNING;
    std::uint32_t groupCount = 0;
    std::uint32_t bandWidth = 0;
    std::uint16_t majorVersion = 0;
    std::uint16_t minorVersion = 0;
    std::uint16_t buildNumber = 0;
    std::string vendorInfo;
};

struct GroupParams {
    std::string name;  // empty: the server names the group
    bool active = true;
    std::uint32_t updateRateMs = 1000;
    OPCHANDLE clientHandle = 0;
    std::uint32_t localeId = LOCALE_SYSTEM_DEFAULT;
};

struct ItemDef {
    std::string accessPath;
    std::string itemId;
    bool active = true;
    OPCHANDLE clientHandle = 0;
    VarType requestedType = orv::com::VT_EMPTY;  // empty: the server's canonical type
};

struct ItemResult {
    HRESULT error = S_OK;
    OPCHANDLE serverHandle = 0;
    VarType canonicalType = orv::com::VT_EMPTY;
    std::uint32_t accessRights = 0;
};

struct ItemState {
    OPCHANDLE clientHandle = 0;
    FileTime timeStamp = 0;
    Quality quality = OPC_QUALITY_BAD;
    Variant value;
};

// A value with its quality and time stamp, each of the two only when specified.
struct ItemVqt {
    Variant value;
    bool qualitySpecified = false;
    Quality quality = 0;
    bool timeStampSpecified = false;
    FileTime timeStamp = 0;
};

struct ItemChange {
    OPCHANDLE clientHandle = 0;
    Variant value;
    Quality quality = OPC_QUALITY_BAD;
    FileTime timeStamp = 0;
    HRESULT error = S_OK;
};

// One report of a group's data sink: the items of the group that changed.
struct DataChange {
    std::uint32_t transactionId = 0;  // 0: a change of the subscription, not an asked-for read
    OPCHANDLE groupClientHandle = 0;
    HRESULT masterQuality = S_OK;  // S_FALSE when an item's quality is not good
    HRESULT masterError = S_OK;    // S_FALSE when an item has an error
    std::vector<ItemChange> items;
};

}  // namespace orv::opc
