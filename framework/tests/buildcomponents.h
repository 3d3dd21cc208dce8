#pragma once
// Small components on the earlier, extended and playback builds of the base,
// for the tests of those builds. Each has pin 1 (a float input on the left),
// pin 2 (a float output on the right, flagA set) and the property-manager pin 3.

#include <string>
#include <vector>

#include "framework/earlier/orvbasicole_earlier.h"
#include "framework/extended/orvbasicole_extended.h"
#include "framework/playback/orvbasicole_playback.h"

namespace fwtest {

// Adds the three pins to any build.
void AddTestPins(COrvBasicOle& c);

class ExtendedCtrl : public COrvBasicOleExtended {
    ORV_DECLARE_MESSAGE_MAP()
public:
    static constexpr const char* kDisplayName = "Инициализатор";
    int channelsAddedHook = 0;
    int channelsAddedMessages = 0;
    int peerClosedNotices = 0;

    void DoPropExchange(CPropExchange* px) override { ExchangeBaseProperties(px, 0x10000); }
    int OnChannelsAdded(int, int) override { return ++channelsAddedHook, 0; }
    LRESULT OnPeerClosed(WPARAM w, LPARAM l) override {
        ++peerClosedNotices;
        return COrvBasicOleExtended::OnPeerClosed(w, l);
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnChannelsAddedMessage(WPARAM, LPARAM) { return ++channelsAddedMessages, 0; }
};

class EarlierCtrl : public COrvBasicOleEarlier {
    ORV_DECLARE_MESSAGE_MAP()
public:
    static constexpr const char* kDisplayName = "Преобразователь каналов";
    // Ask the host for the two float buffers at creation, as the array processor does.
    bool wantsBuffers = false;
    CHostFloatBuffers buffers;
    std::vector<orv::win::UINT> channelMessages;  // 0x4F2 / 0x4F3 in arrival order
    int peerClosedNotices = 0;

    void DoPropExchange(CPropExchange* px) override { ExchangeBaseProperties(px, 0x10000); }
    LRESULT OnPeerClosed(WPARAM w, LPARAM l) override {
        ++peerClosedNotices;
        return COrvBasicOleEarlier::OnPeerClosed(w, l);
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnAdded(WPARAM, LPARAM) { return channelMessages.push_back(orv::proto::WM_ORV_CHANNELS_ADDED), 0; }
    LRESULT OnRemoved(WPARAM, LPARAM) { return channelMessages.push_back(orv::proto::WM_ORV_CHANNELS_REMOVED), 0; }
};

struct Received64 {
    int sender, pinId;
    std::string text;
    std::int64_t value;
    std::int32_t count, valueType;
};

class PlaybackCtrl : public COrvBasicOlePlayback {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
public:
    std::vector<Received64> int64s;
    std::vector<std::pair<int, double>> doubles;  // (pin, value)
    std::vector<std::pair<int, orv::com::Dispatch*>> objects;
    std::vector<std::int32_t> values;  // RefreshData

    std::int32_t RefreshData(std::int32_t, std::int32_t, const std::string&, std::int32_t value,
                             std::int32_t) override {
        return values.push_back(value), 0;
    }
    std::int32_t RefreshData3(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int64_t value,
                              std::int32_t count, std::int32_t valueType) override {
        int64s.push_back({sender, pinId, text, value, count, valueType});
        return 0;
    }
    std::int32_t RefreshData5(std::int32_t, std::int32_t pinId, const std::string&, double value,
                              std::int32_t) override {
        doubles.emplace_back(pinId, value);
        return 0;
    }
    std::int32_t RefreshData4(std::int32_t, std::int32_t pinId, const std::string&, orv::com::Dispatch* object,
                              std::int32_t) {
        objects.emplace_back(pinId, object);
        return 0;
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM);
};

}  // namespace fwtest
