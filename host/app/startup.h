#pragma once
// Start-up of the Corvane program: what runs before the message loop. The
// outside controls the program was installed with are registered when the
// settings store does not name them yet, the model and the prompts are put in
// place and the main frame is built and shown.

#include <QApplication>
#include <QMetaObject>

#include <filesystem>
#include <memory>

#include "host/model/common.h"
#include "host/app/hostframe.h"
#include "host/shell/mainframe.h"
#include "platform/registry/store.h"

namespace orv::app {

// The program's file version, "2013.3.7.0" style.
const char* ProgramVersionText();

// The folder beside the program that holds the outside controls' libraries (../lib).
std::filesystem::path OutsideControlsFolder();

// Registers the Server, Unit, path and log controls found in folder whose
// classes the settings store does not name with those files. Libraries that
// are missing are left out; the frame reports a missing control itself.
void RegisterOutsideControls(const std::filesystem::path& folder);

// Looks at the settings store's file before anything reads it: a damaged file
// keeps what still reads and is moved aside, and the user is told in a box
// (what was lost, where the damaged file went). Nothing when the file is sound.
void CheckSettingsStore(PromptService& prompts, orv::registry::Store& store);
// Reads of the store look at its file once per turn of the event loop, not
// once per read (the class lookups of a large project read it thousands of
// times); the program's own writes are seen at once. The store must outlive
// the connection (the program's store lives as long as the program).
QMetaObject::Connection FollowSettingsOncePerTurn(orv::registry::Store& store);
// The box's text for what was found.
std::string SettingsDamageText(const orv::registry::StoreDamage& damage);
// Qt's own texts (standard buttons, file dialogs, context menus) in Russian,
// from the translations installed with Qt; false when none could be read.
bool InstallQtTranslations();

// How this program was started: its version and file; the designer, not for automation.
orv::shell::StartupOptions ProgramStartupOptions();

// Builds the designer's main frame over the model and shows it; null when the
// frame could not be built (a missing Server or Unit control), and the program ends.
std::unique_ptr<CCorvaneFrame> StartMainFrame(CCommon& model, PromptService& prompts,
                                                       orv::shell::StartupOptions options);

// The whole program: the outside controls' registration, the application
// object (designer or compiled project, the main frame, the project file of
// the command line) and the message loop. The exit code.
int RunHost(QApplication& app);

}  // namespace orv::app
