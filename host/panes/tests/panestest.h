#pragma once
// Stand-ins for the panes' tests and benchmark: a component with properties
// of every kind the panes handle (one whose setter refuses, one flag whose
// setter refuses), page views over the framework's test container, a main
// frame side for the properties pane, and prompts that are recorded.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/testing/testcontainer.h"
#include "host/model/common.h"
#include "host/model/tests/testclasses.h"
#include "host/panes/propertieswnd.h"
#include "host/panes/watchview.h"
#include "host/model/tests/testview.h"

namespace panestest {

inline constexpr const char* kPartProgId = "Test.Part.1";
inline constexpr const char* kOtherProgId = "Test.Other.1";
inline constexpr const char* kSpectrumProgId = "ORV.VSpectr.1";

class Part : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
public:
    float gain = 1.5f;
    std::int16_t mode = 2;
    std::int32_t count = 7;
    std::int32_t lineColor = 0x00FF0000;
    std::int16_t markColor = 3;  // a short whose name holds "color"
    orv::com::VariantBool enabled = orv::com::VariantBool::True;
    std::string iconFile = "a.ico";
    std::string scriptText = "x = 1";
    std::string lowerScript = "y = 2";
    std::string units = "mm";
    std::string freqRange = "100.000";
    std::string inputPort = "COM1";
    std::string outputPort = "Отсутствует";
    std::string pageToGo = "Главная";
    std::int64_t ticks = 5000000000LL;
    std::int32_t refused = 1;
    orv::com::VariantBool flag = orv::com::VariantBool::False;
    std::uint32_t margin = 4;
    std::string password = "s3cret";  // kept as a secret by its property exchange
    // Writes the setters received, by property name.
    std::vector<std::string> writes;

    void DoPropExchange(CPropExchange* px) override {
        COrvBasicOle::DoPropExchange(px);
        px->ExchangeSecret("Password", password);
    }
    std::string GetPassword() { return password; }
    void SetPassword(const std::string& v) { password = v; writes.push_back("Password"); }

    std::int32_t GetRefused() { return refused; }
    void SetRefused(std::int32_t v);
    orv::com::VariantBool GetFlag() { return flag; }
    void SetFlag(orv::com::VariantBool v);
    float GetGain() { return gain; }
    void SetGain(float v) { gain = v; writes.push_back("Gain"); }
    std::int16_t GetMode() { return mode; }
    void SetMode(std::int16_t v) { mode = v; writes.push_back("Mode"); }
    std::int32_t GetCount() { return count; }
    void SetCount(std::int32_t v) { count = v; writes.push_back("Count"); }
    std::string GetUnits() { return units; }
    void SetUnits(const std::string& v) { units = v; writes.push_back("Units"); }
    std::uint32_t GetLeft() override { return COrvBasicOle::GetLeft(); }
    void SetLeft(std::uint32_t v) override {
        writes.push_back("Left");
        COrvBasicOle::SetLeft(v);
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM);
};

class View : public hosttest::ContainerView {
public:
    explicit View(bool designView) : ContainerView(designView, 0xFFFFFF) {}
};

class RecordingPrompts : public PromptService {
public:
    std::vector<std::string> texts;
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned) override {
        texts.push_back(text);
        return kIdOk;
    }
};

class FakeChannels : public ChannelSource {
public:
    struct Channel {
        float frequency;
        int deviceType;
        int deviceNumber;
        std::string deviceName;
    };
    std::vector<Channel> list;
    bool windowExists() const override { return true; }
    int QuanChannel() override { return int(list.size()); }
    int ChannelId(int i) override { return i; }
    std::string ChannelName(int) override { return {}; }
    float Frequency(int i) override { return i < int(list.size()) ? list[std::size_t(i)].frequency : -101.0f; }
    std::string ChannelUnits(int) override { return {}; }
    float Reference(int) override { return 0; }
    int ChannelKind(int) override { return 0; }
    int DeviceType(int i) override { return list.at(std::size_t(i)).deviceType; }
    int DeviceNumber(int i) override { return list.at(std::size_t(i)).deviceNumber; }
};

class FakeHost : public orv::panes::PropertyPaneHost {
public:
    ActiveFrame frame{true, true, true, 0};  // the page shows its operator view
    std::map<std::string, std::string> displayNames;
    std::vector<std::string> pages;
    std::vector<std::string> ports;
    FakeChannels channelList;
    std::vector<std::pair<int, bool>> editedPages;
    int redraws = 0;

    ActiveFrame activeFrame() override { return frame; }
    std::string libraryDisplayName(const std::string& progId) override {
        auto it = displayNames.find(progId);
        return it == displayNames.end() ? std::string() : it->second;
    }
    std::vector<std::string> openPageNames() override { return pages; }
    void pageEdited(int page, bool operatorKind) override { editedPages.emplace_back(page, operatorKind); }
    void redrawActiveFrame() override { ++redraws; }
    ChannelSource& channels() override { return channelList; }
    std::string deviceName(int channel) override { return channelList.list.at(std::size_t(channel)).deviceName; }
    std::vector<std::string> serialPorts() override { return ports; }
};

// A project of one page with both views, and the two panes over it.
class Project {
public:
    Project();
    ~Project();

    // A component of that class on the design canvas or the operator page;
    // its record index. twinOf gives it the GUID of that record.
    int place(const std::string& progId, bool operatorPage, const ModelRect& rect = {10, 20, 110, 70},
              int twinOf = -1);
    Part* part(int index) const;
    void select(std::vector<int> indices);

    CCommon model;
    hosttest::TestClasses classes;
    View designView{true};
    View operatorView{false};
    RecordingPrompts prompts;
    FakeHost host;
    std::unique_ptr<orv::panes::CWatchView> watch;
    std::unique_ptr<orv::panes::CPropertiesWnd> properties;

private:
    std::map<std::string, orv::com::Guid> clsids_;
};

}  // namespace panestest
