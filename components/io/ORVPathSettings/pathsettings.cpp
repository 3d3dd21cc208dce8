// Suite paths: the eight folders of the suite on eight text outputs, each
// followed by the component's help text (empty as made), read from the path
// control at every switch to run and to edit and at every value other than 0
// on the pulse pin.
#include <array>

#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<float> kPulse{
    {.id = 1, .name = "Импульс", .comment = "Импульс на чтение путей Merilux", .y = 0.5f, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};

// Builds one text output. Its height on the block follows from its id: id 2 sits at 1/9 and id 9
// at 8/9, so the eight outputs are evenly spaced. The cast to float keeps the division from
// truncating to 0.
constexpr orv::kit::Out<std::string> Folder(int id, std::string_view name, std::string_view comment) {
    return orv::kit::Out<std::string>{
        {.id = id, .name = name, .comment = comment, .y = float(id - 1) / 9, .multiLink = true, .hostMark = true}};
}
constexpr auto kInstall = Folder(2, "Merilux", "Корневая директория Merilux");
constexpr auto kConfig = Folder(3, "Config", "Текущий список устройств");
constexpr auto kSignals = Folder(4, "Signals", "Сигналы");
constexpr auto kResult = Folder(5, "Result", "Результаты обработки");
constexpr auto kCorrect = Folder(6, "Correct", "Пользовательские поправки");
constexpr auto kHelp = Folder(7, "Help", "Файлы справки");
constexpr auto kScada = Folder(8, "Corvane", "Директория Corvane");
// Shares its displayed name with the output above; the id, the comment and the folder key tell the
// two apart.
constexpr auto kScadaHelp = Folder(9, "Corvane", "Справка Corvane");
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse, &kInstall, &kConfig, &kSignals, &kResult,
                                                &kCorrect, &kHelp, &kScada, &kScadaHelp};
constexpr orv::kit::Shape kShape{.displayName = "Пути Merilux",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 132,
                                 .version = 0x10000,
                                 .managerPin = false,
                                 .layout = kPins};

// Each output with the key of its folder.
constexpr std::array<std::pair<const orv::kit::Out<std::string>*, const char*>, 8> kFolders{{
    {&kInstall, "InstallLocation"}, {&kConfig, "DirConfig"}, {&kSignals, "DirSignal"}, {&kResult, "DirResult"},
    {&kCorrect, "DirCorrect"}, {&kHelp, "DirHelp"}, {&kScada, "Dirscada"}, {&kScadaHelp, "Dirscadahelp"},
}};

constexpr int kPathControlId = 1001;

}  // namespace

class CORVPathSettingsCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    CORVPathSettingsCtrl() : COrvBasicOle(kShape) {}

    // The help text is emptied and the path control created as a child of this component's window
    // here, ahead of the reads that run mode changes and pulses ask for.
    int OnCreateBlock() override {
        SetsHelpString("");
        paths_.Create("", false, {0, 0, 0, 0}, handle(), kPathControlId);
        return 0;
    }

    // The base class handles the switch first, then the paths are read whichever way the mode
    // changed.
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        ReadPaths();
        return 0;
    }

    void AboutBox() { orv::glue::showAboutBox(); }

protected:
    // There is no edge detection: each nonzero arrival, negative or fractional ones too, reads and
    // sends all eight again.
    void OnPulse(float v) {
        if (v != 0) ReadPaths();
    }

    // The child control goes first, while the base class has not yet closed the component.
    void OnClose(std::uint32_t saveOption) override {
        paths_.DestroyWindow();
        COrvBasicOle::OnClose(saveOption);
    }

private:
    // Works in two passes: all eight folders are fetched before the first is sent, so no output
    // goes out between two reads.
    void ReadPaths() {
        for (std::size_t i = 0; i < kFolders.size(); ++i) {
            // A fresh string each round, so the key table stays untouched whatever the call does
            // with its argument.
            std::string key = kFolders[i].second;
            folders_[i] = paths_.GetPath(key);
        }
        // The help text is joined on without a separator, and only to the sent copy; folders_
        // keeps the bare path, so repeated reads never pile up suffixes.
        for (std::size_t i = 0; i < kFolders.size(); ++i) Send(*kFolders[i].first, folders_[i] + sHelpString);
    }

    CDOrvPath paths_;
    // Entry i belongs to kFolders[i]; both sizes must change together, since the loops run to the
    // size of kFolders.
    std::array<std::string, 8> folders_;
};

ORV_BEGIN_MEMBERS(CORVPathSettingsCtrl, COrvBasicOle)
ORV_ON(kPulse, OnPulse)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVPathSettingsCtrl)
