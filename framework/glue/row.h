#pragma once
// A component library's row of the component catalogue as plain data, and
// the five exports' entry points: all the generated identity source of each
// library needs, so that it compiles in a moment.

#include <cstdint>
#include <string>

namespace orv::com {
struct Guid;
}

namespace orv::glue {

struct CatalogueRow {
    const char* deliverable;
    const char* progId;
    const char* clsid;
    const char* typeLib;
    std::uint16_t versionMajor;
    std::uint16_t versionMinor;
    std::uint32_t miscStatus;
    bool hasCompInfo;
    int flag1;
    bool setsFlag2;
    int flag2;
    const char* displayName;
    const char* pageClsid;  // null: no property page
};

// This library's row (defined by its generated identity source).
extern const CatalogueRow kCatalogueRow;

std::int32_t exportCanUnloadNow();
std::int32_t exportGetClassObject(const com::Guid* clsid, const com::Guid* iid, void** out);
std::int32_t exportRegisterServer();
std::int32_t exportUnregisterServer();
int exportGetCompInfo(std::string* progId, std::string* displayName, int* flag1, int* flag2);

}  // namespace orv::glue

#define ORV_GLUE_EXPORT extern "C" __attribute__((visibility("default")))
