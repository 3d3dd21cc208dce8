#pragma once
// Registers the library of an outside control's stand-in (libUnit.so,
// libOrvPath.so, libGridCtrl.so) into the test's settings store. The
// libraries are built beside the framework's own library, so they are looked
// for in its folder.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/unit.h"
#include "platform/com/hresult.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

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

// Tests against the Unit control stand-in: libUnit.so registered once for the
// suite, a parent window for the control, a manual clock, and no wait hook
// left behind.
class UnitControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registration() = registerOutsideControl("libUnit.so"); }
    static std::string& registration() {
        static std::string error;
        return error;
    }
    void SetUp() override {
        ASSERT_TRUE(registration().empty()) << registration();
        ASSERT_TRUE(parent.create(0, {0, 0, 400, 300}, 0));
    }
    void TearDown() override {
        CUnit::SetWaitHook({});
        parent.destroy();
    }

    orv::win::ManualClock clock{0};
    orv::win::Window parent;
};

}  // namespace orv::testing
