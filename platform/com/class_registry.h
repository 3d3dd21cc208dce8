#pragma once
// The class registry in the settings store (CLSID -> library file, ProgID, type
// name, miscellaneous status, threading model, version; ProgID -> CLSID) and the
// creation of objects by CLSID or ProgID from their component libraries.
//
// Layout under HKEY_CLASSES_ROOT:
//   CLSID\{clsid}                    "" type name
//   CLSID\{clsid}\InprocServer32     "" library file, "ThreadingModel"
//   CLSID\{clsid}\ProgID             "" ProgID
//   CLSID\{clsid}\MiscStatus\1       "" status bits (decimal)
//   CLSID\{clsid}\TypeLib            "" type library id
//   CLSID\{clsid}\Version            "" "major.minor"
//   CLSID\{clsid}\Control            present for controls
//   <ProgID>                         "" type name
//   <ProgID>\CLSID                   "" {clsid}
//   TypeLib\{libid}\<major.minor hex> "" name; \0\linux64 "" library file

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/factory.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace orv::registry {
class Store;
}

namespace orv::com {

struct ClassInfo {
    Guid clsid;
    std::string progId;
    std::string typeName;
    std::filesystem::path file;
    std::string threadingModel = "Apartment";
    std::uint32_t miscStatus = 0;
    std::uint16_t versionMajor = 1;
    std::uint16_t versionMinor = 0;
    std::optional<Guid> typeLib;
    bool control = false;

    // Major in the high 16 bits, minor in the low 16 bits: 3.7 is 0x30007.
    std::uint32_t version() const { return (std::uint32_t(versionMajor) << 16) | versionMinor; }
};

struct TypeLibInfo {
    Guid libid;
    std::uint16_t versionMajor = 1;
    std::uint16_t versionMinor = 0;
    std::string name;
    std::filesystem::path file;
};

// A ProgID that can name a registry key: not empty, no '\', no control characters.
bool isValidProgId(std::string_view progId);

class ClassRegistry {
public:
    // The process's settings store when none is given.
    ClassRegistry();
    explicit ClassRegistry(registry::Store& store);

    // Each returns false when the store could not be written (or the ProgID is not
    // valid). A class without a ProgID (a property page) gets no ProgID keys.
    bool registerClass(const ClassInfo& info);
    // Removes the class; its ProgID key only while it still names this class.
    bool unregisterClass(const Guid& clsid, std::string_view progId);
    bool registerTypeLib(const TypeLibInfo& info);
    bool unregisterTypeLib(const Guid& libid, std::uint16_t major, std::uint16_t minor);

    std::optional<ClassInfo> find(const Guid& clsid) const;
    std::optional<Guid> clsidFromProgId(std::string_view progId) const;
    bool typeLibRegistered(const Guid& libid, std::uint16_t major, std::uint16_t minor) const;

private:
    registry::Store& store_;
};

// A component library opened with dlopen; closed when the last holder lets go.
class ComponentLibrary {
public:
    // CO_E_DLLNOTFOUND when the file does not exist, CO_E_ERRORINDLL when it
    // cannot be loaded or lacks DllGetClassObject; error says which and why.
    static HRESULT open(const std::filesystem::path& file, std::shared_ptr<ComponentLibrary>& out,
                        std::string* error = nullptr);
    ~ComponentLibrary();
    ComponentLibrary(const ComponentLibrary&) = delete;
    ComponentLibrary& operator=(const ComponentLibrary&) = delete;

    const std::filesystem::path& file() const { return file_; }
    // Null for an entry point the library does not export.
    DllCanUnloadNowFn canUnloadNow = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllRegisterServerFn registerServer = nullptr;
    DllUnregisterServerFn unregisterServer = nullptr;
    GetCompInfoFn getCompInfo = nullptr;

private:
    ComponentLibrary() = default;
    std::filesystem::path file_;
    void* handle_ = nullptr;
};

// The factory of a registered class. Libraries loaded here stay loaded while
// the process runs (their objects may be alive anywhere).
HRESULT getClassObject(const Guid& clsid, Ref<ClassFactory>& out, std::string* error = nullptr);
// A new object of a registered class: REGDB_E_CLASSNOTREG for an unknown class,
// CO_E_DLLNOTFOUND for a missing library file, CO_E_ERRORINDLL for a library
// that cannot be loaded or has no factory export, CLASS_E_CLASSNOTAVAILABLE when
// the library does not make the class. error gets a sentence naming the class and file.
HRESULT createInstance(const Guid& clsid, Ref<Dispatch>& out, std::string* error = nullptr);
// By "{clsid}" or by ProgID.
HRESULT createInstance(std::string_view clsidOrProgId, Ref<Dispatch>& out, std::string* error = nullptr);
// "{clsid}" or a registered ProgID to a CLSID; CO_E_CLASSSTRING otherwise.
HRESULT clsidFromString(std::string_view clsidOrProgId, Guid& out);

}  // namespace orv::com
