#pragma once
// The file components write only where the settings allow (see
// platform/fileio/writecheck.h) and say in the event log what they refused
// or could not do. Header only: a component that includes it links
// corvane_writecheck and the framework.

#include <filesystem>
#include <functional>
#include <string>

#include "framework/eventlog.h"
#include "platform/fileio/writecheck.h"

namespace orv::io {

// One warning line of a file component in the event log.
inline void ReportFileTrouble(const std::string& caption, const std::string& what) {
    orv::eventlog::reportEvent({.source = orv::eventlog::kSourceOrv,
                                .type = orv::eventlog::EVENTLOG_WARNING_TYPE,
                                .category = 0,
                                .eventId = orv::eventlog::kEventIdOrv,
                                .strings = {caption + ": " + what}});
}

// Any regular file is one of the component's own (a text it appends to or replaces).
inline bool AnyRegularFile(const std::filesystem::path&) { return true; }

// Whether the component may write the file a project names; a refusal is logged.
inline bool MayWrite(const std::string& caption, const std::string& path,
                     const std::function<bool(const std::filesystem::path&)>& ownKind = AnyRegularFile) {
    const auto check = orv::fileio::CheckWrite(path, ownKind);
    if (check == orv::fileio::WriteCheck::Allowed) return true;
    ReportFileTrouble(caption, "файл " + path + " не записан: " + orv::fileio::WriteCheckText(check));
    return false;
}

}  // namespace orv::io
