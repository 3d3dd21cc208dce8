// The deterministic array: on a pulse it sends a Y and an X array taken from a
// table typed in by the user, from a file read in the background, or from a
// formula evaluated on an even grid of X.
#include <algorithm>
#include <cmath>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "components/arrays/OrvDetArray/filesource.h"
#include "components/arrays/OrvDetArray/settings.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"
#include "framework/sharedbuffers.h"
#include "platform/dtu/dtu.h"

using namespace orv::proto;

namespace {
// The pulse is 1 whatever type it travels as.
constexpr orv::kit::In<float> kPulse{{.id = 1,
                                      .name = "Синхро",
                                      .comment = "На вход подается импульс",
                                      .type = IN_BOOL,
                                      .value = VALUE_INT,
                                      .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Floats> kY{
    {.id = 2, .name = "{ Y }", .comment = "На выходе массив Y", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kX{
    {.id = 3, .name = "{ X }", .comment = "На выходе массив X", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::int32_t> kReading{{.id = 4,
                                                .name = "Синхро",
                                                .comment = "1 - производится чтение данных, 0 - режим ожидания",
                                                .multiLink = true,
                                                .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse, &kY, &kX, &kReading};
// 3.0.1 stores the exponent factor and the sound file's channel too.
constexpr std::uint32_t kChannelVersion = 0x30001;
constexpr orv::kit::Shape kShape{.displayName = "Детерминированный массив",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 68,
                                 .version = kChannelVersion,
                                 .layout = kPins};
// The signed form of the file reader's limit, used to bound the table size and the formula count
// before anything is written to the buffers.
constexpr std::int32_t kMaxCount = static_cast<std::int32_t>(detarray::kMaxValues);
// Posted by the reader thread to the control's window; wParam carries the generation of the read,
// lParam is unused.
constexpr orv::win::UINT WM_DETARRAY_ARRAYS_READY = orv::win::WM_USER + 1;

// The position is the value of kind_, so the order is fixed.
const char* const kFormTypes[] = {"Таблица", "Файл", "Формула"};
// The position is the value of dependence_ and must match the cases in SendFormula.
const char* const kFormulaTypes[] = {"Константа", "Линейная", "Квадратичная", "Экспонента"};

// One file read: filled by the reader thread, taken by the user-interface
// thread once the reader posted that it ended and was joined.
struct Read {
    // No lock guards this: the reader thread alone writes it, and OnArraysReady looks at it after
    // joining that thread.
    detarray::FileArrays arrays;
    // Stays false when the file could not be read; then no arrays are sent, but kReading still
    // returns to 0.
    bool ok = false;
};
}  // namespace

// The fields belong to the user-interface thread. The reader thread gets copies of its parameters
// and a shared Read, and reports back by a posted message, so it never touches the control.
class COrvDetArrayCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()

public:
    COrvDetArrayCtrl() : COrvBasicOle(kShape) {}
    // The thread is joined here, while the members are still intact.
    ~COrvDetArrayCtrl() override { StopReading(); }

    float GetFormulaQuantity() { return static_cast<float>(formulaCount_); }
    // The property travels as a float though the count is whole. The range is not checked here:
    // SendFormula caps it at kMaxCount and ignores zero and below.
    void SetFormulaQuantity(float v) {
        formulaCount_ = TruncToInt(v);
        SetModifiedFlag();
    }
    // The clamp keeps an out-of-range stored number from indexing past the names: 7 reads as the
    // last one, -1 as the first.
    std::string GetFormulaType() { return kFormulaTypes[std::clamp(dependence_, 0, 3)]; }
    // Text that matches none of the first three names selects the exponent.
    void SetFormulaType(const std::string& v) {
        dependence_ = v == kFormulaTypes[0] ? 0 : v == kFormulaTypes[1] ? 1 : v == kFormulaTypes[2] ? 2 : 3;
        SetModifiedFlag();
    }
    std::string GetFileName() { return fileName_; }
    // Does not start a read; the name is used at the next pulse in file mode, and a read under way
    // keeps the path it began with.
    void SetFileName(const std::string& v) {
        if (v != fileName_) fileName_ = v;
        SetModifiedFlag();
    }
    std::string GetFormType() { return kFormTypes[std::clamp(kind_, 0, 2)]; }
    // Text that is neither the table nor the file name selects the formula. Switching to the table
    // does not parse it here.
    void SetFormType(const std::string& v) {
        kind_ = v == kFormTypes[0] ? 0 : v == kFormTypes[1] ? 1 : 2;
        SetModifiedFlag();
    }
    std::string GetTableArray() { return tableText_; }
    // In the other modes the text is just stored; points_ catches up when the run mode changes to
    // running or when the settings are opened in table mode.
    void SetTableArray(const std::string& v) {
        tableText_ = v;
        if (kind_ == 0) ParseTable();
        SetModifiedFlag();
    }
    std::string GetReadChannel() {
        return channel_ >= 1 && channel_ <= 6 ? "Канал " + std::to_string(channel_) : std::string();
    }
    // An unknown text leaves the channel as it was, unlike the form setters, which fall back to
    // their last entry.
    void SetReadChannel(const std::string& v) {
        for (int c = 1; c <= 6; ++c)
            if (v == "Канал " + std::to_string(c)) channel_ = static_cast<std::int16_t>(c);
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

    void OnPulse(float v) {
        // The value must be exactly 1, so the return of the pulse to 0 triggers nothing.
        if (v == 1.0f) Pulse();
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRunModeChanged(wParam, lParam);
        // Parsed whatever kind_ is, so a switch to table mode during the run finds points_ ready.
        if (Running()) ParseTable();
        return r;
    }

    void OnClose(std::uint32_t saveOption) override {
        // The reader holds the window handle for its message, so it is ended before the base class
        // closes.
        StopReading();
        COrvBasicOle::OnClose(saveOption);
    }

    // Persisted.
    std::string tableText_;
    std::string fileName_;
    std::int32_t kind_ = 0;  // 0 table, 1 file, 2 formula
    // How many points a pulse sends in table mode, which may be fewer than points_ holds. A file
    // of samples also sets it, in OnArraysReady.
    std::int32_t tableSize_ = 0;
    std::int32_t formulaCount_ = 0;
    float start_ = 0, finish_ = 0;
    std::int32_t dependence_ = 0;
    float constant_ = 0, klin_ = 0, blin_ = 0, asqr_ = 0, bsqr_ = 0, csqr_ = 0;
    // Used for results tables and number lists; signal archives and sound files ignore it.
    std::int32_t column_ = 1;
    float kexp_ = 1.0f;
    // Used for sound files only, counted from 1.
    std::int16_t channel_ = 1;

protected:
    // Pulse and OnArraysReady write through Data(), so both buffers have to be acquired first.
    int OnCreateBlock() override {
        y_.Acquire(*this);
        x_.Acquire(*this);
        return 0;
    }

private:
    void Pulse() {
        if (kind_ == 0) {
            // With 3 points, a size of 5 sends nothing and a size of 2 sends the first two. A
            // negative size turns into a huge unsigned number and also returns here.
            if (points_.size() < static_cast<std::size_t>(tableSize_)) return;
            for (std::int32_t i = 0; i < tableSize_; ++i) {
                x_.Data()[i] = points_[static_cast<std::size_t>(i)].x;
                y_.Data()[i] = points_[static_cast<std::size_t>(i)].y;
            }
            SendArrays(tableSize_);
        } else if (kind_ == 1) {
            StartReading();
        } else {
            SendFormula();
        }
    }

    // Y goes out before X, so a receiver acting on Y still has the X of the previous send. A count
    // of 0 or less sends two empty arrays.
    void SendArrays(std::int32_t count) {
        const auto n = static_cast<std::size_t>(std::max(count, 0));
        Send(kY, orv::kit::Floats(y_.Data(), n));
        Send(kX, orv::kit::Floats(x_.Data(), n));
    }

    // The formula on n points from start to finish; one point lies at the
    // start, no points send nothing.
    void SendFormula() {
        const std::int32_t n = std::min(formulaCount_, kMaxCount);
        if (n <= 0) return;
        // n points enclose n - 1 intervals: from 0 to 10 with 5 points the step is 2.5 and X is 0,
        // 2.5, 5, 7.5, 10. The test for one point avoids a division by zero.
        const float step = n > 1 ? (finish_ - start_) / static_cast<float>(n - 1) : 0.0f;
        float* x = x_.Data();
        float* y = y_.Data();
        for (std::int32_t i = 0; i < n; ++i) {
            // Computed from the index rather than by adding the step repeatedly, so rounding
            // errors do not build up along the grid.
            const float xi = static_cast<float>(i) * step + start_;
            x[i] = xi;
            switch (dependence_) {
                case 0: y[i] = constant_; break;
                case 1: y[i] = klin_ * xi + blin_; break;
                // With a = 1, b = 2, c = 3 and X = 2 this is 3 + (4 + 4) = 11.
                case 2: y[i] = csqr_ + (xi * (asqr_ * xi) + bsqr_ * xi); break;
                case 3: y[i] = static_cast<float>(std::exp(static_cast<double>(kexp_ * xi))); break;
                default: break;
            }
        }
        SendArrays(n);
    }

    // The table text as points: one a line, X and Y between tabs; a line with
    // one field ends the table.
    void ParseTable() {
        // Rebuilt from scratch each time. "1<TAB>2", a blank line and "3<TAB>4" give the points
        // (1, 2) and (3, 4).
        points_.clear();
        std::string_view text = tableText_;
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            // The last line may lack a line end; dropping all that is left then makes the text
            // empty and ends the loop.
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // Blank lines are passed over, while a line without a tab stops the parsing at once.
            if (line.empty()) continue;
            const std::size_t tab = line.find('\t');
            if (tab == std::string_view::npos) break;
            std::string_view second = line.substr(tab + 1);
            // Fields after the second are cut off, so 5, 6, 7 gives the point (5, 6).
            second = second.substr(0, second.find('\t'));
            points_.push_back({ReadNumber(line.substr(0, tab)), ReadNumber(second)});
        }
    }
    // Wraps the field as the first data column of a row whose X is 0, so that typed numbers follow
    // the same parsing rules as those in files. A field that yields no value counts as 0.
    static float ReadNumber(std::string_view field) {
        std::vector<double> x, y;
        const std::string row = "0\t" + std::string(field);
        orv::dtu::ParseDataRows(row, 1, x, y);
        return y.empty() ? 0.0f : static_cast<float>(y.front());
    }
    // The table text from the points, as many as the table size.
    void WriteTable() {
        tableText_.clear();
        const std::size_t n = std::min(points_.size(), static_cast<std::size_t>(tableSize_));
        for (std::size_t i = 0; i < n; ++i)
            tableText_ += orv::dtu::FormatNumber(points_[i].x) + '\t' + orv::dtu::FormatNumber(points_[i].y) + '\n';
    }

    // A pulse in file mode: the file read in the background, one read at a
    // time (a pulse during a read is dropped); kReading is 1 while it lasts.
    void StartReading() {
        if (fileName_.empty() || reading_) return;
        const std::string path = MakeAbsolutePath(fileName_);
        // A missing file ends the pulse before kReading is raised, so the output shows no read at
        // all.
        if (!IsExistingFile(path)) return;
        // No read is under way at this point; the call drops any leftover result and moves the
        // generation on.
        StopReading();
        reading_ = true;
        // Raised before the thread starts, so the 0 sent on completion cannot come ahead of it.
        Send(kReading, 1);
        auto read = std::make_shared<Read>();
        read_ = read;
        const HWND window = handle();
        // Stamps the message of this read. If read 2 is stopped, StopReading moves the counter to
        // 3, and a message still queued with 2 is ignored.
        const WPARAM generation = ++generation_;
        const int column = column_, channel = channel_;
        // Everything is captured by value, so property changes during the read do not reach the
        // thread. The captured pointer shares ownership of the Read with read_.
        reader_ = std::jthread([read, window, generation, path, column, channel](std::stop_token stop) {
            read->ok = detarray::ReadArrayFile(path, column, channel, stop, read->arrays);
            // Posted, not sent: a send would wait for the user-interface thread, which may itself
            // be waiting in join. After a stop request nobody wants the result, so no message is
            // posted.
            if (!stop.stop_requested()) orv::win::PostMessage(window, WM_DETARRAY_ARRAYS_READY, generation, 0);
        });
    }

    // The read ended: its arrays go out, kReading returns to 0.
    LRESULT OnArraysReady(WPARAM generation, LPARAM) {
        // Drops messages left over from a stopped or replaced read.
        if (generation != generation_ || !read_) return 0;
        // The message is the thread's last act, so the wait is short; after the join its writes to
        // the Read are visible here.
        if (reader_.joinable()) reader_.join();
        // Moving the pointer out empties read_, so a repeated message would be ignored, while the
        // local pointer keeps the arrays alive until they are copied.
        const std::shared_ptr<Read> read = std::move(read_);
        reading_ = false;
        if (read->ok) {
            const auto& a = read->arrays;
            // The shortest of the three limits governs both copies: 100 X values with 98 Y values
            // send 98 pairs.
            const auto count = static_cast<std::int32_t>(std::min({a.x.size(), a.y.size(), detarray::kMaxValues}));
            std::copy_n(a.x.begin(), count, x_.Data());
            std::copy_n(a.y.begin(), count, y_.Data());
            // Sound files and signal archives set the flag; tables and number lists leave the
            // table size alone.
            if (a.samples) tableSize_ = count;
            SendArrays(count);
        }
        // Sent after a failed read too, otherwise kReading would stay at 1.
        Send(kReading, 0);
        return 0;
    }

    // Stops a read under way and waits for its threads.
    void StopReading() {
        if (reader_.joinable()) {
            // The request comes before the join so that the reader can break off early instead of
            // finishing the file.
            reader_.request_stop();
            reader_.join();
        }
        // The thread may have posted its message just before the stop; the new number makes that
        // message stale.
        ++generation_;
        read_.reset();
        reading_ = false;
    }

    LRESULT OnEditSettings(WPARAM, LPARAM) {
        // Brings the points in line with the stored text, so the dialog starts from what is saved.
        if (kind_ == 0) ParseTable();
        // The values are matched by position, so their order must follow the fields of Settings.
        // The column and the channel are not part of this dialog.
        detarray::Settings s{kind_,     tableSize_, points_, fileName_, formulaCount_, start_, finish_, dependence_,
                             constant_, klin_,      blin_,   asqr_,     bsqr_,         csqr_,  kexp_};
        // The control's fields are written back only past this point, when the dialog returned
        // true.
        if (!detarray::EditSettings(widget(), s)) return 1;
        kind_ = s.kind;
        // Limited before WriteTable and Pulse use it as a number of points.
        tableSize_ = std::clamp(s.tableSize, 0, kMaxCount);
        points_ = std::move(s.points);
        fileName_ = s.fileName;
        formulaCount_ = s.formulaCount;
        start_ = s.start;
        finish_ = s.finish;
        dependence_ = s.dependence;
        constant_ = s.constant;
        klin_ = s.klin;
        blin_ = s.blin;
        asqr_ = s.asqr;
        bsqr_ = s.bsqr;
        csqr_ = s.csqr;
        kexp_ = s.kexp;
        // The text is what is stored, so edited points would be lost at the next ParseTable
        // without this. In the other modes the old table text is kept.
        if (kind_ == 0) WriteTable();
        SetModifiedFlag();
        return 1;
    }

    // The parsed form of tableText_, and what a pulse in table mode actually sends.
    std::vector<detarray::Point> points_;
    SharedFloats y_, x_;
    std::jthread reader_;
    // Set from the start of a read until its result is taken or the read is stopped.
    std::shared_ptr<Read> read_;
    // Advanced by both StartReading and StopReading; only a message bearing the current number is
    // accepted.
    WPARAM generation_ = 0;
    // Makes further pulses drop out while a read lasts; touched by the user-interface thread only,
    // so it needs no atomic.
    bool reading_ = false;
};

// The message map brings the reader's result back to the window's own thread, where the fields and
// outputs may be used.
ORV_BEGIN_MESSAGE_MAP(COrvDetArrayCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvDetArrayCtrl::OnEditSettings)
ORV_ON_MESSAGE(WM_DETARRAY_ARRAYS_READY, &COrvDetArrayCtrl::OnArraysReady)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvDetArrayCtrl, COrvBasicOle)
ORV_ON(kPulse, OnPulse)
ORV_PROP_EX(15, "TableArray", GetTableArray, SetTableArray, tableText_, "Массив из таблицы", .since = 0x10000)
ORV_PROP_EX(11, "FileName", GetFileName, SetFileName, fileName_, "Имя файла", .since = 0x10000)
ORV_PROP_EX(12, "FormType", GetFormType, SetFormType, kind_, "Тип задания массива", .since = 0x10000)
// The buffers hold no more than the most an array holds.
ORV_PROP(14, "TableSize", tableSize_, "Колличество элементов в табличном массиве", .since = 0x10000, .min = 0,
         .max = kMaxCount)
ORV_PROP_EX(7, "FormulaQuantity", GetFormulaQuantity, SetFormulaQuantity, formulaCount_,
            "Колличество элементов в массиве по формуле", .since = 0x10000)
ORV_PROP(8, "FormulaStart", start_, "Начальное значение расчета массива по формуле", .since = 0x10000)
ORV_PROP(9, "FormulaFinish", finish_, "Конечное значение расчета массива по формуле", .since = 0x10000)
ORV_PROP_EX(10, "FormulaType", GetFormulaType, SetFormulaType, dependence_, "Тип зависимости", .since = 0x10000)
ORV_PROP(1, "Constant", constant_, "Значение константы", .since = 0x10000)
ORV_PROP(2, "Klin", klin_, "Значение коэффициента k при линейной зависимости", .since = 0x10000)
ORV_PROP(3, "Blin", blin_, "Значение коэффициента b при линейной зависимости", .since = 0x10000)
ORV_PROP(4, "Asqr", asqr_, "Значение коэффициента a при квадратичной зависимости", .since = 0x10000)
ORV_PROP(5, "Bsqr", bsqr_, "Значение коэффициента b при квадратичной зависимости", .since = 0x10000)
ORV_PROP(6, "Csqr", csqr_, "Значение коэффициента c при квадратичной зависимости", .since = 0x10000)
ORV_PROP(13, "ColNumber", column_, "Номер столбца массива из файла", .since = 0x10001)
ORV_PROP(17, "Kexp", kexp_, "Значение коэффициента k при экспоненциальной зависимости", .since = kChannelVersion)
ORV_PROP_EX(16, "ReadChannel", GetReadChannel, SetReadChannel, channel_, "Номер канала файла записи",
            .since = kChannelVersion)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvDetArrayCtrl)
