#pragma once
// The member tables of the office stand-ins' objects: every member takes and
// gives variants and is reached through the object's own invoke; the tables
// give scripts the names.

#include <cstddef>

#include "platform/com/dispatch.h"

namespace orv::office::standin {

constexpr com::DispatchEntry method(com::DispId id, const char* name) {
    return com::DispatchEntry{id, name, com::MemberKind::Method, com::VT_VARIANT, nullptr, 0, nullptr, nullptr, nullptr};
}
constexpr com::DispatchEntry property(com::DispId id, const char* name) {
    return com::DispatchEntry{id, name, com::MemberKind::Property, com::VT_VARIANT, nullptr, 0, nullptr, nullptr, nullptr};
}

inline const com::DispatchTable& baseTable() { return com::Dispatch::staticDispatchMap(); }

template <std::size_t N>
constexpr com::DispatchTable tableOf(const com::DispatchEntry (&entries)[N]) {
    return com::DispatchTable(&baseTable, entries, N);
}

}  // namespace orv::office::standin
