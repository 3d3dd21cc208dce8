#include "host/shell/tests/shelltest.h"

#include <dlfcn.h>
#include <stdlib.h>

#include "platform/dataserver/process_stand.h"
#include "platform/win/window.h"

using orv::com::Variant;

namespace {

using RegisterFn = orv::com::HRESULT (*)();

void registerLibrary(const char* file) {
    void* library = dlopen(file, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto reg = reinterpret_cast<RegisterFn>(dlsym(library, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), orv::com::S_OK);
}

}  // namespace

orv::com::HRESULT FakeLogControl::invoke(orv::com::DispId id, std::uint16_t kind,
                                         std::span<const Variant> args, Variant* result, unsigned* argError) {
    if (id != 1) return COleControl::invoke(id, kind, args, result, argError);
    if (args.size() != 3) return orv::com::DISP_E_BADPARAMCOUNT;
    lines_->push_back({args[0].to<std::int32_t>().value_or(0), std::uint32_t(args[1].to<std::int32_t>().value_or(0)),
                       args[2].to<std::string>().value_or("")});
    return orv::com::S_OK;
}

orv::com::HRESULT RecordingControl::invoke(orv::com::DispId id, std::uint16_t, std::span<const Variant> args,
                                           Variant*, unsigned*) {
    Call call{id, {}};
    for (const Variant& a : args)
        if (auto f = a.to<float>()) call.floats.push_back(*f);
    calls.push_back(call);
    return orv::com::S_OK;
}

void ShellTest::SetUp() {
    ASSERT_TRUE(home.isValid());
    // The path control makes the suite's folders under these.
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        setenv(var, (home.path().toStdString() + "/" + var).c_str(), 1);
    registerLibrary(SRV_LIBRARY);
    registerLibrary(UNIT_LIBRARY);
    registerLibrary(PATH_LIBRARY);
    registerLibrary(LOG_LIBRARY);
    stand = orv::dataserver::Stand::create();
    ASSERT_TRUE(stand);
    orv::dataserver::setProcessStand(stand);
    clock = std::make_unique<orv::win::ManualClock>(1000);
    orv::shell::HostFolders::process() = {};
}

void ShellTest::TearDown() {
    orv::win::processPostedMessages();
    clock.reset();
    orv::dataserver::setProcessStand(nullptr);
}

orv::shell::ControlFactory ShellTest::factory() {
    return [this](std::string_view clsid, int controlId) -> orv::com::Ref<COleControl> {
        made.emplace_back(std::string(clsid), controlId);
        if (refusedClasses.count(std::string(clsid)) || refusedIds.count(controlId)) return {};
        if (clsid == orv::shell::kLogControlClsid && !realLogControl)
            return withLogControl ? orv::com::Ref<COleControl>(new FakeLogControl(&log)) : nullptr;
        if (auto it = replacements.find(controlId); it != replacements.end() && clsid != orv::shell::kPathControlClsid)
            return orv::com::Ref<COleControl>(static_cast<COleControl*>(it->second.get()));
        return orv::shell::registeredControls()(clsid, controlId);
    };
}

std::unique_ptr<TestFrame> ShellTest::makeFrame(orv::shell::StartupOptions options) {
    if (options.version.major == 0) options.version = {2013, 3, 7, 0};
    return std::make_unique<TestFrame>(model, prompts, options, factory());
}
