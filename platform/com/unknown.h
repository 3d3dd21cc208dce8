#pragma once
// Reference-counted objects and the smart pointer that holds them.

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/com/guid.h"

namespace orv::com {

// The root of every object handed across a library boundary. An object starts
// with no references; whoever creates it takes the first one (Ref<T> does).
class Unknown {
public:
    Unknown(const Unknown&) = delete;
    Unknown& operator=(const Unknown&) = delete;

    std::uint32_t addRef() noexcept { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::uint32_t release() noexcept {
        std::uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    std::uint32_t refCount() const noexcept { return refs_.load(std::memory_order_relaxed); }

    // The object seen as the interface iid, with a reference added; null when
    // it does not implement it.
    virtual void* queryInterface(const Iid& iid) noexcept {
        if (iid == IID_IUnknown) {
            addRef();
            return this;
        }
        return nullptr;
    }

protected:
    Unknown() = default;
    // The last release deletes the whole object through this virtual
    // destructor; GCC's free check, looking through an inlined release, takes
    // the base's address for a pointer into the middle of a block.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
    virtual ~Unknown() = default;
#pragma GCC diagnostic pop

private:
    std::atomic<std::uint32_t> refs_{0};
};

// Holds one reference to an object (in the manner of a COM smart pointer).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : p_(p) {
        if (p_) p_->addRef();
    }
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}
    ~Ref() { reset(); }
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    // Takes over a reference the caller already owns (an out-parameter).
    static Ref adopt(T* p) {
        Ref r;
        r.p_ = p;
        return r;
    }
    // Gives the reference away to the caller.
    T* detach() { return std::exchange(p_, nullptr); }

    void reset() {
        if (auto* p = std::exchange(p_, nullptr)) p->release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }

private:
    T* p_ = nullptr;
};

template <class T, class... A>
Ref<T> makeRef(A&&... a) {
    return Ref<T>(new T(std::forward<A>(a)...));
}

}  // namespace orv::com
