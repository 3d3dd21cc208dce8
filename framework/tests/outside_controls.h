#pragma once
// Registers the library of an outside control's stand-in (libUnit.so,
// libOrvPath.so, libGridCtrl.so) into the test's settings store. The
// libraries are built beside the framework's own library, so they are looked
// for in its folder.

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "framework/unit.h"
#include "platform/com/hresult.h"

namespace orv::testing {

// An empty text on success, otherwise why it failed.
inline std::string registerOutsideControl(const std::string& fileName) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&CUnit::SetWaitHook), &info) || !info.dli_fname)
        return "the framework's library cannot be found";
    const auto file = std::filesystem::path(info.dli_fname).parent_path() / fileName;
    void* library = dlopen(file.c_str(), RTLD_NOW);
    if (!library) return std::string(dlerror()) + " (build the target of " + fileName + ")";
    auto reg = reinterpret_cast<orv::com::HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    if (!reg) return file.string() + " has no DllRegisterServer";
    return reg() == orv::com::S_OK ? std::string() : file.string() + " could not be registered";
}

}  // namespace orv::testing
