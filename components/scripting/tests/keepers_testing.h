#pragma once
// What the tests of the property keepers share: test components whose
// properties the initializer keeps and the managers drive, placed on a
// component bench whose page the stand host answers, as the host's page does.

#include <memory>
#include <string>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/testing/harness.h"
#include "framework/testing/standhost.h"

namespace keepers {

// The class id and ProgID the test peers are registered under.
inline constexpr const char* kPeerProgId = "TEST.Keeper.1";

// A component with one property of each kind a keeper handles, one of a type
// no keeper handles (a VARIANT), one in the framework's id range, and one
// whose get fails.
class KeptPeer : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()
public:
    KeptPeer();
    orv::com::Variant GetAnything() { return anything; }
    void SetAnything(const orv::com::Variant& v) { anything = v; }
    std::int32_t GetBroken();
    void SetBroken(std::int32_t v) { broken = v; }
    std::int32_t GetHidden() { return hidden; }
    void SetHidden(std::int32_t v) { hidden = v; }

    // The defaults are the rows'.
    float level = 0;
    std::string text;
    bool enabled = false;
    std::int32_t count = 0;
    double ratio = 0;
    std::int32_t lineColor = 0;
    std::int16_t small = 0;
    orv::com::Variant anything;
    std::int32_t broken = 1;
    std::int32_t hidden = 9;
};

// Level (float), Text (text) and Enabled (bool), and nothing else of its own.
class TriplePeer : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()
public:
    TriplePeer();
    float level = 0.0f;
    std::string text;
    bool enabled = false;
};

// A bench of the deliverable on a page the stand host serves.
struct Stand {
    explicit Stand(const std::string& deliverable, bool operatorView = false);
    // Places a peer (registered under kPeerProgId) and answers its index.
    template <class Peer>
    int place() {
        auto peer = orv::com::makeRef<Peer>();
        peer->SetClassId(PeerClassId());
        return bench.page().add(orv::com::Ref<COleControl>(peer.get()));
    }
    template <class Peer>
    Peer& peer(int index) {
        return *dynamic_cast<Peer*>(bench.page().control(index));
    }
    // A value on a pin of the component, as a linked peer sends it.
    void send(int pin, std::int32_t value, int valueType, const std::string& text = {});
    void sendFloat(int pin, float v) { send(pin, COrvBasicOle::FloatBits(v), orv::proto::VALUE_FLOAT); }
    void sendInt(int pin, std::int32_t v) { send(pin, v, orv::proto::VALUE_INT); }

    static orv::com::Guid PeerClassId();

    orv::testing::StandHost host;
    orv::testing::ComponentBench bench;
};

}  // namespace keepers
