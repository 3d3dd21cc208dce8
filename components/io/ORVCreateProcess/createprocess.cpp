// Start a program by name: in a run, the integer 1 on the pulse pin starts
// fileName (made absolute, taken as it is, never looked for on the PATH)
// with the arguments of fileParametr split at blanks ("…" keeps blanks in
// one), as an argument list no shell reads; a file that is not executable
// opens with the desktop's program for it. Any other value closes the
// program it started (SIGTERM, then SIGKILL 5 s later), as does a second
// start and the component's own close. Only an existing regular file is
// started, with at most 32 KiB of arguments; what is refused is said in the
// event log with its reason, and each start with its arguments. The script
// methods ShellExecute and ShellKill do the same with the file as given.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "components/io/common/dialogs/choosers.h"
#include "components/io/common/filecheck.h"
#include "framework/eventlog.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"
#include "platform/process/process.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<orv::kit::Any> kPulse{
    {.id = 1, .name = "Импульс", .comment = "Команда на запуск программы", .y = 0.5f, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse};
constexpr orv::kit::Shape kShape{.displayName = "Запуск программы по имени",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 45,
                                 .version = 0x30000,
                                 .layout = kPins};

// The most an argument list may hold, the program's name with it.
constexpr std::size_t kMaxArgumentBytes = 32 * 1024;

// What a file named for a start is.
enum class Kind { Executable, Document, Refused };

// The kind of the file, or why it is refused.
Kind KindOf(const std::string& path, std::string& why) {
    if (path.empty()) {
        why = "имя файла не задано";
        return Kind::Refused;
    }
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        why = "файл " + path + " не найден";
        return Kind::Refused;
    }
    if (!S_ISREG(st.st_mode)) {
        why = path + " не является обычным файлом";
        return Kind::Refused;
    }
    return ::access(path.c_str(), X_OK) == 0 ? Kind::Executable : Kind::Document;
}

// The argument list as one line of the log, each argument with a blank in quotes.
std::string ArgumentLine(const std::string& program, const std::vector<std::string>& args) {
    std::string line = program;
    for (const std::string& a : args) line += a.find(' ') == std::string::npos ? " " + a : " \"" + a + "\"";
    return line;
}

}  // namespace

class CORVCreateProcessCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    CORVCreateProcessCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    // Starts the file as given (relative to the current folder) when it is an
    // executable regular file.
    void ShellExecute(const std::string& file, const std::string& parameters) {
        std::string why;
        const Kind kind = KindOf(file, why);
        if (kind == Kind::Document) why = file + " не является исполняемым файлом";
        if (kind != Kind::Executable) {
            Refuse(why);
            return;
        }
        Start(file, parameters);
    }
    // Closes the program started last, when it still runs.
    void ShellKill(const std::string&) { child_.Close(); }

    std::string fileName_;
    std::string fileParameter_;

protected:
    void OnPulse(const orv::kit::Arrival& a) {
        if (!Running()) return;
        if (a.valueType != VALUE_INT || a.value != 1) {
            ShellKill({});
            return;
        }
        const std::string path = MakeAbsolutePath(fileName_);
        std::string why;
        switch (KindOf(path, why)) {
        case Kind::Executable: Start(path, fileParameter_); break;
        case Kind::Document:
            if (!orv::io::OpenWithDesktop(path)) Refuse(path + " не открывается программой рабочего стола");
            break;
        case Kind::Refused: Refuse(why); break;
        }
    }

    void OnClose(std::uint32_t saveOption) override {
        ShellKill({});
        COrvBasicOle::OnClose(saveOption);
    }

private:
    void Start(const std::string& program, const std::string& parameters) {
        const std::vector<std::string> args = orv::process::SplitArguments(parameters);
        std::size_t bytes = program.size() + 1;
        for (const std::string& a : args) bytes += a.size() + 1;
        if (bytes > kMaxArgumentBytes) {
            Refuse("аргументы " + program + " длиннее " + std::to_string(kMaxArgumentBytes) + " байт");
            return;
        }
        child_.Close();  // the program started before is closed first
        std::string error;
        if (!child_.Start(program, args, &error, orv::process::ChildProcess::Lookup::AsGiven)) {
            Refuse(program + " не запущен: " + error);
            return;
        }
        orv::eventlog::reportEvent({.source = orv::eventlog::kSourceOrv,
                                    .type = orv::eventlog::EVENTLOG_INFORMATION_TYPE,
                                    .category = 0,
                                    .eventId = orv::eventlog::kEventIdOrv,
                                    .strings = {Caption + ": запущена программа " + ArgumentLine(program, args) +
                                                " (pid " + std::to_string(child_.pid()) + ")"}});
    }
    void Refuse(const std::string& why) { orv::io::ReportFileTrouble(Caption, "программа не запущена: " + why); }

    orv::process::ChildProcess child_;
};

ORV_BEGIN_MEMBERS(CORVCreateProcessCtrl, COrvBasicOle)
ORV_ON(kPulse, OnPulse)
ORV_PROP(1, "fileName", fileName_, "Имя файла для запуска")
ORV_PROP(2, "fileParametr", fileParameter_, "Параметр к запускаемому файлу")
ORV_DISP_METHOD(3, "ShellExecute", ShellExecute)
ORV_DISP_METHOD(4, "ShellKill", ShellKill)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVCreateProcessCtrl)
