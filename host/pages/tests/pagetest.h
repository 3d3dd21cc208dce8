#pragma once
// Pages over the real page frames and views, with test components that the
// model creates through a class table of the test's own.

#include <gtest/gtest.h>

#include <array>
#include <vector>
#include <memory>
#include <string>

#include "framework/orvbasicole.h"
#include "host/model/tests/testclasses.h"
#include "host/pages/childframe.h"

namespace pagetest {

// A component: its standard size, its view mode as the page answered it.
class Part : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
public:
    explicit Part(std::string progId) : progId_(std::move(progId)) {}
    std::int32_t viewMode() const { return m_viewMode; }
    int refreshPins = 0;
    // What the host told the component, in order.
    struct Heard {
        orv::win::UINT message;
        orv::win::WPARAM wParam;
        orv::win::LPARAM lParam;
    };
    std::vector<Heard> heard;
    std::vector<Heard> heardOf(orv::win::UINT message) const;
    // connectionInfo calls: own window, own pin, peer window, peer pin.
    std::vector<std::array<std::int32_t, 4>> connections;
    std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                std::int32_t peerPinId) override;
    LRESULT OnRemoveLink(WPARAM peerWindow, LPARAM ownPinId) override;
    LRESULT OnWatchChanged(WPARAM wParam, LPARAM lParam) override;
    // Asks the page for the pin type of the link being drawn.
    std::int32_t askType() {
        std::int32_t type = 0;
        FireRequestType(&type);
        return type;
    }
    // The neighbour list of a script or external-link component (method 1):
    // the window and name of every call; Receiver (property 2).
    std::vector<std::pair<std::int32_t, std::string>> neighbours;
    std::int32_t receiver = -1;
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t kind, std::span<const orv::com::Variant> args,
                             orv::com::Variant* result = nullptr, unsigned* argError = nullptr) override;
    // Every connectionInfo call, across all parts, in order: own window, peer window.
    static std::vector<std::pair<std::int32_t, std::int32_t>>& connectionLog();

private:
    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnRefreshPins(WPARAM, LPARAM);
    LRESULT OnEditSettings(WPARAM, LPARAM);
    LRESULT OnInitializerRefresh(WPARAM, LPARAM);
    std::string progId_;
};

// Adds a class of Parts to the table under a fresh class id.
orv::com::Guid addPart(hosttest::TestClasses& classes, const std::string& progId);

// One model, its page context and pages without a main frame.
class PageFixture : public ::testing::Test {
protected:
    PageFixture();
    ~PageFixture() override;

    orv::pages::CChildFrame* addPage(const std::string& name = "P");
    // A component on the view at rect (page coordinates); its record index.
    int place(orv::pages::CBasic* view, ModelRect rect, const std::string& progId = "CV.Part.1");
    Part* part(int index);

    CCommon model;
    orv::pages::PageContext context{model};
    hosttest::TestClasses classes;
    orv::com::Guid partClsid;
    int questions = 0;
    bool answer = true;
};

}  // namespace pagetest
