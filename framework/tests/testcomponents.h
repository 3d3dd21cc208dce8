#pragma once
// Small components built the way every real component is, for the framework's tests.

#include <vector>

#include "framework/orvbasicole.h"
#include "platform/com/unknown.h"

namespace fwtest {

struct Received {
    int sender;
    int pinId;
    std::string text;
    std::int32_t value;
    int valueType;
};

// Pin 1: a float input; pin 2: a float output; pin 3: the property manager.
// Every value that arrives is recorded and passed on from pin 2 (a relay).
class RelayCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
public:
    bool passOn = true;
    bool serverReader = false;
    std::vector<Received> received;
    std::vector<std::pair<int, std::int32_t>> arrays;  // (pin, count) of RefreshData2
    float firstArrayValue = 0, lastArrayValue = 0;
    int channelsAdded = 0, channelsRemoved = 0;

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override;
    std::int32_t RefreshData2(std::int32_t sender, std::int32_t pinId, const std::string& text, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType) override;
    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x10000);
        m_basePersist = false;
        SetModifiedFlag();
    }
    int OnChannelsAdded(int, int) override { return ++channelsAdded, 0; }
    int OnChannelsRemoved(int, int) override { return ++channelsRemoved, 0; }

private:
    LRESULT OnCreate(WPARAM, LPARAM);
};

// Declares its own RefreshData under id 227 in its dispatch map instead of overriding.
class OwnRefreshCtrl : public RelayCtrl {
    ORV_DECLARE_DISPATCH_MAP()
public:
    std::vector<std::int32_t> ownValues;
    std::int32_t MyRefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                               std::int32_t valueType);
};

// A new relay as a container takes it; with serverReader it asks to read the server.
inline orv::com::Ref<COleControl> relay(bool serverReader = false) {
    auto r = orv::com::makeRef<RelayCtrl>();
    r->serverReader = serverReader;
    return orv::com::Ref<COleControl>(r.get());
}

}  // namespace fwtest
