/*
 * Hands out zeroed arrays in three kinds and keeps track of which window asked for each. A
 * buffer's number is its position in the list of its kind, so freeing empties an entry but leaves
 * it in place; erasing one would shift the numbers after it. Allocate sweeps out the buffers of
 * vanished windows before it adds a new one.
 */
#include "host/sink/sharedbuffers.h"

#include <new>

#include "platform/win/window.h"

namespace orv::sink {

// At most one of the three pointers is set, so null marks an entry as released.
void* SharedBuffers::Entry::address() const {
    if (floats) return floats.get();
    if (strings) return strings.get();
    if (doubles) return doubles.get();
    return nullptr;
}

void SharedBuffers::Entry::release() {
    floats.reset();
    strings.reset();
    doubles.reset();
    count = 0;
}

std::vector<SharedBuffers::Entry>& SharedBuffers::list(Kind kind) {
    return kind == Kind::Float ? floats_ : kind == Kind::String ? strings_ : doubles_;
}

const std::vector<SharedBuffers::Entry>& SharedBuffers::list(Kind kind) const {
    return kind == Kind::Float ? floats_ : kind == Kind::String ? strings_ : doubles_;
}

// A refused count returns before the sweep. When memory runs out no entry is added, so no number
// is used up.
SharedBuffers::Lent SharedBuffers::Allocate(Kind kind, orv::win::HWND owner, std::int32_t count) {
    if (count <= 0 || count > kMaxCount) return {};
    ReleaseGone();
    Entry e;
    e.owner = owner;
    e.count = count;
    const auto n = std::size_t(count);
    switch (kind) {
    case Kind::Float: e.floats.reset(new (std::nothrow) float[n]()); break;
    case Kind::String: e.strings.reset(new (std::nothrow) std::string[n]); break;
    case Kind::Double: e.doubles.reset(new (std::nothrow) double[n]()); break;
    }
    if (!e.address()) return {};
    std::vector<Entry>& l = list(kind);
    // Moving the entry moves only the owning pointer. The array stays where it is when the vector
    // grows, so addresses lent earlier remain valid.
    l.push_back(std::move(e));
    return {std::int32_t(l.size() - 1), l.back().address()};
}

// Accepts any number of the kind; one out of range is ignored, and a second discard finds an entry
// already empty.
void SharedBuffers::Discard(Kind kind, std::int32_t number) {
    std::vector<Entry>& l = list(kind);
    if (number >= 0 && std::size_t(number) < l.size()) l[std::size_t(number)].release();
}

void SharedBuffers::ReleaseOwner(orv::win::HWND owner) {
    if (!owner) return;
    for (auto* l : {&floats_, &strings_, &doubles_})
        for (Entry& e : *l)
            if (e.owner == owner) e.release();
}

void SharedBuffers::ReleaseGone() {
    // Window handles are never given twice, so a gone window's buffers have
    // no one left to use them.
    for (auto* l : {&floats_, &strings_, &doubles_})
        for (Entry& e : *l)
            if (e.address() && !orv::win::IsWindow(e.owner)) e.release();
}

// Drops the entries themselves, unlike the release methods, so numbering starts at 0 again.
void SharedBuffers::Clear() {
    floats_.clear();
    strings_.clear();
    doubles_.clear();
}

std::size_t SharedBuffers::held() const {
    std::size_t n = 0;
    for (const auto* l : {&floats_, &strings_, &doubles_})
        for (const Entry& e : *l) n += e.address() ? 1 : 0;
    return n;
}

std::size_t SharedBuffers::bytesHeld() const {
    std::size_t n = 0;
    for (const Entry& e : floats_) n += e.floats ? std::size_t(e.count) * sizeof(float) : 0;
    // Counts the string objects only, not text they hold in memory of their own.
    for (const Entry& e : strings_) n += e.strings ? std::size_t(e.count) * sizeof(std::string) : 0;
    for (const Entry& e : doubles_) n += e.doubles ? std::size_t(e.count) * sizeof(double) : 0;
    return n;
}

// Released entries count too, as they keep their place in the list.
std::int32_t SharedBuffers::issued(Kind kind) const { return std::int32_t(list(kind).size()); }

void* SharedBuffers::address(Kind kind, std::int32_t number) const {
    const auto& l = list(kind);
    return number >= 0 && std::size_t(number) < l.size() ? l[std::size_t(number)].address() : nullptr;
}

std::int32_t SharedBuffers::count(Kind kind, std::int32_t number) const {
    const auto& l = list(kind);
    return number >= 0 && std::size_t(number) < l.size() ? l[std::size_t(number)].count : 0;
}

}  // namespace orv::sink
