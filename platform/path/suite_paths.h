#pragma once
// The folders of the suite by key, as the path control answers them:
//
//   "InstallLocation"  $XDG_DATA_HOME/corvane/          (~/.local/share)
//   "DirConfig"        $XDG_CONFIG_HOME/corvane/        (~/.config)
//   "DirSignal"        $XDG_DATA_HOME/corvane/signals/
//   "DirResult"        $XDG_STATE_HOME/corvane/results/ (~/.local/state)
//   "DirCorrect"       $XDG_DATA_HOME/corvane/corrections/
//   "DirHelp"          $XDG_DATA_HOME/corvane/help/
//   "Dirscada"         $XDG_DATA_HOME/corvane/scada/
//   "Dirscadahelp"     $XDG_DATA_HOME/corvane/scada/help/
//
// The settings store may override each under the suite's key (a string value
// named like the key). An override may be written with '/' or '\'; an
// absolute one is taken as it stands, a relative one lies under the
// installation folder and may not climb out of it; one that names no folder
// of this system (a drive letter, a control character, a climb out) is
// ignored. A folder is created when it is asked for and does not exist.
// Every answer ends with '/'.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::registry {
class Store;
}

namespace orv::path {

// The keys the path control answers, in their customary order.
const std::vector<std::string>& folderKeys();

// The folder of the key, created when missing; nothing (error says why) for
// a key the suite does not know. A folder that cannot be created is still
// answered (error says why), so the caller's own file error names it.
std::optional<std::string> folderOf(std::string_view key, std::string* error = nullptr);
std::optional<std::string> folderOf(std::string_view key, registry::Store& store, std::string* error = nullptr);

// The default folder of a key, without overrides and without creating it.
std::optional<std::filesystem::path> defaultFolderOf(std::string_view key);

}  // namespace orv::path
