// The array recorder: keeps the last array of its Y pin (values) and of its
// X pin (the X axis) and, on a pulse in a run, writes them as two columns
// under a title, the date, the time and the arrays' names into a ".dtu"
// text. The file is written on a thread of its own from a copy taken at the
// pulse; a pulse while it writes is ignored, and closing the component waits
// for it.
#include <atomic>
#include <thread>
#include <vector>

#include "components/io/common/dialogs/choosers.h"
#include "components/io/common/filecheck.h"
#include "components/io/common/text.h"
#include "components/io/common/textwrite.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"
#include "platform/dtu/dtu.h"
#include "platform/fileio/readfile.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<orv::kit::Floats> kY{
    {.id = 1, .name = "{Y}", .comment = "Массив значений для записи", .y = 0.25f, .multiLink = true}};
constexpr orv::kit::In<orv::kit::Floats> kX{
    {.id = 2, .name = "{X}", .comment = "Массив разметки по оси X для записи", .y = 0.5f, .multiLink = true}};
constexpr orv::kit::In<float> kPulse{{.id = 3,
                                      .name = "Импульс",
                                      .comment = "Импульс на запись массива в файл",
                                      .y = 0.75f,
                                      .type = IN_BOOL,
                                      .value = VALUE_INT,
                                      .multiLink = true,
                                      .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kY, &kX, &kPulse};
constexpr orv::kit::Shape kShape{.displayName = "Запись массива",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 68,
                                 .version = 0x30000,
                                 .layout = kPins};

constexpr const char* kTitle = "Массив данных";

}  // namespace

namespace recorder {

struct Column {
    bool present = false;
    std::vector<float> values;
    std::string name;
};

}  // namespace recorder

namespace {

using recorder::Column;

// The recording's text: title, date, time, the names and one row per element.
std::string RecordingText(const Column& x, const Column& y, const std::optional<std::tm>& now) {
    std::string text = std::string(kTitle) + '\n' + orv::dtu::DateLine(now) + '\n' + orv::dtu::TimeLine(now) + '\n';
    if (!x.present && !y.present) return text;
    text += (x.present ? x.name : std::string("X")) + '\t' + (y.present ? y.name : std::string("Y")) + '\n';
    const std::size_t rows = x.present && y.present ? std::min(x.values.size(), y.values.size())
                             : x.present            ? x.values.size()
                                                    : y.values.size();
    text.reserve(text.size() + rows * 24);
    for (std::size_t i = 0; i < rows; ++i) {
        const double xv = x.present ? x.values[i] : static_cast<double>(i);
        const double yv = y.present ? y.values[i] : 0.0;
        text += orv::dtu::FormatNumber(xv);
        text += '\t';
        text += orv::dtu::FormatNumber(yv);
        text += '\n';
    }
    return text;
}

// A file this recorder wrote (or an empty one) may be replaced.
bool IsRecording(const std::filesystem::path& path) {
    std::string start;
    if (!orv::io::ReadFileStart(path.string(), 64, start)) return false;
    if (start.starts_with("\xEF\xBB\xBF")) start.erase(0, 3);
    return start.empty() || start.starts_with(kTitle);
}

}  // namespace

struct COrvArrayRecorderCtrl : COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    COrvArrayRecorderCtrl() : COrvBasicOle(kShape) {}
    ~COrvArrayRecorderCtrl() override { Finish(); }

    void AboutBox() { orv::glue::showAboutBox(); }

    // Arrays are kept in any mode; an empty one is present with no elements.
    void OnY(orv::kit::Floats values, const orv::kit::Arrival& a) { Keep(y_, values, a); }
    void OnX(orv::kit::Floats values, const orv::kit::Arrival& a) { Keep(x_, values, a); }

    void OnPulse(float v) {
        if (!m_run || v == 0.0f || recording_.load()) return;
        std::string path = MakeAbsolutePathWithExtension(fileName_, orv::dtu::kExtension);
        if (path.empty()) {
            // The operator's answer serves this recording only.
            path = orv::io::ChooseFile({.kind = orv::io::FileRequest::Kind::Save,
                                        .defaultExtension = "dtu",
                                        .defaultName = "arr.dtu",
                                        .filter = orv::dtu::kSaveFilter});
            if (path.empty()) return;
        } else if (!orv::io::MayWrite(Caption, path, IsRecording)) {
            return;
        }
        if (!IsExistingFile(path)) EnsureFileDirectory(path);
        recording_ = true;
        writer_ = std::jthread([this, path, x = x_, y = y_, caption = Caption] {
            std::string why;
            if (!orv::io::WriteUtf8TextFile(path, RecordingText(x, y, orv::dtu::LocalTimeNow()),
                                            orv::io::WriteMode::Replace, &why))
                orv::io::ReportFileTrouble(caption, "файл " + path + " не записан: " + why);
            recording_ = false;
        });
    }

    std::string fileName_;

protected:
    void OnClose(std::uint32_t saveOption) override {
        Finish();
        COrvBasicOle::OnClose(saveOption);
    }

private:
    void Keep(recorder::Column& column, orv::kit::Floats values, const orv::kit::Arrival& a) {
        column.present = true;
        column.values.assign(values.begin(), values.end());
        column.name = a.text();
    }
    void Finish() {
        if (writer_.joinable()) writer_.join();
    }

    recorder::Column y_;
    recorder::Column x_;
    std::atomic<bool> recording_{false};
    std::jthread writer_;  // the last recording; joined before the component goes
};

ORV_BEGIN_MEMBERS(COrvArrayRecorderCtrl, COrvBasicOle)
ORV_ON(kY, OnY)
ORV_ON(kX, OnX)
ORV_ON(kPulse, OnPulse)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_PROP(1, "FileName", fileName_, "Имя файла", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayRecorderCtrl)
