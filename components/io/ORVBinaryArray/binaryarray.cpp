// The deterministic array from the archive: on a pulse while the project runs
// it reads `Interval` seconds of the record `Number` in the folder `Directory`
// from the date `Date` and the time `Time`, in the background, and sends the
// values as array Y and each sample's seconds from that start as array X.
// The arrays are written straight into the two buffers the host lends.
// A pulse that comes while a read is under way is dropped: both reads would
// fill the same buffers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stop_token>
#include <string>
#include <thread>

#include "components/io/common/signalarchive.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/sharedbuffers.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<std::string> kDirectory{{.id = 1,
                                                .name = "Директория",
                                                .comment = "Путь к папке, содержащий архив данных *.ana *.anp",
                                                .multiLink = true}};
constexpr orv::kit::In<std::string> kDate{
    {.id = 2, .name = "Дата", .comment = "Время начала данных в формате ДД.ММ.ГГГГ", .multiLink = true}};
constexpr orv::kit::In<std::string> kTime{
    {.id = 3, .name = "Время", .comment = "Время начала данных в формате ЧЧ:ММ:СС", .multiLink = true}};
constexpr orv::kit::In<float> kInterval{
    {.id = 4, .name = "Интервал", .comment = "Интервал забора данных, с", .multiLink = true}};
constexpr orv::kit::In<float> kPulse{{.id = 5,
                                      .name = "Импульс",
                                      .comment = "Импульс для прочтения данных из архива",
                                      .type = IN_BOOL,
                                      .value = VALUE_INT,
                                      .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Floats> kY{
    {.id = 6, .name = "{ Y }", .comment = "На выходе массив Y", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kX{
    {.id = 7, .name = "{ X }", .comment = "На выходе массив X", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kDirectory, &kDate, &kTime, &kInterval, &kPulse, &kY, &kX};

constexpr orv::kit::Shape kShape{.displayName = "Детерминированный массив из архива",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 100,
                                 .version = 0x10000,
                                 .layout = kPins};

// Posted by the reader when it has read (wParam: the values read).
constexpr orv::win::UINT WM_ARCHIVE_READ = orv::win::WM_USER + 1;

}  // namespace

class CORVBinaryArrayCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()

public:
    CORVBinaryArrayCtrl() : COrvBasicOle(kShape) {}
    ~CORVBinaryArrayCtrl() override { StopReading(); }

    void AboutBox() { orv::glue::showAboutBox(); }

    // A number of 0 or less is record 1; an interval below 0 (or no number) is 0.
    void NumberSet() {
        if (number_ <= 0) number_ = 1;
    }
    void IntervalSet() {
        if (!(interval_ >= 0)) interval_ = 0;
    }

    void OnDirectory(const std::string& v) { directory_ = v; }
    void OnDate(const std::string& v) { date_ = v; }
    void OnTime(const std::string& v) { time_ = v; }
    // Taken as it comes: a value not above 0 reads nothing.
    void OnInterval(float v) { interval_ = v; }
    void OnPulse(float v) {
        if (Running() && v != 0.0f) StartReading();
    }

    void OnClose(std::uint32_t saveOption) override {
        StopReading();
        COrvBasicOle::OnClose(saveOption);
    }

    std::string directory_;
    std::int32_t number_ = 1;
    std::string date_;
    std::string time_;
    float interval_ = 1.0f;

protected:
    int OnCreateBlock() override {
        y_.Acquire(*this);
        x_.Acquire(*this);
        return 0;
    }

private:
    void StartReading() {
        if (reading_) return;
        if (reader_.joinable()) reader_.join();
        reading_ = true;
        const orv::io::ArchiveWindowRequest request{directory_, number_, date_, time_, interval_};
        float* y = y_.Data();
        float* x = x_.Data();
        const HWND window = handle();
        const WPARAM generation = ++generation_;
        reader_ = std::jthread([request, y, x, window, generation](std::stop_token stop) {
            const auto count = orv::io::ReadArchiveWindow(request, y, x, nullptr, stop);
            if (stop.stop_requested()) return;
            // A read that fails sends nothing; the peers keep what they had.
            orv::win::PostMessage(window, WM_ARCHIVE_READ, generation, count ? static_cast<LPARAM>(*count) : -1);
        });
    }

    LRESULT OnRead(WPARAM generation, LPARAM count) {
        if (generation != generation_) return 0;
        if (reader_.joinable()) reader_.join();
        reading_ = false;
        if (count < 0) return 0;
        const auto n = static_cast<std::size_t>(std::min<LPARAM>(count, orv::io::kMaxWindowSamples));
        Send(kY, orv::kit::Floats(y_.Data(), n));
        Send(kX, orv::kit::Floats(x_.Data(), n));
        return 0;
    }

    void StopReading() {
        if (reader_.joinable()) {
            reader_.request_stop();
            reader_.join();
        }
        ++generation_;
        reading_ = false;
    }

    SharedFloats y_, x_;
    std::jthread reader_;
    WPARAM generation_ = 0;
    bool reading_ = false;
};

ORV_BEGIN_MESSAGE_MAP(CORVBinaryArrayCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ARCHIVE_READ, &CORVBinaryArrayCtrl::OnRead)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVBinaryArrayCtrl, COrvBasicOle)
ORV_ON(kDirectory, OnDirectory)
ORV_ON(kDate, OnDate)
ORV_ON(kTime, OnTime)
ORV_ON(kInterval, OnInterval)
ORV_ON(kPulse, OnPulse)
ORV_DISP_MEMBER(1, "Directory", directory_, nullptr)
ORV_DISP_MEMBER(2, "Number", number_, &ThisClass::NumberSet)
ORV_DISP_MEMBER(3, "Date", date_, nullptr)
ORV_DISP_MEMBER(4, "Time", time_, nullptr)
ORV_DISP_MEMBER(5, "Interval", interval_, &ThisClass::IntervalSet)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVBinaryArrayCtrl)
