#pragma once
// EventRelay: an event sink for a control a component keeps inside itself
// (its own Server control, say). Every event the inner control fires reaches
// the handler on the thread it was fired on, with its id and arguments (the
// control id first, as a container's sink receives them).

#include <functional>
#include <span>
#include <utility>

#include "platform/com/dispatch.h"

class EventRelay : public orv::com::Dispatch {
public:
    using Handler = std::function<void(orv::com::DispId, std::span<const orv::com::Variant>)>;
    explicit EventRelay(Handler handler) : handler_(std::move(handler)) {}

    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t, std::span<const orv::com::Variant> args,
                             orv::com::Variant* = nullptr, unsigned* = nullptr) override {
        if (handler_) handler_(id, args);
        return orv::com::S_OK;
    }
    // The owner goes: later events reach nobody.
    void Detach() { handler_ = nullptr; }

private:
    Handler handler_;
};
