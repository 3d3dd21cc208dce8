// The program's heap on huge pages, where the system gives them on request.
//
// Opening a project of thousands of components fills a heap of a few hundred
// megabytes at once; in pages of 4 KiB that is tens of thousands of page
// faults, a fifth of the opening's time. The C library's allocator asks for
// huge pages when its tunable says so, and it reads its tunables only when a
// process starts: so the program starts itself once more with the tunable
// added, before it has done anything else; once started again, it gives back
// the environment it was given, so what it starts sees no change.

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

// The tunables to start again with, given the current ones (null: none set)
// and the system's transparent huge page setting (the text of
// /sys/kernel/mm/transparent_hugepage/enabled); nothing when a new start
// would gain nothing: the huge pages are given always, never, or the wish is
// there already (it may have been set to 0 on purpose).
std::optional<std::string> HugePageTunables(const char* tunables, std::string_view transparentHugePages);

// Starts the program again with the tunable when that gains something; returns
// (and the program goes on as it is) when it does not or cannot.
void StartWithHugePageHeap(char** argv);

}  // namespace orv::app
