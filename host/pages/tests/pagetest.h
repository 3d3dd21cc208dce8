#pragma once
// Pages over the real page frames and views, with test components that the
// model creates through a class table of the test's own.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "framework/orvbasicole.h"
#include "host/pages/childframe.h"

namespace pagetest {

// A component: its standard size, its view mode as the page answered it.
class Part : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
public:
    explicit Part(std::string progId) : progId_(std::move(progId)) {}
    std::int32_t viewMode() const { return m_viewMode; }
    int refreshPins = 0;

private:
    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnRefreshPins(WPARAM, LPARAM);
    std::string progId_;
};

class Classes : public ComponentClasses {
public:
    orv::com::Guid add(const std::string& progId);
    std::optional<std::string> progIdFromClsid(const orv::com::Guid& clsid) override;
    orv::com::Ref<COleControl> create(const orv::com::Guid& clsid) override;

private:
    std::map<orv::com::Guid, std::string> classes_;
};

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
    Classes classes;
    orv::com::Guid partClsid;
    int questions = 0;
    bool answer = true;
};

}  // namespace pagetest
