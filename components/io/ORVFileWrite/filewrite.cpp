// Write to file: the text that arrives on pin 1 goes into a file, at once
// (work mode "По изменению") or on a pulse on pin 2, replacing the file's
// content or after it ("Добавлять в конец"); pin 3 answers every write with 1
// when all of it reached the disk and 0 otherwise. Nothing is added to the
// text. A file the project names is written only where the settings allow;
// with no name a pulse asks the operator for one.
#include "components/io/common/dialogs/choosers.h"
#include "components/io/common/filecheck.h"
#include "components/io/common/textwrite.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"
#include "platform/dtu/dtu.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<std::string> kData{
    {.id = 1, .name = "Данные", .comment = "Данные для записи в файл", .multiLink = true}};
constexpr orv::kit::In<float> kWrite{
    {.id = 2, .name = "Синхро", .comment = "Команда на запись в файл", .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::Out<std::int32_t> kDone{
    {.id = 3, .name = "Импульс", .comment = "Информирует об окончании записи в файл", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kData, &kWrite, &kDone};
constexpr orv::kit::Shape kShape{.displayName = "Запись в файл",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 50,
                                 .version = 0x30003,
                                 .layout = kPins};

constexpr const char* kOnChange = "По изменению";
constexpr const char* kAppend = "Добавлять в конец";

}  // namespace

struct CORVFileWriteCtrl : COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    CORVFileWriteCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    void OnData(const std::string& text) {
        if (!m_run) return;
        held_ = text;
        if (mode_ != kOnChange) return;
        const std::string path = MakeAbsolutePath(fileName_);
        Answer(!path.empty() && WriteNamed(path));
    }

    void OnWrite(float v) {
        if (!m_run || v == 0.0f) return;
        const std::string path = MakeAbsolutePath(fileName_);
        if (!path.empty()) {
            Answer(WriteNamed(path));
            return;
        }
        // The operator's choice serves this write only; the dialog asked before an overwrite.
        const std::string chosen = orv::io::ChooseFile(
            {.kind = orv::io::FileRequest::Kind::Save, .defaultExtension = "dtu", .defaultName = "file.dtu",
             .filter = orv::dtu::kSaveFilter});
        Answer(!chosen.empty() && Write(chosen));
    }

    std::string fileName_;
    std::string mode_ = kOnChange;
    std::string writeMode_ = "Перезаписывать";

private:
    bool WriteNamed(const std::string& path) {
        if (!orv::io::MayWrite(Caption, path)) return false;
        return Write(path);
    }
    bool Write(const std::string& path) {
        if (!IsExistingFile(path)) EnsureFileDirectory(path);
        std::string why;
        const bool ok = orv::io::WriteUtf8TextFile(
            path, held_, writeMode_ == kAppend ? orv::io::WriteMode::Append : orv::io::WriteMode::Replace, &why);
        if (!ok) orv::io::ReportFileTrouble(Caption, "файл " + path + " не записан: " + why);
        return ok;
    }
    void Answer(bool ok) { SendAs(kDone, 0, std::string(), ok ? 1 : 0, VALUE_INT); }

    std::string held_;  // the last text of the run, kept across run switches, never stored
};

ORV_BEGIN_MEMBERS(CORVFileWriteCtrl, COrvBasicOle)
ORV_ON(kData, OnData)
ORV_ON(kWrite, OnWrite)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_PROP(1, "fileName", fileName_, "Имя файла", .since = 0x30002)
ORV_PROP(2, "typeMode", mode_, "Режим работы", .since = 0x30002)
ORV_PROP(3, "writeMode", writeMode_, "Режим записи", .since = 0x30003)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVFileWriteCtrl)
