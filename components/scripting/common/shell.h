#pragma once
// The programs a script starts: one at a time, through the system's child
// processes (platform/process), found on PATH and killed at once. A child
// outlives the component that started it.

#include "platform/process/process.h"

namespace orv::scripting {

using orv::process::ChildProcess;
using orv::process::SplitArguments;

}  // namespace orv::scripting
