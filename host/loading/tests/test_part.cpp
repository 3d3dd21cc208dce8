// The component of the loader tests' libraries: pins, one property of each
// kind the project file carries, and a word to the page view whenever the
// host calls on it at start, so tests see the order of the calls.
#include <stdexcept>

#include "framework/glue/module.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;

namespace {

// Each overridden call fires its message before it hands over to COrvBasicOle, so the component's
// word reaches the page view ahead of anything the base version sets off.
class CLoadPartCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
public:
    // Values picked to show damage on a round trip: 0x123456 has three different bytes, so swapped
    // colour order would give 0x563412, and the label is not ASCII, so a wrong text encoding
    // changes it.
    orv::com::VariantBool Flag = orv::com::toVariantBool(false);
    std::int32_t FillColor = 0x123456;
    std::string Label = "метка";
    std::int16_t Small = 0;
    std::int32_t Count = 0;
    float Gain = 1.0f;
    double Precise = 0.0;
    std::uint32_t Mask = 0;
    std::int64_t Big = 0;
    std::uint64_t Huge = 0;
    std::string Password;

    void DoPropExchange(CPropExchange* px) override {
        COrvBasicOle::DoPropExchange(px);
        px->ExchangeSecret("Password", Password);
    }

    // StartPass has no field of its own. It reads and writes QueOnRun directly, so loading the
    // property changes the state of the base class.
    std::int32_t GetStartPass() { return QueOnRun; }
    void SetStartPass(std::int32_t v) { QueOnRun = v; }
    std::int32_t GetStrict() { return strict_; }
    void SetStrict(std::int32_t v) {
        // Thrown before the assignment, so a refused value such as -1 leaves strict_ as it was; 0
        // is accepted.
        if (v < 0) throw std::invalid_argument("no negative values");
        strict_ = v;
    }

    void PostRunFromScada(std::int32_t pass) override {
        FireMessageFromComponent("post " + Caption, pass);
        COrvBasicOle::PostRunFromScada(pass);
    }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        FireMessageFromComponent("run " + Caption, std::int32_t(wParam));
        return COrvBasicOle::OnRunModeChanged(wParam, lParam);
    }
    LRESULT OnWatchChanged(WPARAM wParam, LPARAM lParam) override {
        FireMessageFromComponent("watch " + Caption, std::int32_t(wParam));
        return COrvBasicOle::OnWatchChanged(wParam, lParam);
    }
    std::int32_t connectionInfo(std::int32_t own, std::int32_t ownPin, std::int32_t peer, std::int32_t peerPin) override {
        // The text carries own pin, peer and peer pin in that order, and own travels as the
        // number: (10, 3, 20, 1) gives "link 3 20 1" with 10.
        FireMessageFromComponent("link " + std::to_string(ownPin) + " " + std::to_string(peer) + " " +
                                     std::to_string(peerPin),
                                 own);
        return COrvBasicOle::connectionInfo(own, ownPin, peer, peerPin);
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        // Returning -1 from WM_CREATE makes the window's creation fail, so no caption, size or
        // pins are set up after a failed base.
        if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "Part") == -1) return -1;
        SetDefaultCaption("Part");
        SetStandardSize(80, 40, 80, 40, true);
        AddContactPin(1, "a", "", 0.0f, 0.3f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false);
        AddContactPin(2, "b", "", 0.0f, 0.6f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false);
        AddContactPin(3, "out", "", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, false, false);
#ifdef CVLOAD_SUBSCRIBES
        // Fired while the window is still being created, so a host of this build gets the request
        // before its create call has returned.
        fire(EV_requestChannels, std::int32_t(1));
#endif
        return 0;
    }
    // Ends the message here, without a call to a base handler.
    LRESULT OnInitializerRefresh(WPARAM, LPARAM) {
        FireMessageFromComponent("refresh " + Caption, 0);
        return 0;
    }
    std::int32_t strict_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(CLoadPartCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CLoadPartCtrl::OnCreate)
ORV_ON_MESSAGE(WM_ORV_INITIALIZER_REFRESH, &CLoadPartCtrl::OnInitializerRefresh)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CLoadPartCtrl, COrvBasicOle)
ORV_DISP_PROPERTY(1, "Flag", Flag)
ORV_DISP_PROPERTY(2, "FillColor", FillColor)
ORV_DISP_PROPERTY(3, "Label", Label)
ORV_DISP_PROPERTY(4, "Small", Small)
ORV_DISP_PROPERTY(12, "Count", Count)
ORV_DISP_PROPERTY(6, "Gain", Gain)
ORV_DISP_PROPERTY(7, "Precise", Precise)
ORV_DISP_PROPERTY(8, "Mask", Mask)
ORV_DISP_PROPERTY(9, "Big", Big)
ORV_DISP_PROPERTY(10, "Huge", Huge)
ORV_DISP_PROPERTY_EX(11, "StartPass", GetStartPass, SetStartPass)
ORV_DISP_PROPERTY_EX(5, "Strict", GetStrict, SetStrict)
ORV_DISP_SECRET_PROPERTY(13, "Password", Password)
ORV_END_DISPATCH_MAP()

}  // namespace

ORV_COMPONENT_CLASS(CLoadPartCtrl)
