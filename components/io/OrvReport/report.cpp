// Report: the values linked components send to pin 1 are kept under their
// names (a variable list's lines each under theirs, an array's elements
// under numbered names), and a pulse on pin 3 fills a template's
// placeholders ("&" + name + "/&") with them into a report: a UTF-8 text
// (".txt", or ".dtu" for a results file), a Word document (through the
// "Word.Application" stand-in and its scripts) or a BIFF8 workbook. The
// report is named by the save dialog, or with "AutoName" by the name on pin 2
// inside "FolderName"; pin 6 answers each pulse with 1 for a report written
// and 0 for none. Pin 4 shows the last report, pin 5 the values kept.
//
// A name on pin 2 is a plain file name (checked as text, nothing on the disk
// is touched), a report the name pin names is written only where the
// settings allow, templates are read through the bounded reader; what is
// refused or fails is said in the event log.
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>

#include "components/io/OrvReport/reportcore.h"
#include "components/io/common/dialogs/choosers.h"
#include "components/io/common/filecheck.h"
#include "components/io/common/namedrows.h"
#include "components/io/common/text.h"
#include "components/io/common/textwrite.h"
#include "framework/glue/module.h"
#include "framework/gridpanel.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"
#include "platform/com/persist.h"
#include "platform/fileio/readfile.h"
#include "platform/office/desktop.h"
#include "platform/office/excel_automation.h"
#include "platform/office/file_lock.h"
#include "platform/office/files.h"
#include "platform/office/rtf.h"
#include "platform/office/word_app.h"
#include "platform/office/word_scripts.h"
#include "platform/office/workbook.h"
#include "platform/script/dispatch_binding.h"
#include "platform/script/script_control.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::com::VariantBool;

namespace {

// Taken as any type because a linked peer may send a single value, a list of lines or an array;
// OnValue tells them apart by the peer's class and the arrival's type.
constexpr orv::kit::In<orv::kit::Any> kValue{
    {.id = 1, .name = "Значение", .comment = "Запись значения", .y = 1.0f / 6, .multiLink = true}};
constexpr orv::kit::In<std::string> kName{{.id = 2, .name = "Имя", .comment = "Имя отчета", .y = 0.5f, .value = VALUE_INT}};
constexpr orv::kit::In<orv::kit::Any> kMake{
    {.id = 3, .name = "Импульс", .comment = "Сформировать отчет", .y = 2.0f / 3, .type = IN_BOOL}};
constexpr orv::kit::In<orv::kit::Any> kShowLast{
    {.id = 4, .name = "Показ", .comment = "Показать последний отчет", .y = 5.0f / 6, .type = IN_BOOL}};
constexpr orv::kit::In<orv::kit::Any> kShowValues{
    {.id = 5, .name = "Показ", .comment = "Показать текущие значения", .y = 1.0f / 3, .type = IN_BOOL, .multiLink = true}};
constexpr orv::kit::Out<std::int32_t> kDone{
    {.id = 6, .name = "Импульс", .comment = "Импульс после формировки отчета", .y = 0.5f, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kValue, &kName, &kMake, &kShowLast, &kShowValues, &kDone};
constexpr orv::kit::Shape kShape{.displayName = "Отчет",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 100,
                                 .version = 0x30000,
                                 .layout = kPins};

// The variable list's class ("ORV.VariableList.1"): its text is a list of lines.
constexpr orv::com::Guid kVariableListClass{0x0D54C0F7, 0x9BF5, 0x470B, {0xA1, 0x93, 0x85, 0xDD, 0xCD, 0x55, 0x47, 0xFE}};

// The numbers index kKindTexts, kExtensions and kFilters, so the four lists must keep one order: 2
// is the Excel text, ".xls" and the "*.xls" filter. kText and kResults are written by the same
// code and differ only in the extension and the filter.
enum ReportKind { kText = 0, kWord = 1, kExcel = 2, kResults = 3 };
constexpr const char* kKindTexts[] = {"Блокнот (.txt)", "Microsoft Word (.doc)", "Microsoft Excel (.xls)",
                                      "Файл результатов (.dtu)"};
constexpr const char* kExtensions[] = {".txt", ".doc", ".xls", ".dtu"};
constexpr const char* kFilters[] = {"Файл отчета (*.txt)|*.txt|Все файлы (*.*)|*.*|",
                                    "Файл отчета (*.doc)|*.doc|Все файлы (*.*)|*.*|",
                                    "Файл отчета (*.xls)|*.xls|Все файлы (*.*)|*.*|",
                                    "Файл отчета (*.dtu)|*.dtu|Все файлы (*.*)|*.*|"};
constexpr const char* kComma = "Запятая";
constexpr const char* kPoint = "Точка";
// Sent together with a 0 back through a pulse pin, so that the button linked there is released
// once its pulse has been dealt with.
constexpr const char* kSetStatus = "setStatus";

// What to do with a report file that exists already.
enum Choice { kReplace = 0, kKeep = 1, kKeepAndNew = 2 };

// "Создание файла отчета": the choice for an existing report file. Closed
// without OK, the file stays and no report is made.
int AskAboutExistingReport(const std::string& path, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Создание файла отчета"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QString::fromStdString("Файл отчета с именем " + path +
                                                        " уже существует.\nВыберите ваши действия:"),
                                 &dialog));
    auto* group = new QButtonGroup(&dialog);
    const char* texts[] = {"Заменить файл отчета", "Оставить существующий файл отчета",
                           "Оставить существующий файл отчета и создать новый"};
    // The loop index becomes the button's id, so the order of the texts has to match Choice: the
    // third button has id 2, which is kKeepAndNew. Replacing is preselected, so a plain OK
    // overwrites the file.
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(texts[i]), &dialog);
        button->setChecked(i == kReplace);
        group->addButton(button, i);
        layout->addWidget(button);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // Escape or the window's close button ends here too; kKeep makes ChooseReportFile return
    // false, and the pulse is answered with 0.
    if (dialog.exec() != QDialog::Accepted) return kKeep;
    return group->checkedId();
}

// "Текущие значения": the variables kept, in a grid.
void ShowValues(const orv::report::Store& store, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Текущие значения"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(5, 5, 5, 5);
    // Declared after the dialog and therefore destroyed before it, while the panel's parent still
    // exists.
    auto panel = std::make_unique<orv::framework::GridPanel>(&dialog, QSize(200, 280));
    layout->addWidget(panel->widget());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // Without a working grid the dialog still opens, with nothing in it but the OK button.
    if (panel->ready()) {
        CMSFlexGrid& grid = panel->grid();
        grid.SetProperty(52, 1);
        grid.SetProperty(GRID_Cols, 2);
        for (int column = 0; column < 2; ++column) {
            grid.SetColumnAlignment(column, 1);
            // Each column is made a fifth wider than the grid's own width, for example 1000
            // becomes 1200. A width that can't be read as a number counts as 0.
            Variant width;
            const Variant index[] = {Variant(column)};
            grid.Control()->invoke(GRID_ColWidth, orv::com::DISPATCH_PROPERTYGET, index, &width);
            grid.SetColumnWidth(column, static_cast<std::int32_t>(width.to<std::int32_t>().value_or(0) * 1.2));
        }
        // The grid is filled once, before the dialog starts, so it shows the values as they were
        // on opening; later arrivals appear only when it is opened again.
        const auto& variables = store.variables();
        if (variables.empty()) {
            grid.SetProperty(GRID_Rows, 0);
        } else {
            // One row more than there are variables, for the heading: three variables give four
            // rows, and variable i stands in row i + 1. With no variables there is no heading
            // either.
            grid.SetProperty(GRID_Rows, static_cast<std::int32_t>(variables.size() + 1));
            grid.SetCellText(0, 0, "Переменная");
            grid.SetCellText(0, 1, "Значение");
            for (std::size_t i = 0; i < variables.size(); ++i) {
                grid.SetCellText(static_cast<int>(i + 1), 0, variables[i].name);
                grid.SetCellText(static_cast<int>(i + 1), 1, variables[i].value);
            }
        }
    }
    dialog.exec();
}

// The scripts that drive Word and Excel: one at a time; a failing one is
// shown in a box.
class ReportScripts {
public:
    ReportScripts() {
        control_.allowObjects({orv::office::kWordProgId, orv::office::excel::kProgId},
                              orv::script::classRegistryObjects());
    }
    // Runs the function of the code; false when it failed or another script runs.
    bool Call(const std::string& code, const std::string& function, QWidget* owner) {
        // A script or its error box may let messages through, and a second call would then reset
        // the control under the first one. Such a call is turned away with false, and busy_ stays
        // set until the error box is closed.
        if (busy_) return false;
        busy_ = true;
        bool ok = true;
        try {
            // Every call starts from a reset control with only its own code added. This matters
            // because different scripts use one function name: WriteWordReport calls "MakeRTFFile"
            // first in the conversion script and then in the final one.
            control_.setLanguage("VBScript");
            control_.reset();
            control_.setLanguage("VBScript");
            control_.addCode(code);
            control_.run(function, {orv::script::Variant("")});
        } catch (const orv::script::ScriptError&) {
            ok = false;
            ShowError(function, owner);
        }
        busy_ = false;
        return ok;
    }
    bool busy() const { return busy_; }

private:
    void ShowError(const std::string& function, QWidget* owner) {
        const orv::script::ErrorInfo& e = control_.error();
        std::string text;
        // An error with a source carries a code, a description and a line, which are shown as they
        // are, the code as eight hexadecimal digits. Without a source the box can only name the
        // function that was called and suggest that its name is wrong.
        if (!e.source.empty()) {
            char head[32];
            std::snprintf(head, sizeof head, "Error (%08x)\t", static_cast<unsigned>(e.hresult()));
            text = head + e.description + "\t Строка " + std::to_string(e.line);
        } else {
            text = "Ошибка выполнения сценария:\nВозможно, что при вызове неправильно указано название функции.\n"
                   "Вы пытаетесь вызвать функцию- " + function;
        }
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Orv.Assistant"), QString::fromStdString(text),
                        QMessageBox::Ok, owner);
        box.exec();
    }

    orv::script::ScriptControl control_;
    bool busy_ = false;
};

// Anything but False is on, so a 1 counts as well as COM's usual -1.
bool on(VariantBool v) { return v != VariantBool::False; }

}  // namespace

// Pins 1 and 2 only prepare state, the kept values and the next report's path; nothing is written
// until a pulse on pin 3 runs MakeReport. Dialogs and scripts opened on the way can let further
// messages in, which is why OnMake guards itself with busy_ and why a path counts as written only
// after its writer has succeeded.
struct COrvReportCtrl : COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    COrvReportCtrl() : COrvBasicOle(kShape) { b_isScript = true; }

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- pins ----
    void OnValue(const orv::kit::Arrival& a) {
        // Only a linked peer's values count, each time it is linked, the
        // variable list's as its list of lines.
        for (std::size_t i = 0; i < m_links.size(); ++i) {
            const linkInfoS link = m_links[i];
            if (link.peerWindow != static_cast<HWND>(a.sender)) continue;
            // A link whose peer gives no class id is skipped, since it can't be told whether its
            // text is a name or a list of lines.
            const auto clsid = orv::com::ClassIdOf(link.peerDispatch);
            if (!clsid) continue;
            if (*clsid == kVariableListClass && !a.array) {
                store_.storeVariableList(a.text(), precision_, separator_);
            } else if (!a.array) {
                // For a single value the arrival's text is the name it is kept under. Precision
                // and separator are handed over now, so changing these settings affects values
                // that arrive later, not those already kept.
                store_.storeValue(a.text(), a.value, a.valueType, precision_, separator_);
            } else if (!a.text().empty()) {
                // Elements are named after the array, so one without a name is ignored. A null
                // pointer is accepted only with a count of 0, and a negative count is treated as
                // 0. An array of another type, or a count without data, removes the variables kept
                // under that name, so that a report doesn't show elements of an earlier array.
                if (a.valueType == VALUE_FLOAT_ARRAY && (a.data || a.count == 0))
                    store_.storeFloatArray(a.text(), {static_cast<const float*>(a.data), std::size_t(std::max(0, a.count))},
                                           precision_, separator_);
                else if (a.valueType == VALUE_TEXT_ARRAY && (a.data || a.count == 0))
                    store_.storeTextArray(a.text(),
                                          {static_cast<const std::string*>(a.data), std::size_t(std::max(0, a.count))});
                else
                    store_.removeArrayVariables(a.text());
            }
        }
    }

    void OnName(const std::string& name) {
        // Without AutoName the save dialog decides the path, and a name arriving here must not
        // change it.
        if (!on(autoName_)) return;
        // A refused name also clears the path accepted before it; otherwise the next pulse would
        // write under the previous name. nameRefused_ lets ChooseReportFile tell a refused name
        // from one that never came.
        if (const std::string why = orv::report::RefusedReportName(name); !why.empty()) {
            nameRefused_ = true;
            reportPath_.clear();
            Trouble("имя отчета \"" + name + "\" отклонено: " + why);
            return;
        }
        nameRefused_ = false;
        // A folder counts as absolute when it starts with "/" or has ":\" after its first
        // character, as in "D:\Reports". Anything else, the empty folder included, is put between
        // backslashes and left to MakeAbsolutePath.
        const bool absolute = !folderName_.empty() && (folderName_.front() == '/' ||
                                                       (folderName_.size() > 2 && folderName_.compare(1, 2, ":\\") == 0));
        std::string path = absolute ? MakeAbsolutePath(folderName_ + "/" + name)
                                    : MakeAbsolutePath("\\" + folderName_ + "\\" + name);
        // Joining can double a separator: the folder "/data/" and the name "r1" give "/data//r1",
        // which becomes "/data/r1". Each pass removes one character and searches again from the
        // start, so longer runs shrink to one as well and the loop ends.
        for (std::size_t at; (at = path.find("//")) != std::string::npos;) path.erase(at, 1);
        for (std::size_t at; (at = path.find("\\\\")) != std::string::npos;) path.erase(at, 1);
        // The extension is not added yet; ChooseReportFile does that at the pulse, by the report
        // type set at that time.
        reportPath_ = path;
    }

    void OnMake(const orv::kit::Arrival& a) {
        // Only a single value of exactly 1 is a pulse, so the 0 of a released button does nothing.
        // A pulse that comes while a report is being made, for instance while a dialog is open, is
        // dropped without an answer on pin 6.
        if (a.array || a.value != 1 || busy_) return;
        busy_ = true;
        const bool written = MakeReport();
        SendAs(kDone, 0, sHelpString, written ? 1 : 0, VALUE_INT);
        // Must follow MakeReport, which fills the template from the store. The values are cleared
        // after a pulse that wrote no report too.
        if (on(reset_)) store_.clear();
        SendAs(kMake, 0, kSetStatus, 0, VALUE_INT);  // the button that pulsed lets go
        // Cleared last, so that a new pulse arriving while the answer and the release are being
        // sent doesn't start a second report inside this one.
        busy_ = false;
    }

    void OnShowLast(const orv::kit::Arrival& a) {
        if (a.array || a.value != 1) return;
        ShowReport();
        SendAs(kShowLast, 0, kSetStatus, 0, VALUE_INT);
    }

    void OnShowValues(const orv::kit::Arrival& a) {
        if (a.array || a.value != 1) return;
        // The button is released before the dialog opens, because ShowValues returns only when the
        // user closes it.
        SendAs(kShowValues, 0, kSetStatus, 0, VALUE_INT);
        ShowValues(store_, Owner());
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRunModeChanged(wParam, lParam);
        // Runs at both switches, so no value passes from one run to the next. The report paths are
        // left alone, and the last report can still be shown after the run has ended.
        store_.clear();
        return r;
    }

    // ---- methods ----
    void PasteFromBuffer(const std::string& name) {
        // Works on a report that exists already, replacing the placeholder of the given name with
        // the clipboard's content. The type set at the moment of the call picks the way: a script
        // for Word and Excel, reading and rewriting the file here for the text kinds.
        switch (reportType_) {
        case kWord: {
            const std::string path = LastReport();
            if (!path.empty())
                scripts_.Call(orv::office::wordPasteScript(path, orv::office::placeholderOf(name), on(show_)),
                              "PasteFromBufferWord", Owner());
            return;
        }
        case kExcel: {
            const std::string path = workbookPath_.empty() ? reportPath_ : workbookPath_;
            if (!path.empty())
                scripts_.Call(orv::office::excelPasteScript(path, orv::office::placeholderOf(name), on(show_)),
                              "PasteFromBufferExcel", Owner());
            return;
        }
        default: {
            const std::shared_ptr<orv::office::ClipboardText> clipboard = orv::office::clipboardText();
            // With no clipboard text the report stays as it is, its placeholder included.
            if (!clipboard) return;
            const std::string pasted = clipboard->text();
            const std::string path = LastReport();
            if (path.empty()) return;
            std::string text;
            // The reader made for templates serves here as well, so the report goes through the
            // same size limit, and its byte order mark and line ends are normalised before it is
            // written back.
            if (!ReadTemplate(path, text)) return;
            std::string why;
            if (!orv::io::WriteUtf8TextFile(path, orv::report::ReplacePlaceholder(text, name, pasted),
                                            orv::io::WriteMode::Replace, &why))
                Trouble("отчет " + path + " не записан: " + why);
        }
        }
    }

    void ShowReport() {
        switch (reportType_) {
        case kWord:
            if (const std::string path = LastReport(); !path.empty())
                scripts_.Call(orv::office::wordShowScript(path), "ShowReportWord", Owner());
            return;
        case kExcel:
            // Only a workbook that has been written is opened. The other kinds use LastReport,
            // which falls back to the path named for the next report.
            if (!workbookPath_.empty()) orv::io::OpenWithDesktop(workbookPath_);
            return;
        default:
            if (const std::string path = LastReport(); !path.empty()) orv::io::OpenWithDesktop(path);
        }
    }

    void ClearReport() { store_.clear(); }

    // ---- properties ----
    std::string GetReportType() { return kKindTexts[std::clamp(reportType_, 0, 3)]; }
    void SetReportType(const std::string& text) {
        // The loop tries just the first three texts, so the results kind is what remains: its own
        // text and any unknown one both give kResults. The comparison is exact, and "Microsoft
        // Excel (.xls)" gives 2.
        reportType_ = kResults;
        for (int i = 0; i < 3; ++i)
            if (text == kKindTexts[i]) reportType_ = i;
        SetModifiedFlag();
    }
    std::string GetDelimiter() { return separator_ == "," ? kComma : kPoint; }
    void SetDelimiter(const std::string& text) {
        // Any text other than the comma's selects the point.
        separator_ = text == kComma ? "," : ".";
        SetModifiedFlag();
    }

    std::string templateName_;
    VariantBool show_ = VariantBool::False;
    VariantBool replace_ = VariantBool::False;
    VariantBool reset_ = VariantBool::False;
    std::int32_t precision_ = 0;
    VariantBool autoName_ = VariantBool::False;
    std::string folderName_;
    // Kept as a plain number, which could lie outside ReportKind; it is therefore clamped to 0..3
    // wherever it indexes a table, so 7 is named and filtered like 3.
    std::int32_t reportType_ = kText;
    // Read only for Word reports, where it goes to the clean-up plan and, as a placeholder, to the
    // final script.
    std::string bufferVar_;
    std::string separator_ = ",";

private:
    void Trouble(const std::string& what) { orv::io::ReportFileTrouble(Caption, what); }

    // Null when the control has no window; the dialogs and boxes then open without a parent.
    QWidget* Owner() const {
        orv::win::Window* w = orv::win::FromHandle(m_ownWindow);
        return w ? w->widget() : nullptr;
    }

    // The report written last, or the one named for the next when none was.
    std::string LastReport() const { return writtenPath_.empty() ? reportPath_ : writtenPath_; }

    // A template (or a report) as UTF-8 text, line ends as "\n"; false with the reader's reason logged.
    bool ReadTemplate(const std::string& path, std::string& text) {
        const auto status = orv::fileio::ReadWholeFile(path, orv::io::kMaxTextFileBytes, text);
        if (status != orv::fileio::ReadStatus::Ok) {
            Trouble("файл " + path + " не прочитан: " + orv::fileio::StatusText(status, orv::io::kMaxTextFileBytes));
            return false;
        }
        // The three bytes of a UTF-8 byte order mark are dropped, or they would be carried into
        // the report as part of its text.
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        text = orv::io::WithLineFeeds(text);
        return true;
    }

    bool MakeReport() {
        const std::string templ = MakeAbsolutePath(templateName_);
        if (templ.empty()) {
            Trouble("отчет не сформирован: не задан шаблон");
            return false;
        }
        // The text kind, the results kind and any number outside the enum go to the text writer.
        // The result is what OnMake sends on pin 6.
        switch (reportType_) {
        case kWord: return WriteWordReport(templ);
        case kExcel: return WriteExcelReport(templ);
        default: return WriteTextReport(templ);
        }
    }

    // The report's file, from the name pin or the save dialog, and what to
    // do when it exists; false when no report is to be made.
    bool ChooseReportFile(int& choice) {
        // Replacing is the default, and it stays the choice for a name from the save dialog; only
        // a path from the name pin leads to the question about an existing file.
        choice = kReplace;
        const int kind = std::clamp(reportType_, 0, 3);
        if (on(autoName_)) {
            if (reportPath_.empty()) {
                Trouble(nameRefused_ ? "отчет не сформирован: имя отчета не принято"
                                     : "отчет не сформирован: нет имени отчета (вход «Имя»)");
                return false;
            }
            // The extension comes before the check for an existing file, so that the question
            // concerns the file that would really be written.
            reportPath_ = orv::report::WithExtension(reportPath_, kExtensions[kind]);
            if (IsExistingFile(reportPath_)) choice = AskAboutExistingReport(reportPath_, Owner());
            // Keeping the file ends the pulse with 0 and no entry in the log, as this is the
            // user's decision and not a failure.
            return choice != kKeep;
        }
        const std::string chosen = orv::io::ChooseFile(
            {.kind = orv::io::FileRequest::Kind::Save, .defaultExtension = "", .defaultName = "Отчет", .filter = kFilters[kind]});
        // A cancelled dialog leaves the path empty, which also forgets the path chosen for an
        // earlier report; writtenPath_ still holds the last one written.
        reportPath_ = chosen.empty() ? std::string() : orv::report::WithExtension(chosen, kExtensions[kind]);
        return !reportPath_.empty();
    }

    // Where the report goes: the numbered name for "keep and new"; a name of
    // the name pin only where the settings allow. Empty when it may not be written.
    std::string OutputFile(int choice) {
        // The numbered name stays local and reportPath_ keeps the name as given, so the next pulse
        // asks about the original file again instead of numbering a numbered name.
        const std::string out = choice == kKeepAndNew ? orv::report::MakeNumberedFileName(reportPath_) : reportPath_;
        if (out.empty()) {
            Trouble("отчет не сформирован: нет свободного имени рядом с " + reportPath_);
            return {};
        }
        // Asked about the final name, after any numbering, because that is the file to be written.
        // A name the user chose in the save dialog is not put to this check.
        if (on(autoName_) && !orv::io::MayWrite(Caption, out)) return {};
        // A file that exists has its folder already; only for a new one may the folder have to be
        // made.
        if (!IsExistingFile(out)) EnsureFileDirectory(out);
        return out;
    }

    // Returns true whatever the desktop does, so the writers can end with it: a report that was
    // written but couldn't be opened still counts as written.
    bool Shown(const std::string& path) {
        if (on(show_)) orv::io::OpenWithDesktop(path);
        return true;
    }

    bool WriteTextReport(const std::string& templ) {
        std::string text;
        // The template is read before a file name is asked for, so an unreadable one ends the
        // pulse without troubling the user with a dialog.
        if (!ReadTemplate(templ, text)) return false;
        int choice = kReplace;
        if (!ChooseReportFile(choice)) return false;
        const std::string out = OutputFile(choice);
        if (out.empty()) return false;
        std::string why;
        // The placeholders are filled only now, after the dialogs, so the report holds the values
        // kept at the time of writing, not those at the time of the pulse.
        if (!orv::io::WriteUtf8TextFile(out, orv::report::Fill(text, store_, on(replace_)), orv::io::WriteMode::Replace,
                                        &why)) {
            Trouble("отчет " + out + " не записан: " + why);
            return false;
        }
        // Set only after success; a failed attempt leaves the previous report as the one to show
        // or paste into.
        writtenPath_ = out;
        return Shown(out);
    }

    bool Unlocked(const std::string& path) {
        if (orv::office::IsFileUnlocked(path)) return true;
        Trouble("отчет не сформирован: файл " + path + " открыт в другой программе");
        return false;
    }

    // The template passes through an RTF copy: one script converts it, the placeholders are
    // replaced in the copy, and a second script makes the report from the copy. Each step needs
    // the one before, and a failure at any of them ends the pulse with 0.
    bool WriteWordReport(const std::string& templ) {
        if (!Unlocked(templ)) return false;
        if (!orv::office::rtfPathOf(templ)) {
            Trouble("отчет не сформирован: шаблон " + templ + " не документ Word (.doc)");
            return false;
        }
        int choice = kReplace;
        // The target is tested before the conversion, so a report open elsewhere stops the work
        // before any script is run.
        if (!ChooseReportFile(choice) || !Unlocked(reportPath_)) return false;
        // The document's text is worked on as RTF in a folder of the report's own.
        orv::office::ScratchFolder scratch("corvane-report");
        // The folder object must live to the end of this method, since the final script still
        // reads report.rtf from it.
        if (scratch.path.empty()) {
            Trouble("отчет не сформирован: нет временной папки");
            return false;
        }
        const std::string rtf = (scratch.path / "report.rtf").string();
        if (!scripts_.Call(orv::office::conversionScript(templ, rtf), "MakeRTFFile", Owner())) return false;
        orv::office::RtfDocument doc;
        if (!doc.load(rtf)) {
            Trouble("шаблон " + templ + " не прочитан: " + doc.error());
            return false;
        }
        // Replacements go from the last to the first, because their positions refer to the text as
        // it was when planned. If six characters at 10 were first replaced by two, a placeholder
        // planned at 30 would already stand at 26. This relies on the plan being in rising order.
        auto apply = [&doc](const auto& plan) {
            for (auto it = plan.rbegin(); it != plan.rend(); ++it) doc.replace(it->start, it->length, it->text);
        };
        apply(orv::report::PlanFill(std::u16string_view(doc.text()), store_));
        // Planned anew from the text as already filled; positions taken before the first pass
        // would no longer fit.
        if (on(replace_)) apply(orv::report::PlanCleanUp(std::u16string_view(doc.text()), bufferVar_));
        if (!doc.save(rtf)) {
            Trouble("отчет не сформирован: " + doc.error());
            return false;
        }
        // The name is settled only once the filled copy is saved, so a failure up to here creates
        // no folder for the report.
        const std::string out = OutputFile(choice);
        if (out.empty()) return false;
        if (!scripts_.Call(orv::office::finalScript(rtf, orv::office::placeholderOf(bufferVar_), out), "MakeRTFFile",
                           Owner()))
            return false;
        writtenPath_ = out;
        return Shown(out);
    }

    bool WriteExcelReport(const std::string& templ) {
        if (!Unlocked(templ)) return false;
        orv::office::Workbook book;
        if (!book.load(templ)) {
            Trouble("шаблон " + templ + " не прочитан: " + book.error());
            return false;
        }
        int choice = kReplace;
        if (!ChooseReportFile(choice) || !Unlocked(reportPath_)) return false;
        for (int s = 0; s < book.sheetCount(); ++s)
            for (int r = 0; r < book.rowCount(s); ++r)
                for (int c = 0; c < book.columnCount(s); ++c) {
                    // Only cells holding text can contain placeholders; cells of other kinds are
                    // passed over and keep what the template has. The book is changed in memory,
                    // and the template file itself is not written.
                    const auto kind = book.kind(s, r, c);
                    if (kind != orv::office::CellKind::Text && kind != orv::office::CellKind::WideText) continue;
                    book.setWideText(s, r, c, orv::report::Fill(book.text(s, r, c), store_, on(replace_)));
                }
        const std::string out = OutputFile(choice);
        if (out.empty()) return false;
        if (!book.save(out)) {
            Trouble("отчет " + out + " не записан: " + book.error());
            return false;
        }
        // Kept apart from writtenPath_, which the other kinds set too: after a text report has
        // been made, showing or pasting for Excel still finds the last workbook.
        workbookPath_ = out;
        writtenPath_ = out;
        return Shown(out);
    }

    orv::report::Store store_;
    // The path for the next report, from the name pin or the save dialog; empty when there is
    // none, when the name was refused or when the dialog was cancelled.
    std::string reportPath_;
    std::string workbookPath_;
    std::string writtenPath_;
    bool nameRefused_ = false;
    bool busy_ = false;
    ReportScripts scripts_;
};

// Each input pin is tied to its handler here; kDone has no entry because it is only sent on. The
// bounds 0 to 3 of "ReportType" are the range of ReportKind and have to grow with it.
ORV_BEGIN_MEMBERS(COrvReportCtrl, COrvBasicOle)
ORV_ON(kValue, OnValue)
ORV_ON(kName, OnName)
ORV_ON(kMake, OnMake)
ORV_ON(kShowLast, OnShowLast)
ORV_ON(kShowValues, OnShowValues)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_NAMED_METHOD(1, "Вставка информации из буфера обмена", "PasteFromBuffer", PasteFromBuffer)
ORV_NAMED_METHOD(2, "Показ отчета", "ShowReport", ShowReport)
ORV_NAMED_PROP(3, "Имя шаблона файла отчета", "FileTemplateName", templateName_, "Имя шаблона", nullptr, .since = 0x10000)
ORV_NAMED_PROP(4, "Показ отчета по окончании формировки", "Show", show_, "Показать отчет", nullptr, .since = 0x10000)
ORV_NAMED_PROP(5, "Замена оставшихся после формировки отчета переменных", "Replace", replace_, "Заменить переменные",
               nullptr, .since = 0x10000)
ORV_NAMED_PROP(6, "Очистка базы данных значений", "Reset", reset_, "Сбросить записанные значения", nullptr,
               .since = 0x10000)
ORV_NAMED_PROP(7, "Точность записи значений в отчет", "Precision", precision_, "Точность", nullptr, .since = 0x10000,
               .min = 0, .max = 6)
ORV_NAMED_PROP(8, "Автоматическое присвоение имени отчету", "AutoName", autoName_,
               "Автоматическое присваивание имени отчету", nullptr, .since = 0x10000)
ORV_NAMED_PROP(9, "Директория, куда записываются автоматически сформированные отчеты", "FolderName", folderName_,
               "Имя директории для автоматического присваивания имени отчету", nullptr, .since = 0x10000)
ORV_NAMED_PROP_EX(10, "Тип отчета", "ReportType", GetReportType, SetReportType, reportType_, "Вид отчета",
                  .since = 0x10000, .min = 0, .max = 3)
ORV_NAMED_PROP(11, "Переменная буфера обмена", "BufferVar", bufferVar_,
               "Имя переменной для вставки из буфера обмена в момент формировки отчета", nullptr, .since = 0x10001)
ORV_NAMED_METHOD(12, "Очистка базы данных", "ClearReport", ClearReport)
ORV_NAMED_PROP_EX(13, "Разделитель целой и дробной части", "Delimeter", GetDelimiter, SetDelimiter, separator_,
                  "Разделитель целой и дробной части", .since = 0x30000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvReportCtrl)
