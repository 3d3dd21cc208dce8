#pragma once
// CSpectrumFrontEnd: what the spectrum front-ends share on top of the Unit
// front-end (components/meters/common/frontend.h):
//   - a Server control of their own (control id 1000), asked for the first
//     channel's rate (the frequency-range choices) and, on every tick of the
//     library's poll thread, for the files of every channel in the list;
//   - the on/off state (Activate and the on/off pin: parameter 255 or 127);
//   - channels chosen by name on a channel pin;
//   - the write pin: FileName made a full results path (a save dialog when
//     it is empty) and handed to the program as a text parameter;
//   - the output buffers lent by the host (event 140): a buffer the host did
//     not lend stays null, and its results go nowhere;
//   - results fetched into the component's own buffer and pushed, each kind
//     to its pin, with a name taken from the help text.
// Nothing here draws or includes Qt; the save dialog lives in its own source.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "components/meters/common/frontend.h"
#include "framework/dsrv.h"

namespace orv::analysis {

// Texts of the settings that several front-ends share.
inline constexpr const char* kWindowTexts[] = {"Прямоугольная", "Хана", "Хэмминга", "Блэкмана", "Барлета",
                                               "Блэкмана стд."};
inline constexpr orv::meters::Choices kWindow{kWindowTexts, 5};
inline constexpr const char* kIntDiffTexts[] = {"Дв. дифференцирование", "Дифференцирование", "Без обработки",
                                                "Интегрирование", "Дв. интегрирование"};
inline constexpr orv::meters::Choices kIntDiff{kIntDiffTexts, 4};
inline constexpr const char* kAnalysisTexts[] = {"Быстрое ПФ", "Дискретное ПФ"};
inline constexpr orv::meters::Choices kAnalysis{kAnalysisTexts, 1};
inline constexpr const char* kOctaveTexts[] = {"1/1-октавный", "1/3-октавный", "1/12-октавный", "1/24-октавный"};
inline constexpr orv::meters::Choices kOctave{kOctaveTexts, 3};
inline constexpr const char* kViewTexts[] = {"Линейное", "Логарифмическое (дБ)"};
inline constexpr orv::meters::Choices kView{kViewTexts, 1};

// The output names of a help text: its pieces between ";", empty ones left out.
std::vector<std::string> OutputNames(const std::string& help);
// Name n (counted from 1), or the whole help text when there are fewer names.
std::string OutputName(const std::vector<std::string>& names, const std::string& help, std::size_t n);

// A results file name made whole: empty stays empty; otherwise absolute from
// the current folder, with ".dtu" appended when the name holds none.
std::string MakeResultsPath(const std::string& name);

// The save dialog of the write pin: the chosen full path, empty when cancelled.
using ResultsFileChooser = std::function<std::string(const std::string& defaultName, COrvBasicOle& owner)>;
// Replaces the dialog (a null chooser puts the dialog back).
void SetResultsFileChooser(ResultsFileChooser chooser);
std::string ChooseResultsFile(const std::string& defaultName, COrvBasicOle& owner);
// The dialog itself (savedialog.cpp).
std::string ResultsFileDialog(const std::string& defaultName, COrvBasicOle& owner);

// The five frequency-range choices of a channel rate: rate × first, then each
// a tenth of the one before, written "%.3f".
std::array<std::string, 5> RangeChoices(double rate, double first = 0.5);

// Float buffers lent by the host, each asked for once at creation.
class LentBuffers {
public:
    void Acquire(COrvBasicOle& component, std::size_t count, std::int32_t capacity);
    std::size_t size() const { return buffers_.size(); }
    // The buffer's address, null when the host lent none.
    float* Address(std::size_t i) const { return i < buffers_.size() ? buffers_[i].address : nullptr; }
    std::int32_t Number(std::size_t i) const { return i < buffers_.size() ? buffers_[i].number : 0; }
    std::int32_t Capacity() const { return capacity_; }
    // Copies at most Capacity() of the values into buffer i and pushes them
    // on the pin; the count pushed, or -1 when the buffer was not lent.
    std::int32_t Push(COrvBasicOle& component, std::size_t i, int pinId, const std::string& text,
                      std::span<const float> values);

private:
    struct Buffer {
        std::int32_t number = 0;
        float* address = nullptr;
    };
    std::vector<Buffer> buffers_;
    std::int32_t capacity_ = 0;
};

}  // namespace orv::analysis

class CSpectrumFrontEnd : public CUnitFrontEnd {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    struct Layout {
        std::int32_t capacity = 0;     // values of the result buffer
        std::size_t buffers = 0;       // lent buffers, one per result kind or block
        std::int32_t bufferCapacity = 0;  // values of each lent buffer (0: as the result buffer)
        int rangeParam = 1;            // the parameter of the frequency-range index
        int fileText = 23;             // the text parameter of the results file
        const char* defaultFile = "";  // what the save dialog offers
        bool startsOn = true;          // Activate of a new component
        bool server = true;            // has a Server control and ticks
        std::int32_t queue = 20;       // its place in the run-start order
        double rangeFirst = 0.5;       // the first frequency-range choice, × the first channel's rate
        bool activateInEdit = false;   // Activate reaches an existing Unit control also in edit mode
    };
    // Where a result kind (or a block of a result) goes: its pin (none: the
    // block is copied to its buffer and goes nowhere), the number of its
    // output name and its lent buffer (-1: the one of the kind's number).
    struct Route {
        const orv::kit::PinHandle* pin = nullptr;
        std::size_t name = 0;
        int buffer = -1;
    };

    CSpectrumFrontEnd(const orv::kit::Shape& shape, std::string program, Layout layout);
    ~CSpectrumFrontEnd() override;

    int OnCreateBlock() override;
    CDSRV& Server() { return m_server; }
    const orv::analysis::LentBuffers& Buffers() const { return m_buffers; }

    // FileName: stored when it differs; nothing is sent.
    std::string GetFileName() { return m_fileName; }
    void SetFileName(const std::string& name);
    // Activate: on 255, off 127 while running.
    orv::com::VariantBool GetActivate() { return orv::com::toVariantBool(m_activate != 0); }
    void SetActivate(orv::com::VariantBool on);
    // The frequency-range index as one of the choices (an invalid-argument
    // error for an index outside them); a text not among them selects 0.
    static orv::com::HRESULT RangeGet(orv::com::Dispatch* self, std::span<const orv::com::Variant> args,
                                      orv::com::Variant* result, unsigned* argError);
    static orv::com::HRESULT RangePut(orv::com::Dispatch* self, std::span<const orv::com::Variant> args,
                                      orv::com::Variant* result, unsigned* argError);

protected:
    void OnClose(std::uint32_t saveOption) override;
    // The run switch also starts and stops the ticks (see OnTick).
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;
    // The tick asks the server after its channels, answers unused: it comes
    // only while the project runs.
    virtual void OnTick();

    // A channel text on a channel pin: an empty one forgets the name; one
    // found in the list takes its position and name (sent as param while running).
    void TakeChannel(const std::string& text, orv::meters::BoundChannel channel, int param);
    // The on/off pin (the modified flag stays): sent while running, or
    // whenever the Unit control exists.
    void TakeOnOff(bool on, bool evenInEdit = false);
    // The write pin.
    void TakeWrite(bool pulse);
    // The handlers of the on/off and write pins most front-ends share.
    void OnOnOffPin(std::int32_t on) { TakeOnOff(on != 0); }
    void OnWritePin(std::int32_t pulse) { TakeWrite(pulse != 0); }
    // The id of a route's pin (0: none).
    int RoutePin(const Route& r) const { return r.pin ? PinId(*r.pin) : 0; }
    // Fetches the program's next result into the result buffer: its values
    // (none when nothing came; index -1 then).
    std::span<const float> FetchValues(std::int32_t& index);
    // Fetches the program's next result and pushes it by its kind.
    void PushResult(std::span<const Route> routes);
    // Fetches the program's next result, made of as many equal blocks as
    // there are routes, and pushes each block that is wanted.
    void PushBlocks(std::span<const Route> routes, std::span<const bool> wanted);

    // The rate the frequency-range choices are made from (-101 without the Server control).
    double FirstChannelRate();
    // An unknown FreqRange text: 0 by default; a member that refuses it says false.
    virtual bool TakeUnknownRange() {
        m_rangeIndex = 0;
        return true;
    }
    // After FreqRange was stored: its parameter while running.
    virtual void OnRangeChanged() {
        if (Running()) Param(m_layout.rangeParam, m_rangeIndex);
    }
    std::array<std::string, 5> Ranges() { return orv::analysis::RangeChoices(FirstChannelRate(), m_layout.rangeFirst); }
    void SendActivate() { Param(m_activate ? 255 : 127, 0); }
    // A setting: stored, its parameter sent while running, the control modified.
    template <class T>
    void Setting(T& field, T value, int param) {
        field = value;
        if (Running()) Param(param, static_cast<double>(value));
        SetModifiedFlag();
    }
    static std::int32_t On(orv::com::VariantBool v) { return orv::com::fromVariantBool(v) ? 1 : 0; }
    static orv::com::VariantBool IsOn(std::int32_t v) { return orv::com::toVariantBool(v != 0); }

    orv::analysis::LentBuffers& Lent() { return m_buffers; }

    std::string m_fileName;
    std::int32_t m_activate = 1;
    std::int32_t m_rangeIndex = 0;
    std::vector<float> m_result;

private:
    LRESULT OnTickMessage(WPARAM window, LPARAM);

    Layout m_layout;
    CDSRV m_server;
    orv::analysis::LentBuffers m_buffers;
};

// The FreqRange entry of a member's rows.
#define ORV_SPECTRUM_RANGE(id)                                                                                     \
    ::orv::com::DispatchEntry{id,      "FreqRange", ::orv::com::MemberKind::Property, ::orv::com::VT_BSTR, nullptr, \
                              0,       &CSpectrumFrontEnd::RangeGet, &CSpectrumFrontEnd::RangePut},
