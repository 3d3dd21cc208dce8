#pragma once
// ComponentEventSink: the event sink of one page view. The view owns one and
// gives it to every control it creates as the control's client site
// (COleControl::SetClientSite(sink, 34000 + record index)); a control fires
// its events to it, its control id first. The sink answers the events the
// view's kind sinks (EventSunk) and leaves every other event undelivered, so
// the firing component's out-parameters keep what it put there.
//
// What only the view can do (its grid, colours, scroll position, the place
// of an operator control) the sink asks of the view through SinkView; what
// belongs to the rest of the host (the watch pane, the OPC exchange, the
// main window, the virtual channels, the page frames) it asks of SinkHost.
// Both have defaults that do nothing, as a headless host would.
//
// A view that uses it: keeps one sink made with its kind (Design for the
// design view, Operator for the operator view) and itself as the SinkView;
// answers eventSink() with it, so that the model's AddComponent and the
// loader give it to every control they create; calls ComponentClosed with a
// control's window when that control goes (its shared buffers go with it);
// and lets the sink's destruction free what is left when the view closes. A
// view that keeps a sink of its own can forward to handle() instead and treat
// false as "not sunk".

#include <cstdint>
#include <span>
#include <string>

#include "host/model/common.h"
#include "host/sink/sharedbuffers.h"
#include "platform/com/dispatch.h"

namespace orv::sink {

enum class ViewKind { Design, Operator };

// Whether a view of that kind sinks event id.
bool EventSunk(orv::com::DispId id, ViewKind kind);

// The page view that owns the sink.
class SinkView {
public:
    virtual ~SinkView() = default;
    // The view as the project model knows it (the owning view of its records).
    virtual PageView* pageView() = 0;
    // 108 on the design view: the record's cached drawing is stale.
    virtual void ReleaseDrawing(int index) { (void)index; }
    // 108 on the operator view: the component moved or resized itself.
    virtual void PositionChanged(std::int32_t ident, int left, int top, int width, int height) {
        (void)ident, (void)left, (void)top, (void)width, (void)height;
    }
    // 114: the grid of this view and of its page's operator view is shown or
    // hidden; the operator view repaints.
    virtual void SetGridVisible(bool show) { (void)show; }
    // 115: both views of the page take the grid colour and repaint.
    virtual void SetGridColor(COLORREF colour) { (void)colour; }
    // 116: both views of the page take the back colour and repaint (the sink
    // then tells the page's components).
    virtual void SetPageBackColor(COLORREF colour) { (void)colour; }
    // 107: a link was started from a pin (the model holds it); the view
    // shows it.
    virtual void LinkStarted(int index, int pinId) { (void)index, (void)pinId; }
    // 178: the last right-click point of the design view, window coordinates.
    virtual void LastRightClick(int& x, int& y) { x = y = 0; }
    // 159: the scroll position a component of the view is told. A component
    // opens its menu at its Left and Top + Height less that position, in the
    // view's window: the design view, which draws the box where its camera
    // puts it, answers what places that point at the box's lower left corner.
    virtual void MenuScrollPosition(int index, int& x, int& y) { (void)index, (void)x, (void)y; }
};

// The rest of the host, as the sink reaches it.
class SinkHost {
public:
    virtual ~SinkHost() = default;

    // ---- the watch pane (after the sink stored the value in the record's pin
    // and in its design twin's) ----------------------------------------------------------------
    virtual void OnFloatEcho(int index, int pinId, float value) { (void)index, (void)pinId, (void)value; }
    virtual void OnIntEcho(int index, int pinId, std::int32_t value) { (void)index, (void)pinId, (void)value; }
    virtual void OnTextEcho(int index, int pinId, const std::string& text) { (void)index, (void)pinId, (void)text; }
    // data points at count floats of the sender, valid only during the call.
    virtual void OnArrayEcho(int index, int pinId, const float* data, std::int32_t count) {
        (void)index, (void)pinId, (void)data, (void)count;
    }

    // ---- the main frame ----------------------------------------------------------------------------
    // Whether the main window is the host's main frame (OPC writes need it).
    virtual bool HasMainFrame() const { return false; }
    virtual void WriteOpcItem(const orv::com::Variant& value, std::uint8_t quality, const std::string& host,
                              const std::string& server, const std::string& tag) {
        (void)value, (void)quality, (void)host, (void)server, (void)tag;
    }
    virtual void HideMainWindow() {}
    virtual void ShowMainWindow() {}
    // The confirmation backdrop, run modally in mode with the question text;
    // true when the user pressed OK, false for Cancel or a closed backdrop.
    virtual bool ConfirmOnBackdrop(int mode, const std::string& text) { (void)mode, (void)text; return false; }
    virtual void CloseMainFrame() {}
    // A page frame (a page record's child frame) to the top.
    virtual void BringFrameToTop(void* childFrame) { (void)childFrame; }

    // ---- the virtual channels ---------------------------------------------------------------------
    virtual void FilterParamChanged(std::int32_t key, int field, float value, const std::string& text) {
        (void)key, (void)field, (void)value, (void)text;
    }
    virtual void FormulaParamChanged(std::int32_t key, int field, float value, const std::string& text) {
        (void)key, (void)field, (void)value, (void)text;
    }
};

class ComponentEventSink : public orv::com::Dispatch {
public:
    // Server control members the sink calls.
    static constexpr orv::com::DispId kServerNumFileUsed = 27;
    static constexpr orv::com::DispId kServerCurrentTime = 32;
    static constexpr orv::com::DispId kServerGetData = 33;
    static constexpr orv::com::DispId kServerMaxQuanDac = 51;
    // Unit control member SetParameter (index, value).
    static constexpr orv::com::DispId kUnitSetParameter = 8;
    static constexpr int kMeterRowSelect = -2;
    // The backdrop's mode for the Registration event.
    static constexpr int kRegistrationMode = 1;
    static constexpr const char* kRegistrationText = "Регистрация";
    static constexpr const char* kExitText = "Выход";
    // Posted to the firing view when its page was renamed.
    static constexpr orv::win::UINT kPageNameChanged = 1273;

    // host may be null (the defaults then).
    ComponentEventSink(CCommon& model, ViewKind kind, SinkView& view, SinkHost* host = nullptr);
    ~ComponentEventSink() override;

    ViewKind kind() const { return kind_; }
    void setHost(SinkHost* host);

    // The event as the sink map routes it: false when the view's kind does not
    // sink it (nothing is touched then).
    bool handle(int controlId, orv::com::DispId id, std::span<const orv::com::Variant> params);

    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t kind, std::span<const orv::com::Variant> args,
                             orv::com::Variant* result = nullptr, unsigned* argError = nullptr) override;

    // The shared buffers this view lends (the design view's only).
    SharedBuffers& buffers() { return buffers_; }
    // A component leaves the view: its buffers go with it.
    void ComponentClosed(orv::win::HWND window) { buffers_.ReleaseOwner(window); }

private:
    bool sharedBuffer(SharedBuffers::Kind kind, int controlId, std::span<const orv::com::Variant> p);
    void echo(int controlId, orv::com::DispId id, std::span<const orv::com::Variant> p);
    void registration(const std::string& text, const orv::com::Variant& result);
    void meterEvent(orv::com::DispId id, std::span<const orv::com::Variant> p);
    void opcWrite(std::span<const orv::com::Variant> p);
    void setPageBackColor(COLORREF colour);
    void setPageName(const std::string& name);
    PageRecord* page();

    CCommon& model_;
    ViewKind kind_;
    SinkView& view_;
    SinkHost* host_;
    SinkHost defaultHost_;
    SharedBuffers buffers_;
};

}  // namespace orv::sink
