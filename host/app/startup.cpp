/*
 * Brings the program up in a fixed order: Qt's Russian texts, the check of the settings store, its
 * once-per-turn reading, the outside controls, and last the application object with its message
 * loop. RunHost drives this chain. The settings store is the state the steps share: its check has
 * to come before the first read, and the registration of the controls looks classes up in it. A
 * missing translation or a control that cannot be registered is printed to stderr, and the start
 * goes on.
 */
#include "host/app/startup.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <cstdio>

#include "host/app/application.h"
#include "host/design/glrenderer.h"
#include "host/shell/prompts.h"
#include "platform/com/class_registry.h"

namespace orv::app {

namespace {

// The grid control stand-in's class id (the table-editing components' grid).
constexpr const char* kGridControlClsid = "{6262D3A0-531B-11CF-91F6-C2863C385E30}";

// A library's file name inside the controls' folder and the class id it stands for. The id serves
// to look the class up; the registering is left to the library's own registerServer.
struct OutsideControl {
    const char* file;
    const char* clsid;
};

constexpr OutsideControl kOutsideControls[] = {
    {"libSRV.so", orv::shell::kServerControlClsid},
    {"libUnit.so", orv::shell::kUnitControlClsid},
    {"libOrvPath.so", orv::shell::kPathControlClsid},
    {"libOrvWindowsLog.so", orv::shell::kLogControlClsid},
    // The grid the table-editing components create inside themselves.
    {"libGridCtrl.so", kGridControlClsid},
    // The controls the selectors host: the indicator, the line selector and the knob.
    {"libOrvIndicatorCtrl.so", "{AC57B299-749C-4D02-81B3-1A8D1BB9C0E9}"},
    {"libOrvLineSelectorCtrl.so", "{001CEE2A-E7A9-4CB0-AE16-74793C31ACC0}"},
    {"libOrvKnobCtrl.so", "{8352EDFE-28C3-4012-90BC-43B0AF7B7E57}"},
    // The level slider the synchronous generator's settings pages host.
    {"libOrvLevelSliderCtrl.so", "{4106A107-CBAA-42E6-9AD7-FAC7582D94D5}"},
    // The "Word.Application" the report's Word scripts create.
    {"libOrvWordApp.so", "{6B0F7A51-2C3E-4D8A-9E41-5A37C218D064}"},
    // The serial-port control the RS-232 interface hosts.
    {"libOrvCommCtrl.so", "{648A5600-2C6E-101B-82B6-000000000014}"},
    // The "Excel.Application" the Excel chain and the report's Excel script create.
    {"libOrvExcelApp.so", "{3C8E2B74-91D5-4A6F-B207-6E1A58C39D40}"},
};

}  // namespace

const char* ProgramVersionText() { return CORVANE_FILE_VERSION; }

// Goes up two levels from the program's file, so /opt/corvane/bin/Corvane gives /opt/corvane/lib.
// Qt needs the application object to exist before it can tell the path.
std::filesystem::path OutsideControlsFolder() {
    const std::filesystem::path program = QCoreApplication::applicationFilePath().toStdString();
    return program.parent_path().parent_path() / "lib";
}

void RegisterOutsideControls(const std::filesystem::path& folder) {
    orv::com::ClassRegistry registry;
    for (const OutsideControl& control : kOutsideControls) {
        std::error_code ec;
        // The path is compared with the registered one by its spelling further down, so links and
        // dots are resolved first. The error_code form reports a bad path without throwing.
        const std::filesystem::path file = std::filesystem::weakly_canonical(folder / control.file, ec);
        if (ec || !std::filesystem::is_regular_file(file, ec)) continue;
        orv::com::Guid clsid;
        if (orv::com::failed(orv::com::clsidFromString(control.clsid, clsid))) continue;
        // A library is loaded only when its class is unknown or registered with another file, so a
        // start where nothing has changed opens none of them.
        if (auto known = registry.find(clsid); known && known->file == file) continue;
        std::shared_ptr<orv::com::ComponentLibrary> library;
        std::string why;
        // A library can open and still have no registerServer, hence the second test. Either way
        // this control alone is skipped.
        if (orv::com::failed(orv::com::ComponentLibrary::open(file, library, &why)) || !library->registerServer) {
            std::fprintf(stderr, "Corvane: %s: %s\n", file.c_str(), why.c_str());
            continue;
        }
        if (orv::com::failed(library->registerServer()))
            std::fprintf(stderr, "Corvane: %s could not be registered\n", file.c_str());
    }
}

std::string SettingsDamageText(const orv::registry::StoreDamage& damage) {
    using Kind = orv::registry::StoreDamage::Kind;
    const std::string file = damage.file.string();
    // An empty setAsideAs means the file could not be renamed. The sentence goes into the Damaged
    // and TooLarge texts; the other two kinds say themselves that nothing will be saved.
    const std::string aside = damage.setAsideAs.empty()
                                  ? std::string("Его не удалось переименовать: настройки этого сеанса не будут сохранены.")
                                  : "Он сохранён как " + damage.setAsideAs.string() + ".";
    switch (damage.kind) {
    case Kind::Damaged:
        return "Файл настроек повреждён: " + file + "\nНе прочитано строк: " + std::to_string(damage.badLines) +
               " (первая — строка " + std::to_string(damage.firstBadLine) +
               "); все остальные настройки сохранены.\n" + aside;
    // The shift turns bytes into megabytes: a limit of 8388608 would be shown as 8.
    case Kind::TooLarge:
        return "Файл настроек больше " + std::to_string(orv::registry::kMaxFileBytes >> 20) + " МБ и не прочитан: " +
               file + "\nНастройки начаты заново. " + aside;
    case Kind::NotAFile:
        return "Файл настроек не является обычным файлом: " + file +
               "\nНастройки не прочитаны и не будут сохранены.";
    case Kind::Unreadable:
        return "Файл настроек недоступен для чтения: " + file + "\nНастройки не прочитаны и не будут сохранены.";
    }
    // Reached by a kind outside the four cases; the box then still names the file.
    return file;
}

void CheckSettingsStore(PromptService& prompts, orv::registry::Store& store) {
    if (const std::optional<orv::registry::StoreDamage> damage = store.CheckFile())
        prompts.show(0, SettingsDamageText(*damage), "Внимание", PromptService::kOk);
}

bool InstallQtTranslations() {
    // Set after a successful load alone: later calls then return at once, while a failed load is
    // tried again.
    static QTranslator* translator = nullptr;
    if (translator) return true;
    // The application object is the Qt parent and owns the translator, so a delete by hand is
    // needed just for a failed load.
    auto* loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        std::fprintf(stderr, "Corvane: Qt's Russian translations are not installed (qtbase_ru.qm)\n");
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    return true;
}

orv::shell::StartupOptions ProgramStartupOptions() {
    orv::shell::StartupOptions options;
    // A version text that does not parse gives a default FileVersion and does not stop the start.
    options.version = orv::shell::ParseFileVersion(ProgramVersionText()).value_or(orv::shell::FileVersion{});
    options.programFile = QCoreApplication::applicationFilePath().toStdString();
    return options;
}

std::unique_ptr<CCorvaneFrame> StartMainFrame(CCommon& model, PromptService& prompts,
                                              orv::shell::StartupOptions options) {
    // Static, so the settings outlive the frame built with them; later calls share the same
    // object.
    static orv::compile::StartupSettings designer;
    model.SetPromptService(&prompts);
    auto frame = std::make_unique<CCorvaneFrame>(model, prompts, std::move(options), designer);
    // Any result but 0 is a failure: the unique_ptr destroys the frame before it was ever shown.
    if (frame->Create() != 0) return nullptr;
    orv::design::CGlRenderer::PrepareWindow(frame.get());
    frame->show();
    return frame;
}

QMetaObject::Connection FollowSettingsOncePerTurn(orv::registry::Store& store) {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return {};  // no event loop: every read looks, as without
    // Switched on only once a dispatcher is found, because its signal is what tells the store that
    // a new turn has begun.
    store.CheckOncePerTurn(true);
    // Qt emits awake when the event loop returns from a wait, which serves here as the start of a
    // turn.
    return QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&store] { store.NewTurn(); });
}

int RunHost(QApplication& app) {
    // Qt's texts in Russian before the first box.
    InstallQtTranslations();
    // Declared ahead of the application object, so it is still there while that object is
    // destroyed.
    orv::shell::MessageBoxPrompts prompts;
    // Before the first read: everything the program knows of its classes is in the store.
    CheckSettingsStore(prompts, orv::registry::Store::instance());
    FollowSettingsOncePerTurn(orv::registry::Store::instance());
    RegisterOutsideControls(OutsideControlsFolder());
    CCommon& model = CCommon::instance();
    std::vector<std::string> arguments;
    const QStringList args = app.arguments();
    // Starts at 1 because entry 0 is the program itself.
    for (qsizetype i = 1; i < args.size(); ++i) arguments.push_back(args.at(i).toStdString());
    // Stays the exit code when the message loop is not entered, also after a run that only
    // unregisters the class.
    int code = 1;
    {
        CCorvane2App application(model, prompts, QCoreApplication::applicationFilePath().toStdString(),
                                 std::move(arguments));
        if (application.DetectStartMode() && application.InitInstance()) code = app.exec();
        // Runs as well when the start was refused, and before the application object goes.
        application.ExitInstance();
    }
    return code;
}

}  // namespace orv::app
