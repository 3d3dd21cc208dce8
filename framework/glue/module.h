#pragma once
// The module pieces every component library carries: its identity (from the
// component catalogue), the class factories of its control and property page,
// self-registration, GetCompInfo, the about box and the module's object count.
//
// A component library names its control class once in one of its sources:
//
//     ORV_COMPONENT_CLASS(COrvSumCtrl)
//
// corvane_component generates the identity and the five exports from the
// library's catalogue row.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/factory.h"
#include "platform/com/guid.h"

struct ModuleState;

#include "framework/glue/row.h"  // ORV_GLUE_EXPORT

namespace orv::glue {

// One row of the component catalogue.
struct Identity {
    std::string deliverable;  // the library's name: lib<deliverable>.so
    std::string progId;       // registered by the class factory
    com::Guid clsid;
    com::Guid typeLib;
    std::uint16_t versionMajor = 1;
    std::uint16_t versionMinor = 0;
    std::uint32_t miscStatus = 0x20191;
    bool hasCompInfo = true;  // the library exports GetCompInfo
    int flag1 = 1;
    bool setsFlag2 = true;    // GetCompInfo writes the second flag
    int flag2 = 0;
    std::string displayName;
    std::optional<com::Guid> pageClsid;

    // Major in the high 16 bits, minor in the low 16 bits: 3.7 is 0x30007.
    std::uint32_t version() const { return (std::uint32_t(versionMajor) << 16) | versionMinor; }
    // Type name of the control class: "OrvMultiplication Control".
    std::string typeName() const { return deliverable + " Control"; }
    // Type name of the property page class: "ORVS2 Property Page".
    std::string pageTypeName() const { return deliverable + " Property Page"; }
};

inline constexpr std::uint32_t kMiscStatusDefault = 0x20191;  // activate when visible, set client site first,
                                                              // inside-out, can't link inside, recompose on resize
inline constexpr std::uint32_t OLEMISC_SIMPLEFRAME = 0x10000;
inline constexpr std::uint32_t OLEMISC_INVISIBLEATRUNTIME = 0x400;

// This library's identity (defined by the generated source of each library).
const Identity& identity();

// ---- the control class and the module's objects ------------------------------------

// What this library keeps module-wide (its instance registry): one per
// library, handed to every control the library makes.
::ModuleState& moduleState();
// The library's module state and, for a control, the class id of its row
// (what it answers as IPersist).
template <class T>
void attachModuleState(T* control) {
    if constexpr (requires { control->SetModuleState(&moduleState()); }) control->SetModuleState(&moduleState());
    if constexpr (requires { control->SetClassId(identity().clsid); }) control->SetClassId(identity().clsid);
}

// Creates the library's control object (defined by ORV_COMPONENT_CLASS).
com::Dispatch* createControl();

// Live objects and server locks of this library.
void objectCreated();
void objectDestroyed();
long liveObjects();

// The library's objects are made as Counted<T> so that DllCanUnloadNow knows of them.
template <class T>
class Counted final : public T {
public:
    Counted() { objectCreated(); }
    ~Counted() override { objectDestroyed(); }
};

// The property page where a component has one: the general page ("General",
// dialog 200) with no controls of its own; it moves no values to or from the control.
class PropertyPage : public com::Dispatch {
public:
    static constexpr int kDialogId = 200;
    std::string caption() const { return "General"; }
    int dialogId() const { return kDialogId; }
    com::Guid classId() const;
};

// The page ids a control reports (one page, or none).
const std::vector<com::Guid>& propertyPageIds();

// ---- registration -------------------------------------------------------------------

// Where registration writes; the settings store by default.
class Registrar {
public:
    virtual ~Registrar() = default;
    virtual bool registerTypeLib(const com::TypeLibInfo& info) = 0;
    virtual bool unregisterTypeLib(const com::Guid& libid, std::uint16_t major, std::uint16_t minor) = 0;
    virtual bool registerClass(const com::ClassInfo& info) = 0;
    virtual bool unregisterClass(const com::Guid& clsid, std::string_view progId) = 0;
};

class StoreRegistrar : public Registrar {
public:
    StoreRegistrar() = default;
    explicit StoreRegistrar(com::ClassRegistry registry) : registry_(registry) {}
    bool registerTypeLib(const com::TypeLibInfo& info) override { return registry_.registerTypeLib(info); }
    bool unregisterTypeLib(const com::Guid& libid, std::uint16_t major, std::uint16_t minor) override {
        return registry_.unregisterTypeLib(libid, major, minor);
    }
    bool registerClass(const com::ClassInfo& info) override { return registry_.registerClass(info); }
    bool unregisterClass(const com::Guid& clsid, std::string_view progId) override {
        return registry_.unregisterClass(clsid, progId);
    }

private:
    com::ClassRegistry registry_;
};

// The registry entries of the control class and of the property page.
com::ClassInfo controlClassInfo(const Identity& id, const std::filesystem::path& file);
com::ClassInfo pageClassInfo(const Identity& id, const std::filesystem::path& file);

// Type library first (SELFREG_E_TYPELIB when it fails), then every class
// (SELFREG_E_CLASS when any fails); S_OK otherwise.
com::HRESULT registerModule(const Identity& id, const std::filesystem::path& file, Registrar& to);
// The same steps removing; when the type library cannot be removed the classes
// stay registered and the result is SELFREG_E_TYPELIB.
com::HRESULT unregisterModule(const Identity& id, Registrar& from);

// The file this library was loaded from.
std::filesystem::path moduleFile();

// ---- the exports -----------------------------------------------------------------------

com::HRESULT canUnloadNow();
com::HRESULT getClassObject(const com::Guid* clsid, const com::Guid* iid, void** out);
com::HRESULT registerServer();
com::HRESULT unregisterServer();
// Writes the ProgID, the display name and the flags of id; returns 0.
// A null pointer is skipped.
int getCompInfo(const Identity& id, std::string* progId, std::string* displayName, int* flag1, int* flag2);

// ---- the about box ------------------------------------------------------------------

// "About OrvMultiplication Control" and "OrvMultiplication Control, Version 1.0".
std::string aboutTitle(const Identity& id);
std::string aboutText(const Identity& id);
// Shows the about dialog modally without a parent; returns when it closes.
void showAboutBox();

}  // namespace orv::glue

#define ORV_COMPONENT_CLASS(Class)                                         \
    ::orv::com::Dispatch* ::orv::glue::createControl() {                   \
        auto* control = new ::orv::glue::Counted<Class>();                 \
        ::orv::glue::attachModuleState(control);                           \
        return control;                                                    \
    }
