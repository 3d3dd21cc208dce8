#pragma once
// The buffers a design view lends its components: float buffers, string
// arrays and double arrays. A component asks for one by event, keeps its
// number and address, and fills it with the arrays it sends so that the
// address it passes stays valid after the call. Each buffer holds exactly the
// count asked for (at most kMaxCount elements), starts zeroed (empty texts for
// strings) and is freed with the component that asked for it, or with the
// view. Numbers count from 0 per kind in the order of the requests and are
// never given twice.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace orv::sink {

class SharedBuffers {
public:
    // The largest element count one buffer may have.
    static constexpr std::int32_t kMaxCount = 500000;

    enum class Kind { Float, String, Double };
    struct Lent {
        std::int32_t number = -1;
        void* address = nullptr;
    };

    // A new buffer of count elements for the component whose window is
    // owner; nothing (number -1) for a count outside 1 to kMaxCount. Buffers
    // of components whose windows are gone are freed first.
    Lent Allocate(Kind kind, orv::win::HWND owner, std::int32_t count);
    // Gives the newest buffer of that kind back (its number stays used).
    void Discard(Kind kind, std::int32_t number);
    // Frees every buffer of that component.
    void ReleaseOwner(orv::win::HWND owner);
    // Frees the buffers whose components' windows no longer exist.
    void ReleaseGone();
    // Frees everything (the view closes).
    void Clear();

    // Buffers held now and the bytes they take.
    std::size_t held() const;
    std::size_t bytesHeld() const;
    // Numbers given so far of a kind.
    std::int32_t issued(Kind kind) const;
    // The buffer of that number, null when it was freed or never given.
    void* address(Kind kind, std::int32_t number) const;
    // The element count of a held buffer, 0 otherwise.
    std::int32_t count(Kind kind, std::int32_t number) const;

private:
    struct Entry {
        orv::win::HWND owner = 0;
        std::int32_t count = 0;
        std::unique_ptr<float[]> floats;
        std::unique_ptr<std::string[]> strings;
        std::unique_ptr<double[]> doubles;
        void* address() const;
        void release();
    };
    std::vector<Entry>& list(Kind kind);
    const std::vector<Entry>& list(Kind kind) const;

    std::vector<Entry> floats_, strings_, doubles_;
};

}  // namespace orv::sink
