#pragma once
// The compound-file container of the office formats (a file system inside a
// file: storages and streams), read and written through libgsf. Every stream
// and storage is kept in memory in its original order, so a caller can change
// one stream and write the rest back as it was.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::office {

struct CompoundEntry {
    std::string name;          // UTF-8, as libgsf gives it
    bool storage = false;      // a folder of further entries
    std::string data;          // a stream's bytes
    std::vector<CompoundEntry> children;  // a storage's entries
    std::optional<std::array<std::uint8_t, 16>> classId;  // a storage's class id, when set
};

struct CompoundFile {
    CompoundEntry root;  // the root storage

    // The top-level stream of that name, or nullptr.
    CompoundEntry* stream(const std::string& name);
    const CompoundEntry* stream(const std::string& name) const;
};

// True when bytes start with the container's signature.
bool looksLikeCompoundFile(const std::string& bytes);

// Reads the container from memory; nullopt with the reason in error. The
// streams' total size is bounded by the bytes given (a directory that claims
// more is refused).
std::optional<CompoundFile> parseCompoundFile(const std::string& bytes, std::string& error);

// The container as bytes; false with the reason in error.
bool serializeCompoundFile(const CompoundFile& file, std::string& out, std::string& error);

}  // namespace orv::office
