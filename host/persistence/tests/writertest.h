#pragma once
// Stand-ins for the writer's tests and benchmark: a component with one
// property of each kind (one of them a secret, any of them made to fail on
// request), the classes that make it, page views over the framework's test
// container, and a main frame that records what the writer asked of it.

#include <memory>
#include <string>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/testing/testcontainer.h"
#include "host/model/common.h"
#include "host/model/tests/testclasses.h"
#include "host/persistence/projectwriter.h"
#include "host/model/tests/testview.h"

namespace writertest {

inline constexpr const char* kTypedProgId = "Test.Typed.1";

// A component with a property of every written kind (a DWORD one too), a
// put-only one, a secret, and a property in the framework's range.
class TypedPart : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
public:
    TypedPart() = default;

    orv::com::VariantBool enabled = orv::com::VariantBool::True;
    std::int32_t backColor = 0x00203040;
    std::string title = "Давление \"Р1\" <кПа> & температура";
    std::int16_t mode = -3;
    float gain = 0.1f;
    double offset = -2.5e-3;
    std::uint32_t mask = 7;
    std::int64_t ticks = -9000000000LL;
    std::uint64_t serial = 18000000000000000000ULL;
    std::int32_t count = 42;
    std::string password = "pump-s3cret";
    std::int32_t frameworkExtra = 5;

    // Names of properties whose reads fail ("IsVisibleAtRunTime" for the standard one).
    std::vector<std::string> failing;

    std::string GetTitle();
    void SetTitle(const std::string& v) { title = v; }
    float GetGain();
    void SetGain(float v) { gain = v; }
    void SetWriteOnly(std::int32_t) {}
    orv::com::VariantBool GetIsVisibleAtRunTime() override;
    void DoPropExchange(CPropExchange* px) override;

private:
    bool fails(const char* name) const;
    LRESULT OnCreate(WPARAM, LPARAM);
};

class View : public hosttest::ContainerView {
public:
    explicit View(bool designView) : ContainerView(designView, 0xFFFFFFFF) {}
};

// The main frame as the writer sees it: every call recorded in order.
class RecordingShell : public ProjectWriterShell {
public:
    explicit RecordingShell(hosttest::TestClasses* classes = nullptr) : classes_(classes) {}
    struct Logged {
        int level;
        std::uint32_t eventId;
        std::string text;
    };
    std::vector<std::string> calls;
    std::vector<Logged> log;
    bool busy = false;
    std::string status;

    void SetBusy(bool on) override;
    void SetWaitCursor(bool on) override;
    void ShowProgress(bool on) override;
    void SetStatusText(const std::string& text) override;
    void SyncTwinsOfAllPages() override;
    void LogMessage(int level, std::uint32_t eventId, const std::string& text) override;
    std::optional<orv::com::Guid> ClassIdOf(const std::string& progId) override;

private:
    hosttest::TestClasses* classes_;
};

class RecordingPrompts : public PromptService {
public:
    std::vector<std::string> shown;
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned) override {
        shown.push_back(text);
        return kIdOk;
    }
};

// A model with pages whose views are test containers.
struct Project {
    Project();
    ~Project();
    // Adds a page with its design and operator views.
    PageRecord& addPage(const std::string& name);
    // One copy of a component of the class on a view of page; its record index.
    int place(int page, bool operatorView, const orv::com::Guid& clsid, const orv::com::Guid& guid,
              const ModelRect& rect, const std::string& caption);
    TypedPart* typed(int index) const;

    CCommon model;
    RegisteredComponentClasses registered;
    // The test's classes, then those of the class registry.
    hosttest::TestClasses classes{&registered};
    orv::com::Guid typedClsid;
    std::vector<std::unique_ptr<View>> views;  // design and operator view of each page
};

}  // namespace writertest
