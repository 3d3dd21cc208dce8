// Folder chooser: the integer 1 on its pulse pin in a run, or the host's
// settings command in either mode, opens the folder dialog at the folder
// held, made absolute. A folder chosen is kept with a separator at its end
// ("/" stays "/"); a cancel keeps the folder it opened at. The folder is
// sent as it is; any value on "Синхро" sends it again.
#include "components/io/common/dialogs/choosers.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<orv::kit::Any> kPulse{
    {.id = 1, .name = "Импульс", .comment = "Показать проводник", .y = 1.0f / 3, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::Out<std::string> kFolder{{.id = 2, .name = "Путь", .comment = "Имя директории", .y = 0.5f, .multiLink = true}};
constexpr orv::kit::In<orv::kit::Any> kSync{
    {.id = 3, .name = "Синхро", .comment = "Отправить имя директории", .y = 2.0f / 3, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse, &kFolder, &kSync};
constexpr orv::kit::Shape kShape{.displayName = "Выбор каталога",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 52,
                                 .version = 0x30000,
                                 .layout = kPins};

}  // namespace

class COrvFolderSelectorCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvFolderSelectorCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    std::string folderName_ = "/";  // the root, as a drive's root was

protected:
    void OnPulse(const orv::kit::Arrival& a) {
        if (Running() && a.valueType == VALUE_INT && a.value == 1) ChooseFolder();
    }
    void OnSync(const orv::kit::Arrival&) { Send(kFolder, folderName_); }
    LRESULT OnEditSettings(WPARAM, LPARAM) {
        ChooseFolder();
        return 0;
    }

private:
    void ChooseFolder() {
        const std::string initial = MakeAbsolutePath(folderName_);
        std::string chosen = orv::io::ChooseFolder({"Выбор директории...", initial});
        if (chosen.empty()) {
            chosen = initial;
        } else if (chosen.back() != '/' && chosen.back() != '\\') {
            chosen += '/';
        }
        folderName_ = chosen;
        SetModifiedFlag();
        Send(kFolder, folderName_);
    }
};

ORV_BEGIN_MESSAGE_MAP(COrvFolderSelectorCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvFolderSelectorCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvFolderSelectorCtrl, COrvBasicOle)
ORV_ON(kPulse, OnPulse)
ORV_ON(kSync, OnSync)
ORV_PROP(1, "FolderName", folderName_, "Путь", .since = 0x10001)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvFolderSelectorCtrl)
