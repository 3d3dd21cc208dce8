#pragma once
// The five entry points of a library that makes one control of an outside
// program's stand-in (the Unit, path, log and grid controls): the class
// factory, registration under the control's CLSID and ProgID, and no
// component information (GetCompInfo is left out). One use per library, in one source file:
//
//     ORV_CONTROL_LIBRARY(orv::unit::UnitControl, orv::unit::kUnitClsid, orv::unit::kUnitProgId, "Unit Control")

#include <dlfcn.h>

#include <string>

#include "platform/com/class_registry.h"
#include "platform/com/factory.h"

namespace orv::controlplugin {

template <class Control>
class Factory final : public com::ClassFactory {
public:
    com::HRESULT createInstance(com::Ref<com::Dispatch>& out) override {
        out = com::Ref<com::Dispatch>(new Control());
        return com::S_OK;
    }
    com::HRESULT lockServer(bool) override { return com::S_OK; }
};

// The file of the library this function was compiled into.
inline std::string libraryFileOf(const void* symbol) {
    Dl_info info{};
    if (dladdr(symbol, &info) && info.dli_fname) return info.dli_fname;
    return {};
}

}  // namespace orv::controlplugin

#define ORV_CONTROL_LIBRARY(ControlClass, ClassId, ProgIdText, TypeNameText)                                               \
    namespace {                                                                                                  \
    int orvControlLibraryAnchor = 0;                                                                             \
    }                                                                                                            \
    extern "C" __attribute__((visibility("default"))) ::orv::com::HRESULT DllCanUnloadNow() {                   \
        return ::orv::com::S_FALSE; /* its objects may live anywhere in the process */                           \
    }                                                                                                            \
    extern "C" __attribute__((visibility("default"))) ::orv::com::HRESULT DllGetClassObject(                     \
        const ::orv::com::Guid* wanted, const ::orv::com::Guid* iid, void** out) {                               \
        if (!out) return ::orv::com::E_POINTER;                                                                  \
        *out = nullptr;                                                                                          \
        if (!wanted || !iid || *wanted != (ClassId)) return ::orv::com::CLASS_E_CLASSNOTAVAILABLE;                 \
        ::orv::com::Ref<::orv::controlplugin::Factory<ControlClass>> factory(                                    \
            new ::orv::controlplugin::Factory<ControlClass>());                                                  \
        *out = factory->queryInterface(*iid);                                                                    \
        return *out ? ::orv::com::S_OK : ::orv::com::E_NOINTERFACE;                                              \
    }                                                                                                            \
    extern "C" __attribute__((visibility("default"))) ::orv::com::HRESULT DllRegisterServer() {                 \
        ::orv::com::ClassInfo info;                                                                              \
        info.clsid = (ClassId);                                                                                    \
        info.progId = (ProgIdText);                                                                                  \
        info.typeName = (TypeNameText);                                                                              \
        info.file = ::orv::controlplugin::libraryFileOf(&orvControlLibraryAnchor);                               \
        info.control = true;                                                                                     \
        if (info.file.empty()) return ::orv::com::SELFREG_E_CLASS;                                               \
        return ::orv::com::ClassRegistry().registerClass(info) ? ::orv::com::S_OK : ::orv::com::SELFREG_E_CLASS; \
    }                                                                                                            \
    extern "C" __attribute__((visibility("default"))) ::orv::com::HRESULT DllUnregisterServer() {               \
        return ::orv::com::ClassRegistry().unregisterClass((ClassId), (ProgIdText)) ? ::orv::com::S_OK                \
                                                                              : ::orv::com::SELFREG_E_CLASS;     \
    }
