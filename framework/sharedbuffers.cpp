#include "framework/sharedbuffers.h"

#include <algorithm>

#include "framework/orvbasicole.h"

namespace {
constexpr std::size_t kMax = static_cast<std::size_t>(orv::proto::kMaxArrayCount);
}

void SharedFloats::Acquire(COrvBasicOle& component) {
    orv::com::IntPtr address{};
    number_ = 0;
    component.fire(orv::proto::EV_AllocSharedFloatBuffer, static_cast<std::int32_t>(component.m_ownWindow), true,
                   orv::proto::kMaxArrayCount, &number_, &address);
    host_ = orv::com::fromIntPtr<float>(address);
    if (!host_) {
        number_ = 0;
        own_.assign(kMax, 0.0f);
    } else {
        own_ = {};
    }
}

void SharedStrings::Acquire(COrvBasicOle& component) {
    std::int32_t number = 0;
    orv::com::IntPtr address{};
    component.fire(orv::proto::EV_AllocSharedStringArray, static_cast<std::int32_t>(component.m_ownWindow), true,
                   orv::proto::kMaxArrayCount, &number, &address);
    host_ = orv::com::fromIntPtr<std::string>(address);
    own_.clear();
    // Whatever the host's strings hold, they are emptied once.
    used_ = host_ ? kMax : 0;
    Clear();
}

std::string* SharedStrings::Slots(std::size_t n) {
    n = std::min(n, kMax);
    used_ = std::max(used_, n);
    if (host_) return host_;
    // Strings of the component's own grow as they are needed.
    if (own_.size() < n) own_.resize(n);
    return own_.data();
}

void SharedStrings::Clear() {
    std::string* s = host_ ? host_ : own_.data();
    const std::size_t n = host_ ? used_ : std::min(used_, own_.size());
    for (std::size_t i = 0; i < n; ++i) s[i].clear();
    used_ = 0;
}

std::string* SharedStrings::Assign(std::vector<std::string> strings) {
    if (strings.size() > kMax) strings.resize(kMax);
    const std::size_t before = used_;
    std::string* s = Slots(strings.size());
    for (std::size_t i = 0; i < strings.size(); ++i) s[i] = std::move(strings[i]);
    for (std::size_t i = strings.size(); i < before; ++i) s[i].clear();
    used_ = strings.size();
    return s;
}
