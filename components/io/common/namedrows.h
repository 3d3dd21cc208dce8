#pragma once
// Member rows of components whose type library names a member otherwise than
// their dispatch map does: scripts reach the member by either name, the
// member catalogue (and so the properties pane and the project file) shows
// the type library's. Rows of the kit's form (framework/kit.h); header only, no Qt.

#include "framework/kit.h"

// A data member as a property: ORV_NAMED_PROP(id, "DispatchName", "LibraryName",
// member_, "Сохраняется как", notify, options...), notify nullptr or &ThisClass::Fn.
#define ORV_NAMED_PROP(id, script, library, member, persisted, notify, ...)                                    \
    ::orv::kit::Member{                                                                                          \
        ::orv::com::detail::libraryNamed(                                                                        \
            ::orv::kit::detail::documented(                                                                      \
                ::orv::kit::detail::dataEntry<ThisClass, &ThisClass::member, notify>(id, script),                \
                ::orv::kit::Options{__VA_ARGS__}),                                                               \
            library),                                                                                            \
        ::orv::kit::detail::memberRow<ThisClass, &ThisClass::member>(                                            \
            ::orv::kit::detail::initialisedRow(persisted, ::orv::kit::Options{__VA_ARGS__},                      \
                                               &::orv::kit::detail::exchangeMember<ThisClass, &ThisClass::member>), \
            id, true)},

// A property reached through its accessors and persisted from its member.
#define ORV_NAMED_PROP_EX(id, script, library, getter, setter, member, persisted, ...)                          \
    ::orv::kit::Member{                                                                                          \
        ::orv::com::detail::libraryNamed(                                                                        \
            ::orv::kit::detail::documented(                                                                      \
                ::orv::kit::detail::accessorEntry<&ThisClass::getter, &ThisClass::setter, ThisClass,             \
                                                  &ThisClass::member>(id, script),                               \
                ::orv::kit::Options{__VA_ARGS__}),                                                               \
            library),                                                                                            \
        ::orv::kit::detail::memberRow<ThisClass, &ThisClass::member>(                                            \
            ::orv::kit::detail::initialisedRow(persisted, ::orv::kit::Options{__VA_ARGS__},                      \
                                               &::orv::kit::detail::exchangeMember<ThisClass, &ThisClass::member>), \
            id, true)},

// A method: ORV_NAMED_METHOD(id, "DispatchName", "LibraryName", Fn).
#define ORV_NAMED_METHOD(id, script, library, fn) \
    ::orv::kit::Member{::orv::com::detail::libraryNamed(::orv::com::detail::method<&ThisClass::fn>(id, script), library)},
