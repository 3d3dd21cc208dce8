// The autonomous recorder: a DAQ device that records on a medium of its own.
// Through the device command exchange it lists the medium, copies, deletes
// and uploads files, keeps a text log there, reads and changes its
// registration parameters ("CONFIG.PAR"), sets its clock from the computer's
// and, while the project runs, shows its clock every 2 seconds. Every action
// starts with a value on an input pin.
//
// A file on the medium is changed only by an upload, and the recorder
// replaces it only when the upload ends: a failed upload leaves it as it was.
// Working copies live in a folder of this component's own.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "components/daq/common/chooser.h"
#include "framework/glue/module.h"
#include "framework/orvpath.h"
#include "platform/daqlib/daqlib.h"
#include "platform/text/cp1251.h"
#include "platform/win/wallclock.h"

using namespace orv::proto;
namespace fs = std::filesystem;

namespace {

// The inputs down the left side in elevenths of the height, in an order of
// their own; the outputs spread down the right.
constexpr orv::kit::In<float> kSyncClock{{.id = 1, .name = "Синхро",
                                          .comment = "Синхронизовать часы регистратора с часами компьютера",
                                          .y = 1 / 11.0f, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
// Storing the line writes nothing: OnLogLine keeps it until a command comes on kAppendLog, so the
// text has to arrive before that command.
constexpr orv::kit::In<std::string> kLogLine{
    {.id = 2, .name = "Запись", .comment = "Текст для записи в лог-файл", .y = 2 / 11.0f, .multiLink = true}};
constexpr orv::kit::In<float> kAppendLog{{.id = 3, .name = "Записать", .comment = "Команда на запись в лог-файл",
                                          .y = 3 / 11.0f, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::In<float> kReadLog{{.id = 4, .name = "Читать",
                                        .comment = "Команда на чтение файла с носителя автономного регистратора",
                                        .y = 4 / 11.0f, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::Out<std::string> kLogData{
    {.id = 5, .name = "Данные", .comment = "Данные лог-файла", .multiLink = true, .hostMark = true}};
constexpr orv::kit::In<float> kDeleteLog{{.id = 6, .name = "Удалить", .comment = "Удалить файл с регистратора",
                                          .y = 5 / 11.0f, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::In<float> kListFiles{{.id = 7, .name = "Список", .comment = "Получить список файлов с регистратора",
                                          .y = 6 / 11.0f, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::Out<std::string> kFileList{
    {.id = 8, .name = "Список", .comment = "Список файлов регистратора", .multiLink = true, .hostMark = true}};
// Unlike the command pins, a value here acts whatever it is: 0 is written to the recorder as a
// delay of 0.
constexpr orv::kit::In<float> kGpsDelayIn{
    {.id = 9, .name = "GPS", .comment = "Установить задержку на включение GPS (с)", .y = 7 / 11.0f, .multiLink = true}};
constexpr orv::kit::In<float> kReadParams{{.id = 10, .name = "Получить", .comment = "Получить значение переменных",
                                           .y = 10 / 11.0f, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::Out<float> kGpsDelayOut{
    {.id = 11, .name = "GPS", .comment = "Значение задержки на включение GPS", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kDurationOut{
    {.id = 12, .name = "Длит.", .comment = "Длительность регистрации", .multiLink = true, .hostMark = true}};
constexpr orv::kit::In<float> kDurationIn{
    {.id = 13, .name = "Длит.", .comment = "Установить длительность регистрации", .y = 8 / 11.0f, .multiLink = true}};
// Takes text such as "2013-02-15 17:45:30". Text that ParseDateTimeText cannot read changes
// nothing on the recorder.
constexpr orv::kit::In<std::string> kStartIn{
    {.id = 14, .name = "Начало", .comment = "Установить время начала регистрации", .y = 9 / 11.0f, .multiLink = true}};
constexpr orv::kit::Out<std::string> kStartOut{
    {.id = 15, .name = "Начало", .comment = "Время начала регистрации", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::string> kClock{
    {.id = 16, .name = "Время", .comment = "Внутреннее время регистратора", .multiLink = true, .hostMark = true}};
// The order matters: kPinSince below pairs with this list place by place, 16 entries in both. A
// pin added or moved here needs the same change there, or the pins after it get the wrong version.
constexpr const orv::kit::PinHandle* kPins[] = {&kSyncClock,  &kLogLine,    &kAppendLog,   &kReadLog,
                                                &kLogData,    &kDeleteLog,  &kListFiles,   &kFileList,
                                                &kGpsDelayIn, &kReadParams, &kGpsDelayOut, &kDurationOut,
                                                &kDurationIn, &kStartIn,    &kStartOut,    &kClock};
// The version of the properties from which each pin exists.
constexpr std::uint32_t kPinSince[] = {0, 0, 0, 0, 0, 0x30001, 0x30002, 0x30002,
                                       0x30004, 0x30004, 0x30004, 0x30004, 0x30004, 0x30005, 0x30005, 0x30007};

// The version equals the newest entry of kPinSince, 0x30007 for kClock.
constexpr orv::kit::Shape kShape{.displayName = "Автономный регистратор",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 180, .version = 0x30007, .serverClient = true,
                                 .layout = kPins};

constexpr orv::daq::ChooserSpec kChooser{.serialSeparator = " №", .positionName = "Текущее устройство",
                                         .positionSince = 0x10000, .converters = true, .pinSince = kPinSince};

constexpr std::uintptr_t kClockTimer = 1;
constexpr int kClockPollMs = 2000;
constexpr int kListWaitMs = 200;
// Caps the names ListRecorderFiles keeps, and in SurelyAbsent the number of list blocks read.
constexpr int kMaxListEntries = 9999;
// 1,048,576 receives at most for one file, so a copy ends even if the closing empty data block
// never comes.
constexpr std::int32_t kMaxCopyBlocks = 1 << 20;
// Serves both as the name on the medium and as the name of the working copy.
constexpr const char* kParamsFile = "CONFIG.PAR";
// Goes out on kFileList in place of the names, and without the ";" that follows a name.
constexpr const char* kEmptyMedium = "Диск пуст";

using Params = std::array<std::uint8_t, DQ_RECORDER_PARAMS_SIZE>;

// Low byte first: the bytes 0x34 0x12 give 0x1234. Working by bytes needs no alignment, so any
// offset of a record will do.
std::uint16_t U16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }
// Keeps the low 16 bits and drops the rest. A negative number cast to unsigned comes through in
// two's complement: -5 is stored as 0xFFFB, and a reader that casts U16 to int16 gets -5 back.
void PutU16(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v & 0xFF);
    at[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// The text of a moment: "2013-02-15 17:45:30", local time.
std::string RecorderTimeToText(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // A moment that cannot be turned into a calendar date gives an empty text, which
    // PollRecorderClock takes as nothing to show.
    if (!localtime_r(&t, &local)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04i-%02i-%02i %02i:%02i:%02i", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Gives one piece more than there are separators, empty pieces included, so an empty text yields
// one empty piece. ParseDateTimeText relies on this when it checks a format by counting pieces.
std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t i; (i = text.find(at, from)) != std::string::npos; from = i + 1) pieces.push_back(text.substr(from, i - from));
    pieces.push_back(text.substr(from));
    return pieces;
}

// Reads the number at the start of the text and ignores what follows: "15 8:05:00" gives 15, and
// text without a leading number gives 0. Base 10 is stated so that "08" is 8 and not a faulty
// octal number. The clamp keeps the later subtractions, such as the 1900 of the year, from
// overflowing.
int LeadingInt(const std::string& text) {
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, -100000, 100000));
}

// "2013-2-15 8:05:00" (or "2013-02-15", midnight) read as local time: seconds
// since 1970, or nothing when the text holds no date.
std::optional<std::int64_t> ParseDateTimeText(const std::string& text) {
    const auto date = Split(text, '-');
    // Exactly two dashes are required, so "15.02.2013" is turned down here.
    if (date.size() != 3) return std::nullopt;
    std::tm t{};
    // tm counts years from 1900 and months from 0: "2013-2-15" becomes year 113, month 1, day 15.
    // The last piece still carries the time, but LeadingInt stops at the space.
    t.tm_year = LeadingInt(date[0]) - 1900;
    t.tm_mon = LeadingInt(date[1]) - 1;
    t.tm_mday = LeadingInt(date[2]);
    // The time counts only in the full form, one space and then three parts split by colons. With
    // "17:45", or with two spaces before the time, the hours, minutes and seconds stay 0 and the
    // result is midnight.
    if (const auto dayAndTime = Split(date[2], ' '); dayAndTime.size() == 2) {
        if (const auto hms = Split(dayAndTime[1], ':'); hms.size() == 3) {
            t.tm_hour = LeadingInt(hms[0]);
            t.tm_min = LeadingInt(hms[1]);
            t.tm_sec = LeadingInt(hms[2]);
        }
    }
    // Lets mktime find out whether summer time holds on that date. With the 0 left by the
    // initializer, a summer date would be read as standard time and come out shifted.
    t.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&t);
    // mktime reports failure as -1. It does not fail on a day past the month's end but carries it
    // over: 2013-2-30 becomes 2 March.
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

// A folder of the component's own for its working files, gone with it.
class WorkFolder {
public:
    // The error code overload is used so that a folder that cannot be removed does not throw out
    // of a destructor.
    ~WorkFolder() {
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    // The path of a working file; empty when the folder cannot be made.
    fs::path File(const char* name) {
        if (m_path.empty()) {
            std::string pattern = (fs::temp_directory_path() / "corvane-recorder-XXXXXX").string();
            // mkdtemp creates the folder and writes its final name over the X's in place, so
            // pattern must be a writable string. On failure m_path stays empty, and the next call
            // tries again.
            if (!mkdtemp(pattern.data())) return {};
            m_path = pattern;
        }
        return m_path / name;
    }

private:
    fs::path m_path;
};

// Done means the closing empty block came with the local file in order. Refused means the recorder
// answered the request with a status other than 0, before any local file was opened. Failed covers
// the rest: a lost exchange, an unexpected block or a local file that could not be written.
// AppendToRecorderLog depends on Refused and Failed being told apart.
enum class Copy { Done, Refused, Failed };

}  // namespace

// An input handler opens one command frame with WithExchange, runs the exchanges in it and sends
// the result to an output pin. The functions that take type and number expect to be inside such a
// frame already; those without them open their own, so they are not for calling from within one.
// Files pass through m_work under fixed names, and m_pollClock decides whether timer ticks ask for
// the clock.
class CORVRegistratorCtrl : public CDeviceChooser {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CORVRegistratorCtrl() : CDeviceChooser(kShape, kChooser) {}

    // Switches the clock display on or off from a script. A later clock synchronization switches
    // it on again, whatever was set here.
    void AllowUpdateTime(std::uint8_t allow) { m_pollClock = allow != 0; }
    void AboutBox() { orv::glue::showAboutBox(); }

    LRESULT OnRunModeChanged(WPARAM run, LPARAM lParam) override {
        const LRESULT r = CDeviceChooser::OnRunModeChanged(run, lParam);
        // The timer lives as long as run mode does. Its ticks come regardless of m_pollClock,
        // which PollRecorderClock checks itself.
        if (run)
            orv::win::SetTimer(handle(), kClockTimer, kClockPollMs);
        else
            orv::win::KillTimer(handle(), kClockTimer);
        Rescan();
        return r;
    }

    // The file on the medium that the append, read and delete commands work on.
    std::string m_logName = "LOG.log";
    // Where reading the log also leaves a copy on this computer; empty means no copy. The path
    // goes through MakeAbsolutePath before it is opened.
    std::string m_computerFile;

protected:
    void OnClose(std::uint32_t saveOption) override {
        // A component closed while the project runs gets its timer stopped here, ahead of the base
        // class's own closing.
        orv::win::KillTimer(handle(), kClockTimer);
        CDeviceChooser::OnClose(saveOption);
    }

private:
    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        // Other timer ids pass through untouched; the base class gets every tick, this one
        // included.
        if (id == kClockTimer) PollRecorderClock();
        return COrvBasicOle::OnTimer(id, lParam);
    }

    // One command frame on the current device: open, exclusive access, f, release.
    template <class F>
    bool WithExchange(F f) {
        // Whatever f returns is dropped, so callers carry results out through captured variables
        // and give them a failure value beforehand. An early return inside f still reaches the
        // release of exclusive access.
        return WithDevice([&](int type, int number) {
            DqExclusive1Open(type, number);
            f(type, number);
            DqExclusive1Close(type, number);
        });
    }

    static bool SendCommand(int type, int number, DeviceCommandBlock& block) {
        int size = DQ_COMMAND_BLOCK_SIZE;
        return DqSendCommand(type, number, &block, &size) == DQ_OK;
    }
    static bool Receive(int type, int number, DeviceCommandBlock& block) {
        int size = DQ_COMMAND_BLOCK_SIZE;
        return DqReceiveCommand(type, number, &block, &size) == DQ_OK;
    }
    static DeviceCommandBlock Named(int code, const std::string& name) {
        // The block starts zeroed and at most DQ_COMMAND_DATA_SIZE - 1 bytes are copied, so the
        // name always ends in a zero byte; a longer name is cut. Names go to the recorder in the
        // ANSI code page, not in the encoding used inside the program.
        DeviceCommandBlock b{};
        b.code = static_cast<std::uint16_t>(code);
        const std::string ansi = orv::ansi::ToAnsi(name);
        std::memcpy(b.data, ansi.data(), std::min<std::size_t>(ansi.size(), DQ_COMMAND_DATA_SIZE - 1));
        return b;
    }

    // ---- the exchanges (inside a command frame) ----------------------------------------

    // Copies a file of the medium into local, and into the computer file when
    // asked and one is named. Done only when the whole file arrived.
    Copy CopyFileFromRecorder(int type, int number, const fs::path& local, const std::string& name, bool toComputer) {
        DeviceCommandBlock block = Named(DQ_CMD_COPY_FILE, name);
        if (!SendCommand(type, number, block)) return Copy::Failed;
        if (!Receive(type, number, block)) return Copy::Failed;
        if (block.status != 0) return Copy::Refused;
        // Opened after the recorder has accepted the request, so a refusal creates no local file
        // and leaves an earlier computer file as it was.
        std::ofstream out(local, std::ios::binary | std::ios::trunc);
        std::ofstream computer;
        if (toComputer && !m_computerFile.empty())
            computer.open(MakeAbsolutePath(m_computerFile), std::ios::binary | std::ios::trunc);
        Copy result = Copy::Failed;
        for (std::int32_t blocks = 0; blocks < kMaxCopyBlocks; ++blocks) {
            if (!Receive(type, number, block)) break;
            if (block.code == DQ_CMD_COPY_FILE) continue;  // the request's echo between data blocks
            // word is the number of bytes in this block. Checking its range here keeps the writes
            // below within the block's data.
            if (block.code != DQ_CMD_FILE_DATA || block.word < 0 || block.word > DQ_COMMAND_DATA_SIZE) break;
            if (block.word == 0) {
                // An empty data block marks the end of the file. The stream is tested as well,
                // since a local file that did not open or a write that failed means the copy is
                // not whole.
                result = out ? Copy::Done : Copy::Failed;
                break;
            }
            out.write(reinterpret_cast<const char*>(block.data), block.word);
            if (computer.is_open()) computer.write(reinterpret_cast<const char*>(block.data), block.word);
        }
        out.close();
        if (computer.is_open()) computer.close();
        // Left unread, this block would be taken for the answer to the next command of the same
        // frame, such as the upload that follows in AppendToRecorderLog.
        if (block.code == DQ_CMD_FILE_DATA) Receive(type, number, block);  // the closing block
        return result;
    }

    // Uploads local under name; true when the recorder took the whole file.
    static bool SendFileToRecorder(int type, int number, const fs::path& local, const std::string& name) {
        DeviceCommandBlock block = Named(DQ_CMD_UPLOAD_BEGIN, name);
        if (!SendCommand(type, number, block) || !Receive(type, number, block) || block.status != 0) return false;
        std::ifstream in(local, std::ios::binary);  // a file that does not open is sent empty
        for (;;) {
            // A fresh block each time, so that the last, short piece is followed by zeros and not
            // by bytes of the piece before it.
            block = DeviceCommandBlock{};
            std::streamsize n = 0;
            // A short read puts the stream in a failed state, so the next pass skips reading and n
            // stays 0. A file whose length is an exact multiple of the block gets there by a read
            // that returns nothing.
            if (in) {
                in.read(reinterpret_cast<char*>(block.data), DQ_COMMAND_DATA_SIZE);
                n = in.gcount();
            }
            block.word = static_cast<std::int32_t>(n);
            // The pass with no bytes sends the end mark, so an empty file goes out as begin and
            // end alone. Data blocks get no answer of their own.
            block.code = n > 0 ? DQ_CMD_UPLOAD_DATA : DQ_CMD_UPLOAD_END;
            if (!SendCommand(type, number, block)) return false;
            if (n == 0) break;
        }
        // The answer to the end mark decides: until it comes with status 0 the upload does not
        // count as taken.
        return Receive(type, number, block) && block.status == 0;
    }

    static void DeleteRecorderFile(int type, int number, const std::string& name) {
        DeviceCommandBlock block = Named(DQ_CMD_DELETE_FILE, name);
        // The answer is taken out of the exchange but not looked at; a failed deletion is not
        // reported to the caller.
        if (SendCommand(type, number, block)) Receive(type, number, block);
    }

    // The names of the medium's files, each followed by ";".
    std::string ListRecorderFiles() {
        std::string result;
        WithExchange([&](int type, int number) {
            DeviceCommandBlock block{};
            block.code = DQ_CMD_LIST_FILES;
            if (!SendCommand(type, number, block)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(kListWaitMs));
            // Cleared so that a receive that fills in nothing leaves a length below 1, which the
            // check below treats as no list.
            block.word = 0;
            bool received = Receive(type, number, block);
            // A block with another code is passed over once, and the next one is taken as the
            // answer.
            if (block.code != DQ_CMD_LIST_FILES) {
                block.word = 0;
                received = Receive(type, number, block);
            }
            std::int32_t size = 0;
            std::memcpy(&size, block.data, sizeof size);
            // word is the length of the list in bytes, and the first four data bytes hold a size
            // that must lie in this range too. Otherwise status 1 gives the empty-medium text and
            // any other status an empty result.
            if (block.word < 1 || size < 10 || size > 130'000'000) {
                result = block.status == 1 ? kEmptyMedium : "";
                return;
            }
            if (!received) return;
            const std::int32_t length = block.word;
            std::vector<std::uint8_t> list;
            const std::size_t capacity = std::size_t(kMaxListEntries) * DQ_LIST_ENTRY_SIZE;
            // Rounds up to whole blocks: a list one byte longer than a block takes two receives.
            for (std::int32_t i = 0; i < (length + DQ_COMMAND_DATA_SIZE - 1) / DQ_COMMAND_DATA_SIZE; ++i) {
                if (!Receive(type, number, block)) continue;
                // Past the capacity, blocks are still received but not stored, so they do not stay
                // behind in the exchange.
                if (list.size() < capacity)
                    list.insert(list.end(), block.data,
                                block.data + std::min<std::size_t>(DQ_COMMAND_DATA_SIZE, capacity - list.size()));
            }
            // Whole entries alone count; a remainder shorter than an entry is ignored. The loop
            // also stops where the bytes that arrived end.
            const std::size_t entries = std::min<std::size_t>(std::size_t(length) / DQ_LIST_ENTRY_SIZE, kMaxListEntries);
            for (std::size_t e = 0; e < entries && (e + 1) * DQ_LIST_ENTRY_SIZE <= list.size(); ++e) {
                const auto* entry = reinterpret_cast<const char*>(list.data() + e * DQ_LIST_ENTRY_SIZE);
                // strnlen is needed because a name that fills its entry has no closing zero byte.
                // Two files come out as "LOG.log;DATA.bin;".
                result += orv::ansi::FromAnsi(std::string(entry, strnlen(entry, DQ_LIST_ENTRY_SIZE))) + ";";
            }
        });
        return result;
    }

    // ---- the clock -----------------------------------------------------------------------

    void SetRecorderClock() {
        // Polling is off for as long as the clock is being set.
        m_pollClock = false;
        WithExchange([](int type, int number) {
            const auto now = static_cast<std::time_t>(orv::win::unixMs() / 1000);
            std::tm t{};
            // The recorder's clock is set in UTC; PollRecorderClock reads it back as UTC and turns
            // it into local time for display.
            gmtime_r(&now, &t);
            DeviceCommandBlock block{};
            block.code = DQ_CMD_SET_CLOCK;
            // Hours from bit 12, minutes from bit 6, seconds below: 17:45:30 gives 69632 + 2880 +
            // 30 = 72542. From 16 hours on this exceeds 16 bits, hence the 32-bit field. The clock
            // is read back in a different packing.
            const std::int32_t time = t.tm_hour << 12 | t.tm_min << 6 | t.tm_sec;
            std::memcpy(block.data, &time, sizeof time);
            PutU16(block.data + 4, static_cast<std::uint32_t>(t.tm_mday));
            PutU16(block.data + 6, static_cast<std::uint32_t>(t.tm_mon + 1));
            // The year is counted from 1980: 2013 is 113 in tm and goes out as 33.
            PutU16(block.data + 8, static_cast<std::uint32_t>(t.tm_year - 80));
            if (SendCommand(type, number, block)) Receive(type, number, block);
        });
        // Polling starts here even if it was off before the command.
        m_pollClock = true;
    }

    void PollRecorderClock() {
        if (!m_pollClock || !Choice().current()) return;
        std::string text;
        WithExchange([&](int type, int number) {
            DeviceCommandBlock block{};
            block.code = DQ_CMD_READ_CLOCK;
            if (!SendCommand(type, number, block) || !Receive(type, number, block)) return;
            // The time comes in 16 bits: five for hours, six for minutes, five for half the
            // seconds. 17:45:30 arrives as 36271, that is 34816 + 1440 + 15. The clock is
            // therefore shown in even seconds.
            const std::uint16_t time = U16(block.data);
            std::tm t{};
            t.tm_hour = time >> 11;
            t.tm_min = (time >> 5) & 0x3F;
            t.tm_sec = (time & 0x1F) * 2;
            t.tm_mday = U16(block.data + 4) & 0x3F;
            t.tm_mon = (U16(block.data + 6) & 0x0F) - 1;
            t.tm_year = (U16(block.data + 8) & 0xFF) + 80;
            // timegm is the UTC counterpart of mktime and undoes the gmtime_r of SetRecorderClock;
            // mktime would shift the result by the time zone.
            text = RecorderTimeToText(static_cast<std::int64_t>(timegm(&t)));
        });
        // When the exchange fails nothing is sent, so no empty time reaches the output.
        if (!text.empty()) Send(kClock, text);
    }

    // ---- the log ---------------------------------------------------------------------------

    void AppendToRecorderLog() {
        // The log grows by a round trip: the whole file is copied here, the line is added, and the
        // whole file is uploaded again in the same frame.
        const fs::path local = m_work.File("wtemp.log");
        if (local.empty()) return;
        std::error_code ec;
        WithExchange([&](int type, int number) {
            // A leftover copy must go first. If the recorder has no log yet, the copy creates no
            // file, and appending then starts a new one with just this line.
            fs::remove(local, ec);
            const Copy copied = CopyFileFromRecorder(type, number, local, m_logName, false);
            // A log that is there but did not arrive whole is left alone.
            if (copied == Copy::Failed || (copied == Copy::Refused && !SurelyAbsent(type, number, m_logName))) return;
            {
                // The inner block closes the file before the upload opens it for reading.
                std::ofstream out(local, std::ios::app);
                out << orv::ansi::ToAnsi(m_logText) << '\n';
                // If the line could not be written in full, the upload is skipped and the log on
                // the medium stays as it was.
                if (!out.flush()) return;
            }
            SendFileToRecorder(type, number, local, m_logName);
        });
        fs::remove(local, ec);
    }

    // True when the medium's list could be read and does not name the file.
    bool SurelyAbsent(int type, int number, const std::string& name) {
        // Sends its own list command because ListRecorderFiles would open a second frame. Any
        // doubt gives false, so the caller does not replace a log that may exist.
        DeviceCommandBlock block{};
        block.code = DQ_CMD_LIST_FILES;
        if (!SendCommand(type, number, block) || !Receive(type, number, block) || block.code != DQ_CMD_LIST_FILES) return false;
        // Status 1 with length 0 is an empty medium, where no file can have the name.
        if (block.status == 1 && block.word == 0) return true;
        if (block.status != 0 || block.word < 0) return false;
        const std::string wanted = orv::ansi::ToAnsi(name);
        const std::int32_t blocks = (block.word + DQ_COMMAND_DATA_SIZE - 1) / DQ_COMMAND_DATA_SIZE;
        std::vector<std::uint8_t> list;
        for (std::int32_t i = 0; i < blocks && i < kMaxListEntries; ++i) {
            // A lost block might have held the name, so the answer is no longer sure.
            if (!Receive(type, number, block)) return false;
            list.insert(list.end(), block.data, block.data + DQ_COMMAND_DATA_SIZE);
        }
        for (std::size_t at = 0; at + DQ_LIST_ENTRY_SIZE <= list.size(); at += DQ_LIST_ENTRY_SIZE) {
            const auto* entry = reinterpret_cast<const char*>(list.data() + at);
            if (std::string(entry, strnlen(entry, DQ_LIST_ENTRY_SIZE)) == wanted) return false;
        }
        return true;
    }

    void ReadRecorderLog() {
        if (!Choice().current()) return;
        const fs::path local = m_work.File("rtemp.log");
        std::string text;
        std::error_code ec;
        if (!local.empty()) {
            fs::remove(local, ec);
            // Stays Failed if the exchange never gets as far as the copy.
            Copy copied = Copy::Failed;
            WithExchange([&](int type, int number) { copied = CopyFileFromRecorder(type, number, local, m_logName, true); });
            if (copied == Copy::Done) {
                std::ifstream in(local);
                std::string ansi((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                text = orv::ansi::FromAnsi(ansi);
            }
            fs::remove(local, ec);
        }
        // Also sent when the copy did not succeed, then without any log text, so the output does
        // not go on showing an earlier log.
        Send(kLogData, text + sHelpString);
    }

    // ---- the registration parameters -------------------------------------------------------

    // The recorder's parameter record, when it arrived whole.
    bool ReadParamsFile(int type, int number, Params& params) {
        const fs::path local = m_work.File(kParamsFile);
        if (local.empty()) return false;
        std::error_code ec;
        // Removes a copy left by an earlier call, so that what is read below can only come from
        // this transfer.
        fs::remove(local, ec);
        bool read = false;
        if (CopyFileFromRecorder(type, number, local, kParamsFile, false) == Copy::Done) {
            std::ifstream in(local, std::ios::binary);
            // A file shorter than the record does not count as read; params may then be partly
            // filled and must not be used.
            read = in.read(reinterpret_cast<char*>(params.data()), params.size()).gcount() == std::streamsize(params.size());
        }
        fs::remove(local, ec);
        return read;
    }

    // Sends all three outputs in either case: if the record did not arrive, they get 0, 0 and an
    // empty start.
    void ReadParams(std::int32_t trigger) {
        if (!Choice().current()) return;
        Params params{};
        bool read = false;
        WithExchange([&](int type, int number) { read = ReadParamsFile(type, number, params); });
        float gps = 0, duration = 0;
        std::string start;
        if (read) {
            // The cast to 16 signed bits brings a negative delay back: 0xFFFB reads as -5, not
            // 65531.
            gps = static_cast<std::int16_t>(U16(params.data() + 2));
            // The duration lies in two halves, low at 38 and high at 40: 34464 and 1 give 65536 +
            // 34464 = 100000. As a float it is exact up to 16777216.
            duration = static_cast<float>(static_cast<std::int32_t>(U16(params.data() + 40) << 16 | U16(params.data() + 38)));
            std::int64_t seconds = 0;
            // The start is a 64-bit count of seconds since 1970, copied out because byte 64 of the
            // array need not be aligned for such a type.
            std::memcpy(&seconds, params.data() + 64, sizeof seconds);
            start = RecorderTimeToText(seconds);
        }
        Send(kGpsDelayOut, gps);
        Send(kDurationOut, duration);
        SendAs(kStartOut, 0, start, trigger, VALUE_TEXT);
    }

    // Reads the record, lets change patch it and uploads it whole; nothing
    // is written when the record did not arrive.
    template <class Change>
    void ChangeParams(Change change) {
        WithExchange([&](int type, int number) {
            Params params{};
            // Reading and uploading share one frame, so the record is changed under a single
            // exclusive access. The fields that change does not touch go back with the values just
            // read.
            if (!ReadParamsFile(type, number, params)) return;
            change(params);
            const fs::path local = m_work.File(kParamsFile);
            {
                std::ofstream out(local, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(params.data()), params.size());
                // A record that did not reach the disk whole is not uploaded. The copy left here
                // is removed by the next ReadParamsFile.
                if (!out.flush()) return;
            }
            SendFileToRecorder(type, number, local, kParamsFile);
            std::error_code ec;
            fs::remove(local, ec);
        });
    }

    // Fields that must go along with a new duration or a new start. A new GPS delay sets just the
    // one at 72.
    static void MarkRegistration(Params& p) {
        PutU16(p.data() + 14, 1);
        PutU16(p.data() + 16, 2);
        PutU16(p.data() + 72, 1);
        // Sets one bit and keeps the others: 0x0003 becomes 0x0803.
        PutU16(p.data() + 74, U16(p.data() + 74) | 0x800);
    }

    void SetGpsDelay(float delay) {
        const std::int32_t seconds = TruncToInt(delay);
        ChangeParams([&](Params& p) {
            PutU16(p.data() + 2, static_cast<std::uint32_t>(seconds));
            PutU16(p.data() + 72, 1);
        });
        Send(kGpsDelayOut, delay);
    }

    void SetRecordDuration(float duration) {
        const std::int32_t d = TruncToInt(duration);
        ChangeParams([&](Params& p) {
            // Splits the number the way ReadParams joins it: 100000 is 0x186A0, stored as 0x86A0
            // at 38 and 1 at 40.
            PutU16(p.data() + 38, static_cast<std::uint32_t>(d));
            PutU16(p.data() + 40, static_cast<std::uint32_t>(d >> 16));
            MarkRegistration(p);
        });
        Send(kDurationOut, duration);
    }

    void SetRecordStart(const std::string& text) {
        const auto seconds = ParseDateTimeText(text);
        if (!seconds) return;  // no date in the text: the recorder keeps its start
        ChangeParams([&](Params& p) {
            // Written as the same 64-bit count of seconds that ReadParams takes from this place.
            std::memcpy(p.data() + 64, &*seconds, sizeof *seconds);
            MarkRegistration(p);
        });
        Send(kStartOut, text);
    }

    // ---- the inputs: a command acts on any non-zero value ----
    void OnSyncClock(float v) {
        if (v != 0) SetRecorderClock();
    }
    void OnLogLine(const std::string& text) { m_logText = text; }
    void OnAppendLog(float v) {
        if (v != 0) AppendToRecorderLog();
    }
    void OnReadLog(float v) {
        if (v != 0) ReadRecorderLog();
    }
    void OnDeleteLog(float v) {
        if (v != 0) WithExchange([this](int t, int n) { DeleteRecorderFile(t, n, m_logName); });
    }
    void OnListFiles(float v) {
        if (v != 0) Send(kFileList, ListRecorderFiles());
    }
    // The start goes out with the 32 bits the request came with.
    void OnReadParams(float v, const orv::kit::Arrival& a) {
        // a.value holds the raw 32 bits of the request; ReadParams passes them on with the start
        // text, but not with the two numbers.
        if (v != 0) ReadParams(a.value);
    }

    // Off at first, so the clock output stays silent until a synchronization or AllowUpdateTime
    // switches polling on.
    bool m_pollClock = false;
    std::string m_logText;
    // Shared by the log and the parameter exchanges, which keep apart by file name: wtemp.log,
    // rtemp.log and CONFIG.PAR.
    WorkFolder m_work;
};

// Without this entry the ticks started in OnRunModeChanged would not reach OnTimerMessage.
ORV_BEGIN_MESSAGE_MAP(CORVRegistratorCtrl, CDeviceChooser)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CORVRegistratorCtrl::OnTimerMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVRegistratorCtrl, CDeviceChooser)
ORV_ON(kSyncClock, OnSyncClock)
ORV_ON(kLogLine, OnLogLine)
ORV_ON(kAppendLog, OnAppendLog)
ORV_ON(kReadLog, OnReadLog)
ORV_ON(kDeleteLog, OnDeleteLog)
ORV_ON(kListFiles, OnListFiles)
ORV_ON(kGpsDelayIn, SetGpsDelay)
ORV_ON(kReadParams, OnReadParams)
ORV_ON(kDurationIn, SetRecordDuration)
ORV_ON(kStartIn, SetRecordStart)
ORV_EXCHANGE(ExchangeDevice)
ORV_PROP(1, "LogFileName", m_logName, "Имя лог-файла", .since = 0x10000)
ORV_PROP(2, "CompFileName", m_computerFile, "Имя файла на компьютере", .since = 0x30006)
ORV_DISP_METHOD(3, "AllowUpdateTime", AllowUpdateTime)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVRegistratorCtrl)
