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

constexpr orv::kit::In<std::int32_t> kPulse{{.id = 1, .name = "Импульс", .comment = "Корректировка списка каналов"}};
// The list goes out as one text of the channels' kind.
constexpr orv::kit::Out<std::string> kChannels{{.id = 2,
                                                .name = "Каналы",
                                                .comment = "На выходе отсортированный список каналов",
                                                .type = OUT_POLYSIGNAL,
                                                .value = VALUE_TEXT2,
                                                .multiLink = true,
                                                .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse, &kChannels};
constexpr orv::kit::Shape kShape{.displayName = "Список каналов",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 45, .version = 0x30000,
                                 .serverClient = true, .layout = kPins};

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
    // A pulse of 1 in a run opens the sheet.
    void OnPulse(std::int32_t v) {
        if (!Running() || v != 1) return;
        EditChannelList();
        // A latching button linked here takes it as the order to return to released.
        SendAs(kPulse, 0, "setStatus", 0, VALUE_INT);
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
        SendAs(kChannels, 0, output_, 0, VALUE_TEXT2);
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
ORV_ON(kPulse, OnPulse)
ORV_PROP_NOTIFY(1, "Channel", list_, "Список каналов для сортировки", OnListSet, .since = 0x10000)
ORV_PROP(2, "SortName", sortName_, "Разрешение сортировки по имени", .since = 0x10001)
ORV_PROP(3, "Name", part_, "Часть имени канала для сортировки", .since = 0x10001)
ORV_PROP(4, "SortConversion", sortUnit_, "Разрешение сортировки по единице измерения", .since = 0x10001)
ORV_PROP(5, "Conversion", unit_, "Елиница измерения канала для сортировки", .since = 0x10001)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvChanFieldCtrl)
