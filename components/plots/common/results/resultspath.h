#pragma once
// Where a plot writes its results file (".dtu") when the operator or a pin
// asks for a recording: the file name made absolute with ".dtu" added; with
// no name, a save dialog asks for one (the writer's default name offered);
// the folder is made when no file exists there yet. The file itself is
// written with orv::dtu::Writer or orv::dtu::WriteCanonical.

#include <functional>
#include <string>

#include "framework/orvpath.h"

namespace orv::plots {

// The name made absolute from the current folder, ".dtu" appended unless the
// name holds it already; an empty name stays empty.
std::string MakeDtuPath(const std::string& name);

// Asks for a results file to write: default extension "dtu", the default
// file name offered, the results filter, overwrite confirmed, the folder must
// exist. Empty when the operator cancels.
std::string AskResultsPath(const std::string& defaultName);

// The path of the file to write: MakeDtuPath of name, or the dialog's answer
// when that is empty; the folder of a file that does not exist yet is
// created. Empty when the operator cancelled (nothing is to be written).
std::string ResolveResultsPath(const std::string& name, const std::string& defaultName);

// The same rule for another kind of file: the name made absolute with ext
// (".gru") appended unless it holds it, or the dialog's answer (its default
// name, the default extension ext without its dot, the "text|pattern|" filter).
std::string ResolveSavePath(const std::string& name, const std::string& ext, const std::string& defaultName,
                            const std::string& pipeFilter);

// The path a pin pulse writes to. A run goes on unattended, so no dialog
// asks: the name's path as ResolveSavePath makes it, or with no name the
// default name in the suite's results folder ("DirResult"), a path then
// logged (the host's log and the event log) with the component's caption.
// Empty when there is no results folder to write to (that is logged too).
std::string PulseSavePath(const std::string& name, const std::string& ext, const std::string& defaultName,
                          const std::string& caption);
std::string PulseResultsPath(const std::string& name, const std::string& defaultName, const std::string& caption);

// The filter in the file dialog's form: the one routine of framework/orvpath.h.
using ::DialogFilter;

}  // namespace orv::plots
