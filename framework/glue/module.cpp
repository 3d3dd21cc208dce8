#include "framework/glue/module.h"

#include "framework/modulestate.h"

#include <dlfcn.h>

#include <atomic>
#include <new>
#include <system_error>

namespace orv::glue {

::ModuleState& moduleState() {
    static ::ModuleState state;
    return state;
}

using com::Guid;
using com::HRESULT;

namespace {

std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

class ControlFactory final : public com::ClassFactory {
public:
    HRESULT createInstance(com::Ref<com::Dispatch>& out) override {
        try {
            out = com::Ref<com::Dispatch>(createControl());
        } catch (...) {
            out.reset();
        }
        return out ? com::S_OK : com::E_OUTOFMEMORY;
    }
    HRESULT lockServer(bool lock) override {
        lock ? ++g_locks : --g_locks;
        return com::S_OK;
    }
};

class PageFactory final : public com::ClassFactory {
public:
    HRESULT createInstance(com::Ref<com::Dispatch>& out) override {
        out = com::Ref<com::Dispatch>(new (std::nothrow) Counted<PropertyPage>());
        return out ? com::S_OK : com::E_OUTOFMEMORY;
    }
    HRESULT lockServer(bool lock) override {
        lock ? ++g_locks : --g_locks;
        return com::S_OK;
    }
};

}  // namespace

void objectCreated() { ++g_objects; }
void objectDestroyed() { --g_objects; }
long liveObjects() { return g_objects.load(); }

Guid PropertyPage::classId() const { return identity().pageClsid.value_or(Guid{}); }

const std::vector<Guid>& propertyPageIds() {
    static const std::vector<Guid> ids = [] {
        std::vector<Guid> v;
        if (identity().pageClsid) v.push_back(*identity().pageClsid);
        return v;
    }();
    return ids;
}

com::ClassInfo controlClassInfo(const Identity& id, const std::filesystem::path& file) {
    com::ClassInfo c;
    c.clsid = id.clsid;
    c.progId = id.progId;
    c.typeName = id.typeName();
    c.file = file;
    c.threadingModel = "Apartment";
    c.miscStatus = id.miscStatus;
    c.versionMajor = id.versionMajor;
    c.versionMinor = id.versionMinor;
    c.typeLib = id.typeLib;
    c.control = true;
    return c;
}

com::ClassInfo pageClassInfo(const Identity& id, const std::filesystem::path& file) {
    com::ClassInfo c;
    c.clsid = id.pageClsid.value_or(Guid{});
    c.typeName = id.pageTypeName();
    c.file = file;
    c.threadingModel = "Apartment";
    c.versionMajor = id.versionMajor;
    c.versionMinor = id.versionMinor;
    return c;
}

HRESULT registerModule(const Identity& id, const std::filesystem::path& file, Registrar& to) {
    com::TypeLibInfo lib;
    lib.libid = id.typeLib;
    lib.versionMajor = id.versionMajor;
    lib.versionMinor = id.versionMinor;
    lib.name = id.deliverable + " Library";
    lib.file = file;
    if (!to.registerTypeLib(lib)) return com::SELFREG_E_TYPELIB;
    bool ok = to.registerClass(controlClassInfo(id, file));
    if (id.pageClsid) ok = to.registerClass(pageClassInfo(id, file)) && ok;
    return ok ? com::S_OK : com::SELFREG_E_CLASS;
}

HRESULT unregisterModule(const Identity& id, Registrar& from) {
    if (!from.unregisterTypeLib(id.typeLib, id.versionMajor, id.versionMinor)) return com::SELFREG_E_TYPELIB;
    bool ok = from.unregisterClass(id.clsid, id.progId);
    if (id.pageClsid) ok = from.unregisterClass(*id.pageClsid, {}) && ok;
    return ok ? com::S_OK : com::SELFREG_E_CLASS;
}

std::filesystem::path moduleFile() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&moduleFile), &info) || !info.dli_fname) return {};
    std::error_code ec;
    auto p = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::filesystem::absolute(info.dli_fname, ec) : p;
}

HRESULT canUnloadNow() { return g_objects.load() == 0 && g_locks.load() == 0 ? com::S_OK : com::S_FALSE; }

HRESULT getClassObject(const Guid* clsid, const Guid* iid, void** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!clsid || !iid) return com::E_INVALIDARG;
    const Identity& id = identity();
    com::ClassFactory* f = nullptr;
    if (*clsid == id.clsid) f = new (std::nothrow) ControlFactory;
    else if (id.pageClsid && *clsid == *id.pageClsid) f = new (std::nothrow) PageFactory;
    else return com::CLASS_E_CLASSNOTAVAILABLE;
    if (!f) return com::E_OUTOFMEMORY;
    com::Ref<com::ClassFactory> hold(f);
    *out = f->queryInterface(*iid);
    return *out ? com::S_OK : com::E_NOINTERFACE;
}

HRESULT registerServer() {
    try {
        StoreRegistrar to;
        return registerModule(identity(), moduleFile(), to);
    } catch (...) {
        return com::SELFREG_E_TYPELIB;
    }
}

HRESULT unregisterServer() {
    try {
        StoreRegistrar from;
        return unregisterModule(identity(), from);
    } catch (...) {
        return com::SELFREG_E_TYPELIB;
    }
}

int getCompInfo(const Identity& id, std::string* progId, std::string* displayName, int* flag1, int* flag2) {
    if (progId) *progId = id.progId;
    if (displayName) *displayName = id.displayName;
    if (flag1) *flag1 = id.flag1;
    if (flag2 && id.setsFlag2) *flag2 = id.flag2;
    return 0;
}

std::string aboutTitle(const Identity& id) { return "About " + id.typeName(); }

std::string aboutText(const Identity& id) {
    std::string text;
    if (!id.displayName.empty()) text += id.displayName + "\n";
    text += id.typeName() + ", Version " + std::to_string(id.versionMajor) + "." + std::to_string(id.versionMinor);
    if (!id.progId.empty()) text += "\n" + id.progId;
    return text;
}

}  // namespace orv::glue
