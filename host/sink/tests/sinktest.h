#pragma once
// Headless pages for the sink's tests and benchmark: a page frame with a
// design view and an operator view, each with its own event sink, in a model
// of their own; a component with a property of every typed kind; the classes
// that make it and the real logic blocks; a host that records what it is
// asked.

#include <memory>
#include <string>
#include <vector>

#include "framework/orvbasicole.h"
#include "host/model/common.h"
#include "host/model/tests/testclasses.h"
#include "host/sink/eventsink.h"
#include "host/sink/interfaceswitch.h"

namespace sinktest {

// A component with one property of each kind the host names, two pins, and
// counts of the pin refreshes it was asked for.
class KindsCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
public:
    static constexpr const char* kProgId = "Test.Kinds.1";
    std::int16_t shorty = 0;
    std::int32_t count = 0;
    std::int32_t frameColor = 0;
    float gain = 0;
    double scale = 0;
    std::string label;
    bool on = false;
    std::uint32_t word = 0;
    std::uint32_t mask = 0;
    std::int64_t big = 0;
    std::uint64_t ubig = 0;
    std::int32_t native = 0;
    std::uint32_t unative = 0;
    std::int16_t tintColor = 0;
    std::int32_t picky = 0;  // its put fails
    int refreshes = 0;
    int pickyPuts = 0;
    std::string genParam;  // the last OnChangeGenParam, as "code value text"

    std::int32_t OnChangeGenParam(std::int32_t code, float value, const std::string& text) override {
        genParam = std::to_string(code) + " " + std::to_string(value) + " " + text;
        return 0;
    }

    LRESULT OnRefreshPins(WPARAM wParam, LPARAM lParam) override;
    std::int32_t GetPicky() { return picky; }
    void SetPicky(std::int32_t) {
        ++pickyPuts;
        throw std::runtime_error("refused");
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam);
};

// A component without properties of its own.
class PlainCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
public:
    static constexpr const char* kProgId = "Test.Plain.1";
private:
    LRESULT OnCreate(WPARAM, LPARAM lParam);
};

// The two test classes, and real component libraries as a test asks for them.
class Classes : public hosttest::TestClasses {
public:
    Classes();
    orv::com::Guid kinds, plain;
    // A real component library by its deliverable name (registered once); a
    // null id when it is not built.
    orv::com::Guid plugin(const std::string& deliverable, std::string* error = nullptr);
};

class Host : public orv::sink::SinkHost {
public:
    struct Echo {
        int index, pin;
        std::string what;
    };
    std::vector<Echo> echoes;
    std::vector<float> arrayCopy;
    bool mainFrame = true;
    struct OpcWrite {
        orv::com::Variant value;
        std::uint8_t quality;
        std::string host, server, tag;
    };
    std::vector<OpcWrite> opcWrites;
    bool answer = false;  // the backdrop's: OK or Cancel
    std::vector<std::string> calls;
    std::vector<void*> framesToTop;

    void OnFloatEcho(int index, int pin, float v) override { echoes.push_back({index, pin, std::to_string(v)}); }
    void OnIntEcho(int index, int pin, std::int32_t v) override { echoes.push_back({index, pin, std::to_string(v)}); }
    void OnTextEcho(int index, int pin, const std::string& t) override { echoes.push_back({index, pin, t}); }
    void OnArrayEcho(int index, int pin, const float* data, std::int32_t n) override {
        echoes.push_back({index, pin, "array " + std::to_string(n)});
        arrayCopy.assign(data, data + (data ? n : 0));
    }
    bool HasMainFrame() const override { return mainFrame; }
    void WriteOpcItem(const orv::com::Variant& value, std::uint8_t quality, const std::string& host,
                      const std::string& server, const std::string& tag) override {
        opcWrites.push_back({value, quality, host, server, tag});
    }
    void HideMainWindow() override { calls.push_back("hide"); }
    void ShowMainWindow() override { calls.push_back("show"); }
    bool ConfirmOnBackdrop(int mode, const std::string&) override {
        calls.push_back("backdrop " + std::to_string(mode));
        return answer;
    }
    void CloseMainFrame() override { calls.push_back("close"); }
    void BringFrameToTop(void* frame) override { framesToTop.push_back(frame); }
    void FilterParamChanged(std::int32_t key, int field, float, const std::string& text) override {
        calls.push_back("filter " + std::to_string(key) + " " + std::to_string(field) + " " + text);
    }
};

class Frame;

// One view of a page: a window under the frame's, with its own sink.
class View : public PageView, public orv::sink::SinkView, public orv::sink::SwitchView {
public:
    View(CCommon& model, Frame& frame, orv::sink::ViewKind kind, orv::sink::SinkHost* host);
    ~View() override;

    // PageView
    orv::win::HWND window() const override { return window_.handle(); }
    orv::com::Dispatch* eventSink() override { return &sink; }
    bool isDesignView() const override { return kind_ == orv::sink::ViewKind::Design; }
    COLORREF backColor() const override { return back; }
    int scrollX() const override { return sx; }
    int scrollY() const override { return sy; }
    // SinkView
    PageView* pageView() override { return this; }
    void ReleaseDrawing(int index) override { released.push_back(index); }
    void PositionChanged(std::int32_t ident, int l, int t, int w, int h) override {
        placed.push_back({ident, l, t, w, h});
    }
    void SetGridVisible(bool show) override { grid = show; }
    void SetGridColor(COLORREF c) override { gridColor = c; }
    void SetPageBackColor(COLORREF c) override { back = c; }
    void LastRightClick(int& x, int& y) override { x = 12, y = 34; }
    void LinkStarted(int index, int pin) override { links.emplace_back(index, pin); }
    // SwitchView
    orv::sink::SwitchFrame* frame() override;
    bool isOperatorView() const override { return kind_ == orv::sink::ViewKind::Operator; }
    std::vector<std::int32_t>& savedSelection() override { return saved; }
    void EnableComponents(bool enable) override { enabled = enable; }
    void Repaint(bool erase) override { repaints.push_back(erase); }
    void SelectComponent(int index) override { selected.push_back(index); }

    orv::sink::ComponentEventSink sink;
    COLORREF back = 0xC0C0C0;
    COLORREF gridColor = 0;
    bool grid = true;
    int sx = 0, sy = 0;
    std::vector<int> released;
    std::vector<std::pair<int, int>> links;
    std::vector<std::array<int, 5>> placed;
    std::vector<std::int32_t> saved;
    std::optional<bool> enabled;
    std::vector<bool> repaints;
    std::vector<int> selected;

private:
    class Plain : public orv::win::Window {};
    Plain window_;
    Frame& frame_;
    orv::sink::ViewKind kind_;
};

// A page: its frame window, both views and its page record.
class Frame : public orv::sink::SwitchFrame {
public:
    Frame(CCommon& model, const std::string& name, orv::sink::SinkHost* host = nullptr);
    ~Frame() override;

    void* frameHandle() override { return this; }
    std::string kind() const override { return kind_; }
    void SetKind(const std::string& k) override { kind_ = k; }
    orv::sink::SwitchView* designView() override { return design.get(); }
    orv::sink::SwitchView* operatorView() override { return operate.get(); }
    void ShowView(orv::sink::SwitchView& v) override { shown.push_back(&v); }

    orv::win::HWND frameWindow() const { return window_.handle(); }

    // Places a component of that class: on the operator view, on the design
    // view, or both as twins (operator copy first). The record indices.
    int place(const orv::com::Guid& clsid, bool designView);
    std::pair<int, int> placeTwins(const orv::com::Guid& clsid);

    std::unique_ptr<View> design, operate;
    std::vector<orv::sink::SwitchView*> shown;

private:
    class Plain : public orv::win::Window {};
    CCommon& model_;
    Plain window_;
    std::string kind_ = kDesign;
};

// A model with its own classes.
struct Model {
    Model();
    ~Model();
    CCommon model;
    Classes classes;
};

}  // namespace sinktest
