/*
 * Runs a modal dialog over a copy of the generator set and hands the copy back only when it is
 * accepted. The dialog holds the current slot number; choosing a list row binds the page of that
 * slot's kind to its record, and choosing a tab changes the kind. A page pairs a level slider with
 * an edit for each of its numbers. A change from either goes through Page::Store, which sets the
 * field, lets the page's coupling adjust related fields and refills the page. Slider events reach
 * the dialog through invoke, which finds the page by control id.
 */
#include "components/generators/ORVSynchroGenerator/settingsdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/ole/olecontrol.h"
#include "platform/win/window.h"

namespace synchro {

namespace {

namespace com = orv::com;

// The limits every page works within: volts and hertz.
constexpr double kVmax = 10.0;
constexpr double kFmax = 1000000.0;
// The peak of a sine over its RMS level. Levels are RMS and the 10 V limit is on the peak, so a
// sine without a shift may have a level up to 10 / 1.4142 = 7.0711 V.
constexpr double kSqrt2 = std::numbers::sqrt2;

constexpr const char* kLevelSliderClsid = "{4106A107-CBAA-42E6-9AD7-FAC7582D94D5}";
constexpr com::DispId kSliderMinimum = 12, kSliderMaximum = 13, kSliderValue = 14, kSliderStep = 22;
constexpr com::DispId kSliderMoved = 1;
constexpr int kSliderWidth = 220, kSliderHeight = 24;

// A number typed into an edit, read the way "%lf" (or "%d") reads it: blanks
// skipped, a sign, then the longest number.
std::optional<double> Typed(const QString& text, bool integer) {
    const std::string s = text.trimmed().toStdString();
    // from_chars accepts a minus but no plus, so a leading plus is stepped over here.
    std::size_t at = !s.empty() && s[0] == '+' ? 1 : 0;
    const char* first = s.data() + at;
    const char* last = s.data() + s.size();
    if (integer) {
        std::int32_t v = 0;
        if (std::from_chars(first, last, v).ec != std::errc()) return std::nullopt;
        return v;
    }
    double v = 0;
    // from_chars also reads "inf" and "nan"; they are refused, so no such value reaches a record
    // from an edit.
    if (std::from_chars(first, last, v).ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// log2 of the larger of end / start and start / end; 0 when either is not above 0.
double Octaves(const Sweep& s) {
    // Written as a negated comparison so that a NaN also gives 0.
    if (!(s.start > 0) || !(s.end > 0)) return 0.0;
    return std::abs(std::log2(static_cast<double>(s.end) / s.start));
}
// A count of 0 stands for half a period, which also keeps the limits that divide by this from
// dividing by zero.
double Periods(const RadioPulse& r) { return r.periods == 0 ? 0.5 : r.periods; }

struct Range {
    double min, max, step;
};

// One row of a page: a level slider and an edit on one field of the record.
struct RowSpec {
    // The control ids. Events are matched to a row by the slider's id, so it must be unique over
    // all pages; both ids also serve as the widgets' object names.
    int slider, edit;
    const char* label;
    int decimals;  // -1: an integer
    std::function<double(const Slot&)> get;
    std::function<void(Slot&, double)> set;
    // Takes the whole slot because the limits of one field may depend on the value of another.
    std::function<Range(const Slot&)> range;
};

// What the fields of a page do to one another: runs after field `row` took
// a new value (old: the value it had).
using Coupling = std::function<void(Slot&, int row, double old)>;

// The level slider control beside an edit, driven by its four properties.
class LevelSlider {
public:
    // If the control cannot be created, control_ stays null and every method here does nothing:
    // the row then works with its edit alone.
    LevelSlider(orv::win::HWND host, int id, com::Dispatch* sink) {
        control_ = createControl(kLevelSliderClsid);
        if (!control_) return;
        // The same id goes to the site and to the window; the sink is the dialog, whose invoke
        // looks the row up by the id an event brings.
        control_->SetClientSite(sink, id);
        control_->InitNew();
        if (!control_->CreateControlWindow(host, {0, 0, kSliderWidth, kSliderHeight}, id)) {
            control_ = nullptr;
            return;
        }
        control_->showWindow(true);
    }
    ~LevelSlider() {
        if (!control_) return;
        // The sink is detached before the control closes, since the dialog behind it is itself
        // being destroyed at this point.
        control_->unadvise();
        control_->Close();
    }
    // The destructor closes the control, so a copy would close it a second time.
    LevelSlider(const LevelSlider&) = delete;
    LevelSlider& operator=(const LevelSlider&) = delete;

    QWidget* widget() const { return control_ ? control_->widget() : nullptr; }
    // The limits and the step go in before the value, so that the value is set against the new
    // range and not the one left from another slot.
    void Show(const Range& r, double value) {
        if (!control_) return;
        control_->putProperty(kSliderMinimum, com::Variant(r.min));
        control_->putProperty(kSliderMaximum, com::Variant(r.max));
        control_->putProperty(kSliderStep, com::Variant(r.step));
        control_->putProperty(kSliderValue, com::Variant(value));
    }

private:
    com::Ref<COleControl> control_;
};

class SettingsDialog;

// A page of one kind: its rows over the current slot's record.
class Page : public QWidget {
public:
    Page(SettingsDialog& dialog, std::vector<RowSpec> rows, Coupling coupling);

    // Keeps a pointer into the dialog's own set. Its slots are a fixed array that is never
    // resized, so the pointer holds as long as the dialog does.
    void Bind(Slot& slot) {
        slot_ = &slot;
        Fill();
    }
    // Edits, sliders and the page's own controls from the record.
    virtual void Fill();
    // The edit's text into the record; a text that does not read shows the value again.
    void Commit(std::size_t r);
    // The edit that has the focus, if it is this page's.
    void CommitFocused();
    // A slider of this page moved; false when the id is not one of them.
    bool Moved(int sliderId, double value);

protected:
    // The one way a number gets into the record, from an edit or from a slider. Needs a bound
    // slot; its callers check that.
    void Store(std::size_t r, double value);
    QGridLayout* grid_ = nullptr;
    // Null until ShowSlot first binds the page. A page left for another tab keeps the slot it was
    // last bound to.
    Slot* slot_ = nullptr;

private:
    struct Row {
        RowSpec spec;
        std::unique_ptr<LevelSlider> slider;
        // Owned by the page as its Qt parent, unlike the slider, which the row owns.
        QLineEdit* edit = nullptr;
    };
    QString Text(const Row& row) const {
        const double v = row.spec.get(*slot_);
        return row.spec.decimals < 0 ? QString::number(static_cast<std::int32_t>(v)) : QString::number(v, 'f', row.spec.decimals);
    }
    // The page filters its own events. A click on its background need not take the focus from an
    // edit, so text still being typed is committed here; the event then goes on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && watched == this) CommitFocused();
        return QWidget::eventFilter(watched, event);
    }

    std::vector<Row> rows_;
    Coupling coupling_;
};

// The rows of a file signal plus its path and its repeat flag. These two are written straight to
// the record, not through Store, as no limit depends on them.
class FilePage : public Page {
public:
    FilePage(SettingsDialog& dialog, std::vector<RowSpec> rows);
    void Fill() override;

private:
    void Choose();
    QLineEdit* path_ = nullptr;
    QCheckBox* cycle_ = nullptr;
};

// The sweep's rows plus the inversion flag, which goes straight to the record.
class SweepPage : public Page {
public:
    SweepPage(SettingsDialog& dialog, std::vector<RowSpec> rows, Coupling coupling);
    void Fill() override;

private:
    QCheckBox* inversion_ = nullptr;
};

// Owns the working copy, the pages and the window the sliders live on, and receives the sliders'
// events as their dispatch sink. The order of its data members matters: they are destroyed in
// reverse, the pages before the host window and the dialog.
class SettingsDialog : public com::Dispatch {
public:
    SettingsDialog(QWidget* parent, const GeneratorSet& set, int dacOutputs);
    // The pages go first, and taking them off the tabs must not show a slot.
    ~SettingsDialog() override {
        dialog_.removeEventFilter(&filter_);
        // Deleting a page takes it off the tab widget, which can change the current tab. The
        // handler of that signal would then write a new kind and bind a page that may already be
        // gone.
        for (QObject* o : {static_cast<QObject*>(tabs_), static_cast<QObject*>(list_), static_cast<QObject*>(channel_)})
            QObject::disconnect(o, nullptr, nullptr, nullptr);
    }

    bool Run() { return dialog_.exec() == QDialog::Accepted; }
    const GeneratorSet& Set() const { return set_; }
    orv::win::HWND SliderHost() const { return host_.handle(); }
    QWidget* Widget() { return &dialog_; }

    // The level sliders' events: event 1 with the control id and the new value.
    com::HRESULT invoke(com::DispId id, std::uint16_t, std::span<const com::Variant> args, com::Variant*,
                        unsigned*) override {
        if (id != kSliderMoved || args.size() < 2) return com::S_OK;
        const int control = args[0].to<std::int32_t>().value_or(0);
        const double value = args[1].to<double>().value_or(0.0);
        // The entries are null while the constructor is still adding pages, so an early event
        // finds nothing to change. Slider ids do not repeat between pages, so the first match ends
        // the search.
        for (Page* page : pages_)
            if (page && page->Moved(control, value)) break;
        return com::S_OK;
    }

private:
    void FillList();
    void ShowSlot();
    Slot& Current() { return set_.generators[SlotIndex(current_)]; }
    bool eventFilter(QObject*, QEvent* event);

    // Edits go into this copy at once; cancelling simply drops it.
    GeneratorSet set_;
    int current_ = 0;
    QDialog dialog_;
    // Must exist before the first page is built, since the pages create their sliders on it.
    orv::win::Window host_;
    QTableWidget* list_ = nullptr;
    QComboBox* channel_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    // Indexed by kind and not owning: owned_ deletes the pages. The tab widget is their Qt parent
    // too, but a child deleted first leaves its parent, so none is deleted twice.
    std::array<Page*, 5> pages_{};
    // After the host window and the dialog, so the sliders go first.
    std::vector<std::unique_ptr<Page>> owned_;

    friend class Page;
    // QObject's event filter for the dialog's background clicks.
    class Filter : public QObject {
    public:
        explicit Filter(SettingsDialog& d) : d_(d) {}
        bool eventFilter(QObject* o, QEvent* e) override { return d_.eventFilter(o, e); }

    private:
        SettingsDialog& d_;
    } filter_{*this};
};

// ---- pages --------------------------------------------------------------------------------

Page::Page(SettingsDialog& dialog, std::vector<RowSpec> rows, Coupling coupling) : coupling_(std::move(coupling)) {
    auto* outer = new QVBoxLayout(this);
    grid_ = new QGridLayout;
    outer->addLayout(grid_);
    outer->addStretch(1);
    int line = 0;
    for (RowSpec& spec : rows) {
        Row row{std::move(spec), nullptr, nullptr};
        grid_->addWidget(new QLabel(QString::fromUtf8(row.spec.label), this), line, 0);
        row.slider = std::make_unique<LevelSlider>(dialog.SliderHost(), row.spec.slider, &dialog);
        // Null when the control could not be created; the middle column then stays empty.
        // Otherwise the widget moves from the host window to this page.
        if (QWidget* w = row.slider->widget()) {
            w->setParent(this);
            w->setFixedSize(kSliderWidth, kSliderHeight);
            w->setObjectName(QString::number(row.spec.slider));
            grid_->addWidget(w, line, 1);
            w->show();
        }
        row.edit = new QLineEdit(this);
        row.edit->setObjectName(QString::number(row.spec.edit));
        row.edit->setFixedWidth(90);
        grid_->addWidget(row.edit, line, 2);
        // The handler captures the row's index and not its address, because rows_ moves its
        // elements as it grows.
        const std::size_t r = rows_.size();
        QObject::connect(row.edit, &QLineEdit::editingFinished, this, [this, r] { Commit(r); });
        rows_.push_back(std::move(row));
        ++line;
    }
    installEventFilter(this);
}

// Refills every row, limits included. The overrides call this first and then set their own
// controls.
void Page::Fill() {
    if (!slot_) return;
    for (Row& row : rows_) {
        row.edit->setText(Text(row));
        row.slider->Show(row.spec.range(*slot_), row.spec.get(*slot_));
    }
}

void Page::Store(std::size_t r, double value) {
    Row& row = rows_[r];
    // Taken before the change: the sweep's coupling needs it to tell from which side a frequency
    // came.
    const double old = row.spec.get(*slot_);
    // Whole-number rows drop the fraction toward zero: a slider value of 3.7 is stored as 3.
    row.spec.set(*slot_, row.spec.decimals < 0 ? std::trunc(value) : value);
    if (coupling_) coupling_(*slot_, static_cast<int>(r), old);
    // All rows are shown again, since one field can move another's limits: raising a sine's shift
    // from 0 to 5 V lowers its highest level from 7.0711 to 3.5355 V.
    Fill();
}

void Page::Commit(std::size_t r) {
    if (!slot_ || r >= rows_.size()) return;
    Row& row = rows_[r];
    if (auto v = Typed(row.edit->text(), row.spec.decimals < 0)) Store(r, *v);
    else row.edit->setText(Text(row));
}

// Commits the focused edit even if nothing was typed, so the field takes the rounding of its text:
// a speed of 19.9316 shown as 19.93 becomes 19.93.
void Page::CommitFocused() {
    QWidget* focus = QApplication::focusWidget();
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].edit == focus) Commit(r);
}

bool Page::Moved(int sliderId, double value) {
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].spec.slider == sliderId) {
            // Before the page is bound the move is dropped, yet the id still counts as found and
            // stops the search.
            if (slot_) Store(r, value);
            return true;
        }
    return false;
}

FilePage::FilePage(SettingsDialog& dialog, std::vector<RowSpec> rows) : Page(dialog, std::move(rows), {}) {
    auto* line = new QHBoxLayout;
    auto* choose = new QPushButton(QStringLiteral("Файл..."), this);
    choose->setObjectName(QStringLiteral("10042"));
    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("10043"));
    path_->setReadOnly(true);
    line->addWidget(choose);
    line->addWidget(path_, 1);
    // The first grid line below the rows the base constructor laid out.
    const int at = grid_->rowCount();
    grid_->addLayout(line, at, 0, 1, 3);
    cycle_ = new QCheckBox(QStringLiteral("Цикличность"), this);
    cycle_->setObjectName(QStringLiteral("10046"));
    grid_->addWidget(cycle_, at + 1, 0, 1, 2);
    auto* progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("10047"));
    progress->setValue(0);
    grid_->addWidget(progress, at + 2, 0, 1, 3);
    QObject::connect(choose, &QPushButton::clicked, this, [this] { Choose(); });
    QObject::connect(cycle_, &QCheckBox::toggled, this, [this](bool on) {
        if (slot_) slot_->file.cycle = on;
    });
}

void FilePage::Fill() {
    Page::Fill();
    if (!slot_) return;
    path_->setText(QString::fromStdString(slot_->file.path));
    // Without this, setChecked would send toggled and its handler would write to the record while
    // it is only being shown.
    const QSignalBlocker quiet(cycle_);
    cycle_->setChecked(slot_->file.cycle);
}

void FilePage::Choose() {
    if (!slot_) return;
    QFileDialog chooser(this);
    chooser.setNameFilters({QStringLiteral("Файл сигналов (*.ana)"), QStringLiteral("Все файлы (*.*)")});
    chooser.setDefaultSuffix(QStringLiteral("dtu"));
    chooser.setFileMode(QFileDialog::ExistingFile);
    // Starts from the path in the record; cancelling leaves that path as it was.
    chooser.selectFile(QString::fromStdString(slot_->file.path));
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
    const std::string path = chooser.selectedFiles().front().toStdString();
    // The generator list keeps a path per line, its fields split at tabs.
    if (!PathFitsText(path)) {
        // The record keeps its former path: a tab or a line feed would split the row when the set
        // is written as text.
        QMessageBox::warning(this, QStringLiteral("Файл"),
                             QStringLiteral("Имя файла содержит табуляцию или перевод строки. Файл не выбран."));
        return;
    }
    slot_->file.path = path;
    path_->setText(QString::fromStdString(path));
}

SweepPage::SweepPage(SettingsDialog& dialog, std::vector<RowSpec> rows, Coupling coupling)
    : Page(dialog, std::move(rows), std::move(coupling)) {
    inversion_ = new QCheckBox(QStringLiteral("Инверсия"), this);
    inversion_->setObjectName(QStringLiteral("10041"));
    grid_->addWidget(inversion_, grid_->rowCount(), 0, 1, 2);
    QObject::connect(inversion_, &QCheckBox::toggled, this, [this](bool on) {
        if (slot_) slot_->sweep.inversion = on;
    });
}

// The same pattern as on the file page: rows first, then the flag with its signal held back.
void SweepPage::Fill() {
    Page::Fill();
    if (!slot_) return;
    const QSignalBlocker quiet(inversion_);
    inversion_->setChecked(slot_->sweep.inversion);
}

// A float field of the record as a row's accessors.
#define FIELD(member) \
    [](const Slot& s) { return static_cast<double>(s.member); }, [](Slot& s, double v) { s.member = static_cast<float>(v); }
constexpr Range Fixed(double min, double max, double step) { return {min, max, step}; }
// The limits are expressions over s, worked out anew each time the page is filled, which is how
// one field's limit follows another. The cast covers rows whose limits are constant and leave s
// unused.
#define RANGE(min, max, step) [](const Slot& s) { (void)s; return Fixed(min, max, step); }

// The shift may use what the peak leaves of the 10 V: at a level of 1 V the peak is 1.4142 V, so
// the shift runs from -8.5858 to 8.5858 V.
std::vector<RowSpec> SineRows() {
    return {
        {10004, 10010, "Уровень, В", 4, FIELD(sine.level), RANGE(0, (kVmax - s.sine.shift) / kSqrt2, 0.0001)},
        {10005, 10011, "Смещение, В", 4, FIELD(sine.shift),
         RANGE(-(kVmax - s.sine.level * kSqrt2), kVmax - s.sine.level * kSqrt2, 0.0001)},
        {10006, 10012, "Фаза, град", 1, FIELD(sine.phase), RANGE(0, 360, 0.1)},
    };
}

// The amplitude is already a peak, so no √2 comes in: with a shift of 4 V it may reach 6 V.
std::vector<RowSpec> PulseRows() {
    return {
        {10017, 10020, "Уровень, В", 4, FIELD(pulse.amplitude), RANGE(0, kVmax - s.pulse.shift, 0.0001)},
        {10018, 10021, "Смещение, В", 4, FIELD(pulse.shift), RANGE(-kVmax, kVmax - s.pulse.amplitude, 0.0001)},
        {10023, 10024, "Скважность", 4, FIELD(pulse.porosity), RANGE(0, 1, 0.0001)},
        {10019, 10022, "Фаза, град", 1, FIELD(pulse.phase), RANGE(0, 360, 0.1)},
    };
}

// The record's startTime has no row here; it passes through the dialog unchanged.
std::vector<RowSpec> FileRows() {
    return {
        {10045, 10044, "Коэффициент", 3, FIELD(file.gain), RANGE(0.001, 1000, 0.001)},
        {10048, 10050, "Задержка, с", 1, FIELD(file.delay), RANGE(0, 60, 0.1)},
        {10056, 10058, "Сжатие, %", 1, FIELD(file.compression), RANGE(-1000, 90, 0.1)},
    };
}

// Row numbers as SweepCoupling receives them; they must follow the order of the rows in SweepRows.
enum SweepRow { kSweepLevel, kSweepStart, kSweepEnd, kSweepDuration, kSweepSpeed };

std::vector<RowSpec> SweepRows() {
    return {
        {10029, 10033, "Уровень, В", 4, FIELD(sweep.level), RANGE(0, kVmax / kSqrt2, 0.0001)},
        {10030, 10034, "Нач. частота, Гц", 2, FIELD(sweep.start), RANGE(0.01, kFmax * 0.5, 0.01)},
        {10031, 10035, "Кон. частота, Гц", 2, FIELD(sweep.end), RANGE(0.01, kFmax * 0.5, 0.01)},
        {10032, 10036, "Длительность, с", 1, FIELD(sweep.duration), RANGE(1, Octaves(s.sweep) / 0.1 * 60, 0.1)},
        {10038, 10039, "Скрость, окт/мин", 2, FIELD(sweep.speed), RANGE(0.1, Octaves(s.sweep) * 60, 0.01)},
    };
}

// Start and end never meet: the one set equal moves 0.01 back to its side.
// Duration and speed follow one another over the octaves swept.
void SweepCoupling(Slot& slot, int row, double old) {
    Sweep& s = slot.sweep;
    // With the end at 10, a start moved up from 5 to 10 becomes 9.99, and one moved down from 12
    // becomes 10.01. This comes before the octaves are taken, so they never see two equal
    // frequencies from here.
    if (row == kSweepStart && s.start == s.end) s.start = old < s.end ? s.end - 0.01f : s.end + 0.01f;
    if (row == kSweepEnd && s.end == s.start) s.end = old < s.start ? s.start - 0.01f : s.start + 0.01f;
    const double octaves = Octaves(s);
    // A new frequency keeps the speed and changes the duration: from 1 to 4 Hz at 19.93 octaves a
    // minute, 2 octaves take 6.02 s. A speed not above 0 leaves the duration alone.
    if ((row == kSweepStart || row == kSweepEnd || row == kSweepSpeed) && s.speed > 0)
        s.duration = static_cast<float>(octaves / s.speed * 60);
    // The other way round: 3.3219 octaves in 20 s give a speed of 9.97 octaves a minute.
    if (row == kSweepDuration && s.duration > 0) s.speed = static_cast<float>(octaves / s.duration * 60);
}

// The filled periods must fit into one cycle of the following frequency. At a fill of 100 Hz one
// period allows following at up to 100 Hz, a count of 0 (half a period) up to 200 Hz; following at
// 10 Hz leaves room for 10 periods.
std::vector<RowSpec> RadioRows() {
    return {
        {10055, 10057, "Уровень, В", 4, FIELD(radio.level), RANGE(0, kVmax / kSqrt2, 0.0001)},
        {10060, 10061, "Частота зап., Гц", 2, FIELD(radio.fill),
         RANGE(std::max(0.5, s.radio.follow > 0 ? 1.0 / (s.radio.follow * Periods(s.radio)) : 0.5), kFmax * 0.5, 0.01)},
        {10063, 10064, "Частота сл., Гц", 2, FIELD(radio.follow), RANGE(0.01, s.radio.fill / Periods(s.radio), 0.01)},
        {10066, 10067, "Смещение, В", 4, FIELD(radio.shift),
         RANGE(-(kVmax - s.radio.level * kSqrt2), kVmax - s.radio.level * kSqrt2, 0.0001)},
        {10069, 10070, "Количество пер.", -1, [](const Slot& s) { return static_cast<double>(s.radio.periods); },
         [](Slot& s, double v) {
             // Clamped first, as converting a double outside the range of int32 is undefined.
             s.radio.periods = static_cast<std::int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
         },
         RANGE(0, s.radio.follow != 0 ? s.radio.fill / s.radio.follow : 0, 1)},
        {10072, 10073, "Уровень (доп.), В", 4, FIELD(radio.addLevel), RANGE(0, kVmax / kSqrt2, 0.0001)},
        {10075, 10076, "Фаза (доп.), град", 1, FIELD(radio.addPhase), RANGE(0, 360, 0.1)},
    };
}

#undef FIELD
#undef RANGE

// ---- the dialog ---------------------------------------------------------------------------

SettingsDialog::SettingsDialog(QWidget* parent, const GeneratorSet& set, int dacOutputs)
    : set_(set), dialog_(parent) {
    dialog_.setObjectName(QString::fromUtf8(kDialogName));
    dialog_.setWindowTitle(QStringLiteral("Настройка параметров синхронного генератора"));
    // The sliders are controls on a window of their own; their widgets sit on the pages.
    auto* holder = new QWidget(&dialog_);
    // Of no size, since nothing is seen on the host itself: the slider widgets are moved to the
    // pages.
    holder->setFixedSize(0, 0);
    host_.create(0, {0, 0, 0, 0}, 0);
    host_.attachWidget(holder);
    holder->setParent(&dialog_);
    // Lets code that has only the dialog's widget find the window the sliders were created on.
    dialog_.setProperty(kSliderHostProperty, QVariant::fromValue<qulonglong>(host_.handle()));

    auto* layout = new QVBoxLayout(&dialog_);
    list_ = new QTableWidget(0, 3, &dialog_);
    list_->setObjectName(QStringLiteral("10000"));
    list_->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Канал генератора"), QStringLiteral("Сигнал")});
    const char* tips[] = {"Порядковый номер генератора", "Канал генератора", "Генерируемый сигнал"};
    const int widths[] = {30, 150, 200};
    for (int c = 0; c < 3; ++c) {
        list_->horizontalHeaderItem(c)->setToolTip(QString::fromUtf8(tips[c]));
        list_->setColumnWidth(c, widths[c]);
    }
    list_->verticalHeader()->hide();
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->setAlternatingRowColors(true);
    QPalette colours = list_->palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::AlternateBase, QColor(0xF8, 0xF8, 0xF8));
    list_->setPalette(colours);
    list_->setMinimumHeight(120);
    layout->addWidget(list_);

    auto* channelLine = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Канал"), &dialog_);
    label->setObjectName(QStringLiteral("10001"));
    channel_ = new QComboBox(&dialog_);
    channel_->setObjectName(QStringLiteral("201"));
    channel_->setMinimumWidth(130);
    // An item's index is the channel as stored, counted from 0, while its label counts from 1.
    for (int n = 1; n <= dacOutputs; ++n) channel_->addItem(QStringLiteral("Генератор %1").arg(n));
    channelLine->addWidget(label);
    channelLine->addWidget(channel_);
    channelLine->addStretch(1);
    layout->addLayout(channelLine);

    tabs_ = new QTabWidget(&dialog_);
    tabs_->setObjectName(QStringLiteral("10003"));
    auto add = [&](std::unique_ptr<Page> page, int kind) {
        pages_[static_cast<std::size_t>(kind)] = page.get();
        page->setObjectName(QStringLiteral("page%1").arg(kind));
        tabs_->addTab(page.get(), QString::fromUtf8(kKindNames[kind]));
        owned_.push_back(std::move(page));
    };
    // The calls must run in the order of the kind codes, because a tab's index is used as the
    // slot's kind and as the index into pages_.
    add(std::make_unique<Page>(*this, SineRows(), Coupling{}), kSine);
    add(std::make_unique<Page>(*this, PulseRows(), Coupling{}), kPulse);
    add(std::make_unique<FilePage>(*this, FileRows()), kFile);
    add(std::make_unique<SweepPage>(*this, SweepRows(), SweepCoupling), kSweep);
    add(std::make_unique<Page>(*this, RadioRows(), Coupling{}), kRadioPulse);
    layout->addWidget(tabs_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog_);
    layout->addWidget(buttons);

    // The handlers are connected only after the pages are in: adding the first tab already changes
    // the current one, and the handler would overwrite the first slot's kind with 0.
    QObject::connect(list_, &QTableWidget::currentCellChanged, &dialog_, [this](int row, int, int previous, int) {
        // A move within the same row changes no slot, and a negative row means that no cell is
        // current.
        if (row < 0 || row == previous) return;
        current_ = row;
        ShowSlot();
    });
    // The activated signal comes from the user's choice alone, so setting the index from ShowSlot
    // does not get here.
    QObject::connect(channel_, &QComboBox::activated, &dialog_, [this](int index) {
        Current().channel = index;
        FillList();
    });
    QObject::connect(tabs_, &QTabWidget::currentChanged, &dialog_, [this](int index) {
        // Just the code changes. The slot holds a record for every kind, so going back to an
        // earlier tab finds its values as they were left.
        Current().kind = index;
        FillList();
        ShowSlot();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog_, [this] {
        // Text still in a focused edit gets into the set before the dialog closes.
        for (Page* page : pages_) page->CommitFocused();
        dialog_.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
    dialog_.installEventFilter(&filter_);

    // The list comes first, as ShowSlot writes the kind's name into an item that must already be
    // there.
    FillList();
    ShowSlot();
}

// Does for the dialog's own background what Page::eventFilter does for a page's. False lets the
// event go on to the dialog.
bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched == &dialog_)
        for (Page* page : pages_) page->CommitFocused();
    return false;
}

void SettingsDialog::FillList() {
    // Rebuilding the rows moves the current cell; with its signal let through, the handler would
    // change current_ and show another slot midway.
    const QSignalBlocker quiet(list_);
    // The count comes from the caller unchecked: 0 still shows one row and 50 shows twenty.
    const int count = std::clamp(set_.count, 1, kSlots);
    // Going through zero rows deletes the old items; the table owns those set below.
    list_->setRowCount(0);
    list_->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        const Slot& s = set_.generators[static_cast<std::size_t>(i)];
        const QString texts[] = {QString::number(i + 1), QStringLiteral("Генератор %1").arg(s.channel + 1),
                                 QString::fromUtf8(KindName(s.kind).data(), static_cast<qsizetype>(KindName(s.kind).size()))};
        for (int c = 0; c < 3; ++c) list_->setItem(i, c, new QTableWidgetItem(texts[c]));
    }
    list_->setCurrentCell(std::min(current_, count - 1), 0);
}

// Brings the channel box, the tabs and the page in line with the current slot, without changing
// the slot.
void SettingsDialog::ShowSlot() {
    Slot& slot = Current();
    {
        const QSignalBlocker quietChannel(channel_);
        // A channel beyond the available outputs shows as no choice and stays in the slot until
        // the user picks one: with 2 outputs, channel 5 gives -1.
        channel_->setCurrentIndex(slot.channel >= 0 && slot.channel < channel_->count() ? slot.channel : -1);
        // Otherwise changing the tab would run its handler, which calls this method again.
        const QSignalBlocker quietTabs(tabs_);
        // A kind outside 0..4 leaves the tab where it is. The page shown is still bound below, and
        // the list shows no name for the kind.
        if (slot.kind >= kSine && slot.kind <= kRadioPulse) tabs_->setCurrentIndex(slot.kind);
    }
    Page* page = pages_[static_cast<std::size_t>(std::clamp(tabs_->currentIndex(), 0, 4))];
    page->Bind(slot);
    // Keeps the name in the list current without rebuilding it; the item is null if the table has
    // no such row.
    if (auto* item = list_->item(current_, 2))
        item->setText(QString::fromUtf8(KindName(slot.kind).data(), static_cast<qsizetype>(KindName(slot.kind).size())));
}

}  // namespace

// True when the user accepted. On cancel the caller's set is untouched; on accept the whole set is
// assigned, with count and frequency as they came in, since the dialog changes only slots.
bool EditSettings(QWidget* parent, GeneratorSet& set, int dacOutputs) {
    SettingsDialog dialog(parent, set, dacOutputs);
    if (!dialog.Run()) return false;
    set = dialog.Set();
    return true;
}

}  // namespace synchro
