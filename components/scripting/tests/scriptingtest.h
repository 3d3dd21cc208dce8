#pragma once
// What several of the scripting tests share: a file's whole content, and a
// registered class known by its id and ProgID alone.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/com/class_registry.h"

namespace scriptingtest {

// The file's whole content; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A registered class known by its id and ProgID alone.
inline orv::com::ClassInfo ClassNamed(const orv::com::Guid& clsid, const char* progId) {
    orv::com::ClassInfo info;
    info.clsid = clsid;
    info.progId = progId;
    return info;
}

}  // namespace scriptingtest
