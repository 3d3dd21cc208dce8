// Read from file: the integer 1 on the pulse pin reads the whole file named
// by fileName and sends its text on pin 2. CodeName "UTF-8" reads UTF-8 (the
// byte-order mark dropped, every byte that is no UTF-8 replaced, never cut),
// "ASCII" the system's 8-bit code page; CR LF becomes LF. Any other code
// sends the text read last again. Only regular files are read, within the
// bounded reader's cap; what it refuses is said in the event log.
#include "components/io/common/filecheck.h"
#include "components/io/common/text.h"
#include "components/io/common/textwrite.h"
#include "platform/text/cp1251.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"
#include "platform/fileio/readfile.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<orv::kit::Any> kPulse{
    {.id = 1, .name = "Импульс", .comment = "Команда на чтение файла", .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::Out<std::string> kText{
    {.id = 2, .name = "Данные", .comment = "Содержимое файла", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse, &kText};
constexpr orv::kit::Shape kShape{.displayName = "Чтение из файла",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = 0x30000,
                                 .layout = kPins};

}  // namespace

struct CORVFileReadCtrl : COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    CORVFileReadCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    // Only the integer 1 reads, in a run and in edit mode alike: a float 1.0 or a text "1" does not.
    void OnPulse(const orv::kit::Arrival& a) {
        if (a.valueType != VALUE_INT || a.value != 1) return;
        const std::string path = MakeAbsolutePath(fileName_);
        // A missing file, or a folder, sends nothing.
        if (!IsExistingFile(path)) return;
        if (code_ == "UTF-8" || code_ == "ASCII") {
            std::string bytes;
            const auto status = orv::fileio::ReadWholeFile(path, orv::io::kMaxTextFileBytes, bytes);
            if (status != orv::fileio::ReadStatus::Ok) {
                orv::io::ReportFileTrouble(Caption, "файл " + path + " не прочитан: " +
                                                        orv::fileio::StatusText(status, orv::io::kMaxTextFileBytes));
                // A FIFO, a device or a file over the cap is no text to read: nothing is sent.
                // A file that cannot be opened sends an empty text.
                if (status != orv::fileio::ReadStatus::Unreadable) return;
                bytes.clear();
            }
            read_ = Decode(std::move(bytes));
        }
        SendAs(kText, 0, read_, 1, VALUE_TEXT);
    }

    std::string fileName_;
    std::string code_ = "UTF-8";

private:
    std::string Decode(std::string bytes) const {
        if (code_ == "ASCII") return orv::ansi::FromAnsi(orv::io::WithLineFeeds(bytes));
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
        return orv::io::ReplaceInvalidUtf8(orv::io::WithLineFeeds(bytes));
    }

    std::string read_;  // the text read last
};

ORV_BEGIN_MEMBERS(CORVFileReadCtrl, COrvBasicOle)
ORV_ON(kPulse, OnPulse)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_PROP(1, "fileName", fileName_, "Имя файла", .since = 0x10000)
ORV_DISP_MEMBER(2, "CodeName", code_, nullptr)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVFileReadCtrl)
