// The channel list filter: a list of channel names the engineer edits in a
// sheet, filtered by a part of the name and by the channels' unit, goes out
// as one text in which every name is followed by ";". A pulse on its pin
// opens the sheet in a run, so the operator can change the list.

#include "components/controls/OrvChanField/sheet.h"
#include "components/controls/common/chanfilter.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Импульс", .comment = "Корректировка списка каналов", .x = 0, .y = 0.5f,
     .direction = PIN_INPUT, .type = IN_BOOL, .value = VALUE_INT},
    {.id = 2, .name = "Каналы", .comment = "На выходе отсортированный список каналов", .x = 1, .y = 0.5f,
     .direction = PIN_OUTPUT, .type = OUT_POLYSIGNAL, .value = VALUE_TEXT2, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Список каналов",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 45, .version = 0x30000, .pins = kPins,
                                 .serverClient = true};

}  // namespace

class COrvChanFieldCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    COrvChanFieldCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }
    void OnListSet() {
        if (Running()) FilterAndSend();
    }

    int OnCreateBlock() override {
        SetStandardSize(180, 45, 0, 0, true);
        return 0;
    }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (Running()) FilterAndSend();
        return 0;
    }
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 && Running() && AsInt(value, valueType, text) == 1) {
            EditChannelList();
            // A latching button linked here takes it as the order to return to released.
            SendValueToLinks(1, "setStatus", 0, VALUE_INT);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }
    LRESULT OnEditSettings(WPARAM, LPARAM) {
        EditChannelList();
        return 0;
    }

private:
    void EditChannelList() {
        const auto edited = orv::controls::EditChannelText(widget(), list_, m_inChannels);
        if (!edited) return;
        list_ = *edited;
        SetModifiedFlag();
        FilterAndSend();
    }
    void FilterAndSend() {
        output_ = orv::controls::FilterChannelList(list_, {sortName_ != 0, part_, sortUnit_ != 0, unit_}, m_inChannels);
        SendValueToLinks(2, output_, 0, VALUE_TEXT2);
    }

    std::string list_;
    std::string output_;
    std::int32_t sortName_ = 0;
    std::string part_ = "Сигнал";
    std::int32_t sortUnit_ = 0;
    std::string unit_ = "мВ";
};

ORV_BEGIN_MESSAGE_MAP(COrvChanFieldCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvChanFieldCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvChanFieldCtrl, COrvBasicOle)
ORV_PROPERTY_NOTIFY(1, "Channel", list_, "Список каналов для сортировки", "", OnListSet, .since = 0x10000)
ORV_PROPERTY(2, "SortName", sortName_, "Разрешение сортировки по имени", 0, .since = 0x10001)
ORV_PROPERTY(3, "Name", part_, "Часть имени канала для сортировки", "Сигнал", .since = 0x10001)
ORV_PROPERTY(4, "SortConversion", sortUnit_, "Разрешение сортировки по единице измерения", 0, .since = 0x10001)
ORV_PROPERTY(5, "Conversion", unit_, "Елиница измерения канала для сортировки", "мВ", .since = 0x10001)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvChanFieldCtrl)
