#pragma once
// A scenario's records: its steps (calls on other components of the
// project, or the keywords "Wait", "Execute" and "Break"), the neighbours the
// host handed over, and the scenario variables; and the three forms the steps
// are kept in: the scenario file (".scn"), the ScriptText property, and the
// read-only "Data Base" block of older projects. All three come from outside:
// their readers are bounded and run nothing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/win/types.h"

namespace orv::scripting {

// One neighbour: a component of the page as the host handed it over.
struct naibInfoS {
    win::HWND hwnd = 0;
    std::string name;        // its caption
    std::string scriptName;  // "This" for the scenario itself, else the caption as an identifier
    com::Dispatch* dispatch = nullptr;  // not held: the host keeps its components
};

// One step.
struct ChosenObjectS {
    win::HWND hwnd = 0;  // 0 while unresolved
    std::string objectName;
    std::string scriptName;
    com::Dispatch* dispatch = nullptr;
    std::string function;  // a member, or "Wait", "Execute", "Break"
    std::string kind;      // "method" or "property"
    std::string argTypes;  // "long, LPCOLESTR"; "void"; a property's type
    std::string args;      // values separated by ","; the delay of a "Wait" in milliseconds
    bool deleted = false;       // editor: removed, dropped on OK
    bool targetChosen = false;  // editor: the target was chosen or read from a file
    int row = 0;                // editor: the table row showing it
};

struct varInfoS {
    std::string name;
    std::string value;
};

// Bounds of what a scenario reads.
inline constexpr std::size_t kMaxScenarioSteps = 500;
inline constexpr std::size_t kMaxScenarioField = 64 * 1024;
inline constexpr std::uint64_t kMaxScenarioFileBytes = 8u << 20;

// A step's script name: "This" for the scenario's own caption, else the
// caption as an identifier.
std::string StepScriptName(const std::string& objectName, const std::string& ownCaption);

// Every step whose object name equals a neighbour's name (the last such
// neighbour) takes its window and dispatch; others keep what they had.
void ResolveStepTargets(std::vector<ChosenObjectS>& steps, const std::vector<naibInfoS>& neighbours);

// One line of a scenario file: objectName, kind, function, argTypes, args.
ChosenObjectS ParseScenarioLine(std::string_view line, const std::string& ownCaption,
                                const std::vector<naibInfoS>& neighbours);
// A scenario file's text (a byte-order mark, CR LF or LF): its first 500
// non-empty lines as steps.
std::vector<ChosenObjectS> ParseScenarioText(std::string_view text, const std::string& ownCaption,
                                             const std::vector<naibInfoS>& neighbours);
// The file's text: a UTF-8 byte-order mark, one CR LF line per step not deleted.
std::string ScenarioFileText(const std::vector<ChosenObjectS>& steps);
bool WriteScenarioFile(const std::filesystem::path& file, const std::vector<ChosenObjectS>& steps);
// The file's steps; none when it cannot be read (or is above 8 MB).
std::vector<ChosenObjectS> ReadScenarioFile(const std::filesystem::path& file, const std::string& ownCaption,
                                            const std::vector<naibInfoS>& neighbours);

// The ScriptText property: one LF-ended line of six TAB fields per step
// (objectName, scriptName, function, kind, argTypes, args).
std::string ScriptTextOf(const std::vector<ChosenObjectS>& steps);
// Its put: every LF-ended line a step (unresolved), the text after the last LF dropped.
std::vector<ChosenObjectS> StepsOfScriptText(std::string_view text);

// The variables of a text: one "name TAB value" line each (a line without a
// TAB is a name with an empty value), empty lines skipped, order and
// duplicates kept.
std::vector<varInfoS> ParseVariableList(std::string_view text);

// The "Data Base" block: a 4-byte length, then records of six 130-unit
// UTF-16 fields (scriptName, objectName, function, kind, argTypes, args);
// whole records only, at most 500, those without an object name skipped.
std::vector<ChosenObjectS> ReadDataBase(std::span<const std::uint8_t> block);

}  // namespace orv::scripting
