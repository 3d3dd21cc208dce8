/*
 * Joins text and identifier, or leaves the identifier out, by one atomic flag; relaxed order is
 * enough because the flag guards no other data.
 */
#include "framework/helptext.h"

#include <atomic>

namespace orv {

namespace {
std::atomic<bool> g_appended{true};
}

std::string WithHelpText(const std::string& text, const std::string& help) {
    return g_appended.load(std::memory_order_relaxed) ? text + help : text;
}

bool HelpTextAppended() { return g_appended.load(std::memory_order_relaxed); }

void SetHelpTextAppended(bool on) { g_appended.store(on, std::memory_order_relaxed); }

}  // namespace orv
