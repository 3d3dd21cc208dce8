// The archive client: on each start pulse it fetches one stored signal from a
// network archive server (directly or through a relay) on a download job of
// its own, and puts the values, their time stamps, the start date and time,
// the rate of the values, the request's number and a sync pulse on its
// outputs. Several requests may run at once; their results can be put out in
// the order the requests were made. It draws nothing and hides while the
// project runs.
//
// The jobs report on their receiver threads: there a result waits for its
// turn, then it is queued and the component's window is told by a posted
// message; the window's thread puts the queued results out one after the
// other.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "components/network/archive_client/downloader.h"
#include "components/network/archive_client/requesttime.h"
#include "platform/text/cp1251.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "platform/win/wallclock.h"

using namespace orv::proto;
using orv::archive::ArchiveSignalInfo;
using orv::archive::DataDownloader;

namespace {

constexpr orv::kit::In<std::string> kAddress{
    {.id = 1, .name = "Адрес", .comment = "IP-адрес Сетевого Архива ХХХ.ХХХ.ХХХ.ХХХ", .multiLink = true}};
constexpr orv::kit::In<std::string> kStartDate{
    {.id = 2, .name = "Дата", .comment = "Дата начала сигнала ДД.ММ.ГГГГ", .multiLink = true}};
constexpr orv::kit::In<std::string> kStartTime{
    {.id = 3, .name = "Время", .comment = "Время начала сигнала ЧЧ:ММ:СС", .multiLink = true}};
constexpr orv::kit::In<float> kDuration{
    {.id = 4, .name = "Длительность", .comment = "Длительность сигнала в с.", .multiLink = true}};
constexpr orv::kit::In<std::string> kChannel{
    {.id = 5, .name = "Канал", .comment = "Имя канала на сервере", .multiLink = true}};
constexpr orv::kit::In<std::string> kAveraging{
    {.id = 6,
     .name = "Усреднение",
     .comment = "Тип усреднения сигнала: нет, среднее, СКО, максимум, минимум",
     .multiLink = true}};
constexpr orv::kit::In<float> kInterval{
    {.id = 7, .name = "Интервал", .comment = "Интервал усреднения в с.", .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kStart{
    {.id = 8,
     .name = "Запуск",
     .comment = "По ненулевому значению запускается запрос с параметрами, установленными на других входах",
     .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Floats> kData{{.id = 9,
                                                 .name = "Данные",
                                                 .comment = "Данные сигнала с сервера, массив значений",
                                                 .y = 0.2f,
                                                 .multiLink = true,
                                                 .hostMark = true}};
// The time stamps travel as float64 values, an array of value type 0.
constexpr orv::kit::Out<orv::kit::Floats> kStamps{
    {.id = 10,
     .name = "Отсчеты",
     .comment = "Временные отсчеты, соответствующие данным, DATE, предназначены для отображения в компоненте "
                "Отображение-График ",
     .y = 0.3f,
     .value = VALUE_INT,
     .multiLink = true,
     .hostMark = true}};
constexpr orv::kit::Out<std::string> kDateOut{{.id = 11,
                                               .name = "Дата",
                                               .comment = "Дата начала сигнала ДД.ММ.ГГГГ",
                                               .y = 0.4f,
                                               .multiLink = true,
                                               .hostMark = true}};
constexpr orv::kit::Out<std::string> kTimeOut{{.id = 12,
                                               .name = "Время",
                                               .comment = "Время начала сигнала ЧЧ:ММ:СС",
                                               .y = 0.5f,
                                               .multiLink = true,
                                               .hostMark = true}};
constexpr orv::kit::Out<float> kRate{{.id = 13,
                                      .name = "Частота",
                                      .comment = "Частота следования точек, Гц",
                                      .y = 0.6f,
                                      .multiLink = true,
                                      .hostMark = true}};
constexpr orv::kit::Out<std::int32_t> kSync{{.id = 14,
                                             .name = "Синхро",
                                             .comment = "Синхроимпульс при получении данных",
                                             .y = 0.7f,
                                             .multiLink = true,
                                             .hostMark = true}};
constexpr orv::kit::In<std::int32_t> kReset{
    {.id = 15,
     .name = "Сброс",
     .comment = "Отменить все выполняющиеся запросы, освободить память и обнулить номера запросов по ненулевому "
                "значению.",
     .multiLink = true}};
constexpr orv::kit::Out<float> kNumber{{.id = 16,
                                        .name = "Номер",
                                        .comment = "Номер запроса по порядку",
                                        .y = 0.8f,
                                        .value = VALUE_INT,
                                        .multiLink = true,
                                        .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kAddress, &kStartDate, &kStartTime, &kDuration, &kChannel, &kAveraging,
                                                &kInterval, &kStart,     &kData,      &kStamps,   &kDateOut, &kTimeOut,
                                                &kRate,     &kSync,      &kReset,     &kNumber};

constexpr std::uint32_t kVersion = 0xA000B;
// Property sets of this version were written before the ordered-results switch.
constexpr std::uint32_t kWithoutOrderedResults = 0x30006;
constexpr orv::kit::Shape kShape{.displayName = "Клиент архива",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 210,
                                 .height = 160,
                                 .version = kVersion,
                                 .layout = kPins};

constexpr orv::win::UINT WM_ARCHIVE_RESULTS = orv::win::WM_USER + 1;

// One result, ready to go out on the window's thread.
struct Result {
    std::uint64_t generation = 0;
    int job = 0;
    bool failed = false;
    std::string text;  // the signal's name, or the error
    std::string date, time;
    float rate = 0;
    std::int64_t start = 0;
    double step = 0;
    std::vector<float> values;
};

}  // namespace

class CORVDataClientCtrl : public COrvBasicOle, private DataDownloader::CallBack {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()

public:
    CORVDataClientCtrl() : COrvBasicOle(kShape) {}
    ~CORVDataClientCtrl() override { StopJobs(); }

    orv::com::VariantBool GetOrdered() { return orv::com::toVariantBool(ordered_.load()); }
    void SetOrdered(orv::com::VariantBool v) {
        ordered_ = orv::com::fromVariantBool(v);
        if (!ordered_) {
            std::lock_guard<std::mutex> lock(queueMutex_);
            order_.clear();
            turn_.notify_all();
        }
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

    // Values arrive only while the project runs.
    void OnAddress(const std::string& v, const orv::kit::Arrival& a) { TakeText(ip_, v, a); }
    void OnStartDate(const std::string& v, const orv::kit::Arrival& a) { TakeText(date_, v, a); }
    void OnStartTime(const std::string& v, const orv::kit::Arrival& a) { TakeText(time_, v, a); }
    void OnChannel(const std::string& v, const orv::kit::Arrival& a) { TakeText(channel_, v, a); }
    void OnAveraging(const std::string& v, const orv::kit::Arrival& a) { TakeText(averaging_, v, a); }
    void OnDuration(float v, const orv::kit::Arrival& a) { TakeFloat(duration_, v, a); }
    void OnInterval(float v, const orv::kit::Arrival& a) { TakeFloat(interval_, v, a); }
    void OnStart(std::int32_t, const orv::kit::Arrival& a) {
        if (Running() && a.value != 0) StartRequest();
    }
    void OnReset(std::int32_t, const orv::kit::Arrival& a) {
        if (Running() && a.value != 0) ResetRequests();
    }

    // Hidden while running; running jobs go on across the switch and their
    // results still go out after the project stopped.
    LRESULT OnRunModeChanged(WPARAM run, LPARAM) override {
        HideComponent(run != 0);
        m_run = run != 0;
        return 0;
    }

    void OnClose(std::uint32_t saveOption) override {
        StopJobs();
        COrvBasicOle::OnClose(saveOption);
    }

    // The channel is stored under the name of the framework's own channel
    // entry, after it. A stored set holds that entry only when the framework
    // wrote its block: then the component's is the last of the two, and a
    // single one is the framework's. Read the same way whether or not the
    // framework reads its block at this load.
    void ExchangeChannel(CPropExchange* px) {
        constexpr std::string_view kName = "Имя канала";
        if (!px->IsLoading()) {
            px->Exchange(kName, channel_);
            return;
        }
        const CPropertyBag::Entry* mine = nullptr;
        int entries = 0;
        for (const CPropertyBag::Entry& e : px->bag().entries())
            if (e.name == kName) {
                mine = &e;
                ++entries;
            }
        const bool frameworkBlock = px->bag().find("Подсказка") != nullptr;
        if (entries >= 2 || (entries == 1 && !frameworkBlock)) {
            if (auto v = mine->value.to<std::string>()) channel_ = *v;
        } else {
            channel_.clear();
        }
    }

    void ExchangeOrdered(CPropExchange* px) {
        if (px->IsLoading() && px->GetVersion() == kWithoutOrderedResults) return;
        std::int16_t stored = ordered_.load() ? -1 : 0;
        px->Exchange("Упорядочить вывод", stored, std::int16_t(-1));
        if (px->IsLoading()) ordered_ = stored != 0;
    }

    // Persisted.
    std::string ip_;
    std::string date_;
    std::string time_;
    float duration_ = 0;
    std::string averaging_ = "нет";
    float interval_ = 0;
    std::string channel_;
    std::string relay_;
    // Read by the jobs' threads too.
    std::atomic<bool> ordered_{true};

private:
    void TakeText(std::string& member, const std::string& v, const orv::kit::Arrival& a) {
        if (Running() && a.valueType == VALUE_TEXT) member = v;
    }
    void TakeFloat(float& member, float v, const orv::kit::Arrival& a) {
        if (Running() && a.valueType == VALUE_FLOAT) member = v;
    }

    orv::archive::DataDownloaderManager& Manager() {
        if (!manager_) {
            manager_ = std::make_unique<orv::archive::DataDownloaderManager>();
            turnLimit_ = manager_->Settings().turnLimit;  // before any job's thread reads it
        }
        return *manager_;
    }

    void StartRequest() {
        if (closing_) return;
        if (duration_ == 0 || channel_.empty()) {
            QueueError(0, DataDownloader::kConnectionError);
            return;
        }
        std::int64_t start = 0;
        if (!date_.empty() || !time_.empty()) {
            const std::optional<std::int64_t> parsed =
                orv::archive::ParseStartTime(date_, time_, orv::win::unixMs() / 1000);
            if (!parsed) return;  // a date or time out of range: no request
            start = *parsed;
        }
        const int code = orv::archive::ParseAveraging(averaging_);
        const auto averaging = code == 1 || code == 2 || code == 4 || code == 8 ? orv::archive::Averaging(code)
                                                                                 : orv::archive::Averaging::None;
        const ArchiveSignalInfo request =
            orv::archive::SignalRequestInfo(channel_, start, duration_, averaging, interval_);
        orv::archive::DataDownloaderManager& manager = Manager();
        // The job's number is in the order before any result of it can look for it.
        std::unique_lock<std::mutex> lock(queueMutex_);
        const int job = manager.StartJob(ip_, relay_, request, this);
        if (job >= 0) {
            if (ordered_) order_.push_back(job);
            return;
        }
        const int number = order_.empty() ? 0 : *std::max_element(order_.begin(), order_.end()) + 1;
        lock.unlock();
        QueueError(number, DataDownloader::kConnectionError);
    }

    void ResetRequests() {
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            order_.clear();
            ++generation_;
            ready_.clear();
            turn_.notify_all();
        }
        if (manager_) manager_->CancelJobs(-1);
    }

    void StopJobs() {
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            closing_ = true;
            order_.clear();
            ++generation_;
            ready_.clear();
            turn_.notify_all();
        }
        manager_.reset();  // waits for every job's threads
    }

    // ---- results, on the jobs' threads ----

    void OnHeader(int, const ArchiveSignalInfo&, std::int64_t) override {}
    void OnData(int, const ArchiveSignalInfo&, std::span<const float>, std::int64_t) override {}

    void OnFinished(int job, const ArchiveSignalInfo& info, std::vector<float>& values,
                    const std::atomic<bool>* finished) override {
        Result r;
        r.job = job;
        r.text = info.name;
        const bool averaged = info.averageMean || info.averageRms || info.averageMax || info.averageMin;
        double step = averaged && info.interval > 0 ? info.interval : 0.0;
        if (step == 0.0 && info.frequency != 0.0 && std::isfinite(info.frequency)) step = 1.0 / info.frequency;
        r.step = step;
        r.rate = float(step > 0 ? 1.0 / step : step);
        r.start = info.start;
        r.date = orv::archive::FormatLocalTime("%Y.%m.%d", info.start);
        r.time = orv::archive::FormatLocalTime("%H:%M:%S", info.start);
        r.values = std::move(values);
        DeliverInTurn(std::move(r), finished);
    }

    void OnError(int job, const std::string& text) override {
        Result r;
        r.job = job;
        r.failed = true;
        r.text = text;
        DeliverInTurn(std::move(r), nullptr);
    }

    // Waits until the job's result is the next in request order (at most the
    // turn limit), then queues it for the window.
    void DeliverInTurn(Result r, const std::atomic<bool>* finished) {
        std::unique_lock<std::mutex> lock(queueMutex_);
        const std::uint64_t generation = generation_;
        r.generation = generation;
        const auto deadline = std::chrono::steady_clock::now() + turnLimit_;
        for (;;) {
            if (closing_ || generation_ != generation) return;
            if (!ordered_) {
                if (auto it = std::find(order_.begin(), order_.end(), r.job); it != order_.end()) order_.erase(it);
                break;
            }
            const auto it = std::find(order_.begin(), order_.end(), r.job);
            if (it == order_.end()) break;
            if (it == order_.begin()) {
                order_.erase(it);
                break;
            }
            if (turn_.wait_until(lock, deadline) == std::cv_status::timeout) {
                // Its turn did not come: it goes out anyway.
                if (auto mine = std::find(order_.begin(), order_.end(), r.job); mine != order_.end())
                    order_.erase(mine);
                break;
            }
        }
        if (finished && finished->load()) return;  // cancelled meanwhile
        ready_.push_back(std::move(r));
        turn_.notify_all();
        lock.unlock();
        orv::win::PostMessage(window_, WM_ARCHIVE_RESULTS, 0, 0);
    }

    // A result made on the window's thread: it takes no turn.
    void QueueError(int job, const std::string& text) {
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            Result r;
            r.generation = generation_;
            r.job = job;
            r.failed = true;
            r.text = text;
            ready_.push_back(std::move(r));
        }
        orv::win::PostMessage(window_, WM_ARCHIVE_RESULTS, 0, 0);
    }

    // ---- results, on the window's thread ----

    LRESULT OnResults(WPARAM, LPARAM) {
        for (;;) {
            Result r;
            {
                std::lock_guard<std::mutex> lock(queueMutex_);
                if (ready_.empty()) return 0;
                r = std::move(ready_.front());
                ready_.pop_front();
                if (r.generation != generation_) continue;
            }
            if (r.failed)
                PutOutError(r);
            else
                PutOut(r);
        }
    }

    void PutOut(const Result& r) {
        const std::string& name = r.text;
        const auto count = std::int32_t(std::min<std::size_t>(r.values.size(), std::size_t(orv::proto::kMaxArrayCount)));
        SendAs(kNumber, 0, name, r.job + 1, VALUE_INT);
        SendAs(kNumber, 0, name, FloatBits(float(r.job + 1)), VALUE_FLOAT);
        SendAs(kDateOut, 0, r.date, 1, VALUE_TEXT);
        SendAs(kTimeOut, 0, r.time, 1, VALUE_TEXT);
        SendAs(kRate, 0, name, FloatBits(r.rate), VALUE_FLOAT);
        SendArrayToLinks(PinId(kData), name, count ? r.values.data() : nullptr, count, VALUE_FLOAT_ARRAY);
        if (count == 0) {
            SendArrayToLinks(PinId(kStamps), name, nullptr, 0, VALUE_INT);
        } else if (Linked(kStamps)) {
            const std::vector<double> stamps = orv::archive::TimeStamps(r.start, r.step, std::size_t(count));
            SendArrayToLinks(PinId(kStamps), name, stamps.data(), count, VALUE_INT);
        }
        SendAs(kSync, 0, name, 1, VALUE_INT);
    }

    void PutOutError(const Result& r) {
        const std::string& text = r.text;
        SendAs(kNumber, 0, text, r.job + 1, VALUE_INT);
        SendAs(kNumber, 0, text, FloatBits(float(r.job + 1)), VALUE_FLOAT);
        SendArrayToLinks(PinId(kData), text, nullptr, 0, VALUE_FLOAT_ARRAY);
        SendArrayToLinks(PinId(kStamps), text, nullptr, 0, VALUE_INT);
        SendAs(kDateOut, 0, text, 1, VALUE_TEXT);
        SendAs(kTimeOut, 0, text, 1, VALUE_TEXT);
        SendAs(kRate, 0, text, FloatBits(-1.0f), VALUE_FLOAT);
        SendAs(kSync, 0, text, 1, VALUE_INT);
        SendAs(kSync, 0, text, 0, VALUE_INT);
    }

    int OnCreateBlock() override {
        window_ = handle();
        return COrvBasicOle::OnCreateBlock();
    }

    HWND window_{};
    std::mutex queueMutex_;
    std::condition_variable turn_;
    std::list<int> order_;       // job numbers whose results go out in this order
    std::deque<Result> ready_;   // results for the window, in the order they were handed over
    std::uint64_t generation_ = 0;  // counts resets: a result of an earlier one is dropped
    bool closing_ = false;
    std::chrono::milliseconds turnLimit_ = orv::archive::ArchiveClientSettings{}.turnLimit;
    // Last: its jobs' threads are gone before anything they use.
    std::unique_ptr<orv::archive::DataDownloaderManager> manager_;
};

ORV_BEGIN_MESSAGE_MAP(CORVDataClientCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ARCHIVE_RESULTS, &CORVDataClientCtrl::OnResults)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVDataClientCtrl, COrvBasicOle)
ORV_ON(kAddress, OnAddress)
ORV_ON(kStartDate, OnStartDate)
ORV_ON(kStartTime, OnStartTime)
ORV_ON(kDuration, OnDuration)
ORV_ON(kChannel, OnChannel)
ORV_ON(kAveraging, OnAveraging)
ORV_ON(kInterval, OnInterval)
ORV_ON(kStart, OnStart)
ORV_ON(kReset, OnReset)
ORV_PROP(1, "IP", ip_, "IP-адрес Архива Данных", .doc = "IP-адрес")
ORV_PROP(2, "StartDate", date_, "Дата начала сигнала", .doc = "Дата начала")
ORV_PROP(3, "StartTime", time_, "Время начала сигнала", .doc = "Время начала")
ORV_PROP(4, "Duration", duration_, "Длительность (в секундах)", .doc = "Длительность")
ORV_PROP(5, "Averaging", averaging_, "Тип усреднения", .doc = "Усреднение")
ORV_PROP(6, "AveragingTime", interval_, "Интервал усреднения или время на 1 отсчет данных", .doc = "Интервал усреднения")
ORV_DISP_MEMBER(7, "Channel", channel_, nullptr)
ORV_EXCHANGE(ExchangeChannel)
ORV_PROP(8, "RetranslatorIP", relay_, "IP-адрес ретранслятора", .doc = "Ретранслятор")
ORV_DISP_PROPERTY_EX(9, "OrderedResults", GetOrdered, SetOrdered)
ORV_EXCHANGE(ExchangeOrdered)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVDataClientCtrl)
