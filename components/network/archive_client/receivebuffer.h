#pragma once
// What a connection has received and not yet parsed. Bytes are appended at
// the back and consumed from the front; consuming only moves the front, and
// the unread rest moves to the start of the storage only when the back has no
// room, so a stream costs time in proportion to its length however it is cut.
// The storage is created with 65536 bytes on the first append and doubles (or
// grows to what is needed) when the unread bytes do not fit.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace orv::archive {

class ArchiveReceiveBuffer {
public:
    static constexpr std::size_t kInitialCapacity = 65536;

    const std::uint8_t* Data() const { return storage_.get() + front_; }
    std::size_t Size() const { return back_ - front_; }
    bool Empty() const { return back_ == front_; }
    std::size_t Capacity() const { return capacity_; }

    void Append(const std::uint8_t* data, std::size_t n) {
        if (n == 0) return;
        if (capacity_ - back_ < n) MakeRoom(n);
        std::memcpy(storage_.get() + back_, data, n);
        back_ += n;
    }

    // Drops n bytes from the front (all of them when fewer are held).
    void Consume(std::size_t n) {
        front_ += std::min(n, Size());
        if (front_ == back_) front_ = back_ = 0;
    }

    // Drops everything, keeping the storage.
    void Clear() { front_ = back_ = 0; }

    // Drops everything and the storage.
    void Release() {
        storage_.reset();
        capacity_ = front_ = back_ = 0;
    }

private:
    void MakeRoom(std::size_t n) {
        const std::size_t held = Size();
        if (capacity_ - held >= n) {
            std::memmove(storage_.get(), storage_.get() + front_, held);
        } else {
            std::size_t capacity = capacity_ == 0 ? kInitialCapacity : capacity_ * 2;
            capacity = std::max(capacity, held + n);
            std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[capacity]);
            if (held > 0) std::memcpy(grown.get(), storage_.get() + front_, held);
            storage_ = std::move(grown);
            capacity_ = capacity;
        }
        front_ = 0;
        back_ = held;
    }

    std::unique_ptr<std::uint8_t[]> storage_;
    std::size_t capacity_ = 0;
    std::size_t front_ = 0;
    std::size_t back_ = 0;
};

}  // namespace orv::archive
