#pragma once
// What the main frame is given by the program that starts it, and the small
// services of the shell that do not belong to one window: the outside
// controls' class ids, the factory that makes those controls, the suite's
// folders, the data server's connect-error texts and the program's version.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ole/olecontrol.h"

namespace orv::shell {

// Class ids of the outside controls the main frame creates.
inline constexpr const char* kLogControlClsid = "{D1394A2C-0FEB-46AC-8058-B7B2BCD1AC5E}";
inline constexpr const char* kPathControlClsid = "{81A7C169-2312-4D88-A87A-82C2FBA700E8}";
inline constexpr const char* kServerControlClsid = "{F563E0CD-C570-411B-BE7E-8C45A1702895}";
inline constexpr const char* kUnitControlClsid = "{81485D29-20E5-4356-8061-A3552FE20ADC}";

// Makes one outside control (no window yet) by class id; controlId is the id
// the frame will give its window. Null when the control cannot be made.
using ControlFactory = std::function<orv::com::Ref<COleControl>(std::string_view clsid, int controlId)>;
// The factory of the class registry (createControl).
ControlFactory registeredControls();

// A program file version: 2013.3.7.0 is {2013, 3, 7, 0}.
struct FileVersion {
    int major = 0;
    int minor = 0;
    int build = 0;
    int revision = 0;
};
// "2013.3.7.0" (missing parts are 0); nothing for a text that is not a version.
std::optional<FileVersion> ParseFileVersion(std::string_view text);

// What the program tells the frame about how it was started. The compiled-mode
// values are read by the application object from the project that a compiled
// program carries.
struct StartupOptions {
    bool automation = false;      // started embedded or for automation
    bool compiledProject = false;  // the program carries a compiled project
    bool asDialog = false;
    bool asFullWindowMax = false;
    int cx = 498;
    int cy = 400;
    FileVersion version;
    // The program file: its MD5 is shown on the splash.
    std::string programFile;
    int splashMs = 5000;
};

// The suite's folders the frame finds at creation; empty when the path
// control could not be created. Each ends with '/'.
struct HostFolders {
    std::string scada;    // install + "scada/": library description, ignore list, clipboard, templates
    std::string install;  // "InstallLocation"
    std::string appData;  // "DirScadaAppData" of the suite's key: default folder of the project dialogs
    std::string config;   // "DirConfig": autosave and saved compiled configurations

    // The process's folders, written by the main frame at creation.
    static HostFolders& process();
};

// "DirScadaAppData" of the suite's key in the settings store; empty when the
// key or the value is missing.
std::string ReadScadaAppDataFolder();

// The phrase the data server's connect code appends to the frame's title, or
// null for a code that is not shown (-5, -6 and every unknown code).
const char* ServerConnectErrorPhrase(int code);

// Texts of the frame.
inline constexpr const char* kCaptionAttention = "Внимание";
inline constexpr const char* kFrameTitle = "SCADA-система CORVANE";
inline constexpr const char* kCannotCreateServer = "Невозможно создать Компонент Server";
inline constexpr const char* kServerNotFound = "Компонент Server не может быть найден";
inline constexpr const char* kCannotCreateUnit = "Невозможно создать Компонент Unit";
inline constexpr const char* kLogNoPathControl = "Невозможно создать ActiveX компонент OrvPath.ocx";
inline constexpr const char* kLogNoServerControl =
    "Невозможно создать ActiveX компонент SRV.ocx, программа Corvane.exe закрыта.";
inline constexpr const char* kLogNoUnitControl =
    "Невозможно создать ActiveX компонент Unit.ocx, программа Corvane.exe закрыта.";

// Log levels and event ids of the host's start-up lines.
inline constexpr int kLogError = 1;
inline constexpr int kLogWarning = 2;
inline constexpr int kLogInformation = 4;
inline constexpr std::uint32_t kEventIdStartup = 0xC0020008;
inline constexpr std::uint32_t kEventIdOther = 0xC002000C;

}  // namespace orv::shell
