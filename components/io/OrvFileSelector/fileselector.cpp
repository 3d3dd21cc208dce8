// File chooser: the integer 1 on its pulse pin in a run, or the host's
// settings command in either mode, opens the file dialog at the name held;
// the name chosen (empty for a cancel) is kept and sent, followed by the
// component's help text. Any value on "Синхро" sends the name again.
#include "components/io/common/dialogs/choosers.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<orv::kit::Any> kPulse{
    {.id = 1, .name = "Импульс", .comment = "Показать проводник", .y = 1.0f / 3, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::Out<std::string> kFile{{.id = 2, .name = "Файл", .comment = "Имя файла", .y = 0.5f, .multiLink = true}};
constexpr orv::kit::In<orv::kit::Any> kSync{
    {.id = 3, .name = "Синхро", .comment = "Отправить имя файла", .y = 2.0f / 3, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse, &kFile, &kSync};
constexpr orv::kit::Shape kShape{.displayName = "Выбор файла",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 52,
                                 .version = 0x10000,
                                 .layout = kPins};

}  // namespace

class COrvFileSelectorCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvFileSelectorCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    std::string fileName_;

protected:
    void OnPulse(const orv::kit::Arrival& a) {
        if (Running() && a.valueType == VALUE_INT && a.value == 1) ChooseFile();
    }
    void OnSync(const orv::kit::Arrival&) { Send(kFile, fileName_ + sHelpString); }
    LRESULT OnEditSettings(WPARAM, LPARAM) {
        ChooseFile();
        return 0;
    }

private:
    void ChooseFile() {
        orv::io::FileRequest request;
        request.kind = orv::io::FileRequest::Kind::Open;
        request.defaultName = MakeAbsolutePath(fileName_);
        request.filter = "Файл (*.*)|*.*|";
        fileName_ = orv::io::ChooseFile(request);
        SetModifiedFlag();
        Send(kFile, fileName_ + sHelpString);
    }
};

ORV_BEGIN_MESSAGE_MAP(COrvFileSelectorCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvFileSelectorCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvFileSelectorCtrl, COrvBasicOle)
ORV_ON(kPulse, OnPulse)
ORV_ON(kSync, OnSync)
ORV_PROP(1, "FileName", fileName_, "Путь", .since = 0x10000)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvFileSelectorCtrl)
