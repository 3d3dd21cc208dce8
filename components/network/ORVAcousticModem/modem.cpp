/*
 * Speaks to the modem one byte at a time through the DAQ device's UART and turns its times to and
 * from text. ScanDevices yields the Device values that the commands take. Each command opens its
 * device through Opened, which closes it again on every way out, so nothing is kept between calls.
 * Read and Set first empty the line, then move bytes through Transfer's limited tries. What Read
 * returns goes through ClockOf and SurfacingOf to FormatTime, while texts to set come in through
 * ParseTime.
 */
#include "components/network/ORVAcousticModem/modem.h"

#include <cctype>
#include <climits>
#include <cstdio>

#include "framework/ansi.h"
#include "platform/daqlib/daqlib.h"

namespace orv::modem {

namespace {

constexpr int kLastType = 19;
constexpr int kLastNumber = 136;
constexpr int kSecondRange = 67;  // below 66 a gap ends the run; from here every number is tried

constexpr std::uint8_t kRead = 'R';
constexpr std::uint8_t kSetClock = 'S';
constexpr std::uint8_t kSetSurfacing = 'A';
constexpr std::uint8_t kSleep = 'E';

// Every piece between separators, the last one too; none of an empty text.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    std::size_t at = 0;
    for (;;) {
        const std::size_t next = text.find(separator, at);
        pieces.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return pieces;
        at = next + 1;
    }
}

// The leading number of a text after blanks, with its sign; 0 without one.
// digits: how many digits it had.
long LeadingNumber(const std::string& text, int* digits = nullptr) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // The sign is consumed even when no digit follows; the value is then 0 and the digit count 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    int n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++n)
        if (value < INT_MAX) value = value * 10 + (text[i] - '0');
    if (digits) *digits = n;
    return negative ? -value : value;
}

bool In(long v, long lo, long hi) { return v >= lo && v <= hi; }

// Runs one UART call until it moved a byte or its calls are spent.
template <class Call>
bool Transfer(Call call) {
    for (int i = 0; i < kTransferCalls; ++i) {
        // The count goes in as the one byte wanted and comes back as the number moved, so each try
        // sets it afresh. There is no pause between tries: the limit is one of calls, not of time.
        int count = 1;
        call(count);
        if (count >= 1) return true;
    }
    return false;
}

bool SendByte(const Device& d, std::uint8_t byte) {
    return Transfer([&](int& count) { DqWriteUART(d.type, d.number, &byte, &count); });
}

bool ReceiveByte(const Device& d, std::uint8_t& byte) {
    byte = 0;
    return Transfer([&](int& count) { DqReadFromUART(d.type, d.number, &byte, &count); });
}

// A byte out and its echo back.
bool Exchange(const Device& d, std::uint8_t byte) {
    std::uint8_t echo = 0;
    return SendByte(d, byte) && ReceiveByte(d, echo) && echo == byte;
}

// Whatever waits on the line is dropped.
void Flush(const Device& d) {
    // A single read of up to 64 bytes. A byte left from an earlier exchange would otherwise be
    // taken for the next reply or echo.
    unsigned char buffer[64];
    int count = sizeof buffer;
    DqReadFromUART(d.type, d.number, buffer, &count);
}

// The device open for as long as it lives, when it opened.
class Opened {
public:
    explicit Opened(const Device& d) : d_(d), open_(DqOpen(d.type, d.number) == DQ_OK) {}
    ~Opened() {
        if (open_) DqClose(d_.type, d_.number);
    }
    // A copy would close the same device a second time.
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    explicit operator bool() const { return open_; }

private:
    // Only a reference is held, so the Device must outlive this object.
    const Device& d_;
    bool open_;
};

}  // namespace

std::vector<Device> ScanDevices() {
    std::vector<Device> found;
    for (int type = 0; type <= kLastType; ++type) {
        for (int number = 0; number <= kLastNumber; ++number) {
            if (DqOpen(type, number) != DQ_OK) {
                // The loop's own increment follows: a gap at number 3 sets 66, and the next one
                // tried is 67.
                if (number < 66) number = kSecondRange - 1;
                continue;
            }
            char name[16] = {};
            int serial = 0;
            DqGetNameDevice(type, number, name, sizeof name);
            DqGetSerialNumberDSP(type, number, &serial);
            found.push_back({type, number, orv::ansi::FromAnsi(name) + " № " + std::to_string(serial)});
            DqClose(type, number);
        }
    }
    return found;
}

std::optional<Time> ParseTime(const std::string& text) {
    const std::vector<std::string> date = Split(text, '-');
    if (date.size() != 3) return std::nullopt;
    // The third piece still holds the time: "2024-03-05 10:20:30" leaves "05 10:20:30" here. Two
    // blanks in a row would make three pieces and the text is refused.
    const std::vector<std::string> dayAndTime = Split(date[2], ' ');
    if (dayAndTime.size() != 2) return std::nullopt;
    const std::vector<std::string> clock = Split(dayAndTime[1], ':');
    if (clock.size() != 3) return std::nullopt;
    int yearDigits = 0;
    long year = LeadingNumber(date[0], &yearDigits);
    // The digits typed decide, not the value: "24" becomes 2024, but "0024" stays 24 and fails the
    // range below.
    if (yearDigits >= 1 && yearDigits <= 2 && year >= 0) year += 2000;
    const long month = LeadingNumber(date[1]), day = LeadingNumber(date[2]);
    const long hour = LeadingNumber(clock[0]), minute = LeadingNumber(clock[1]), second = LeadingNumber(clock[2]);
    // The upper year is 2255 because the line carries the year as one byte, at most 255 above
    // 2000.
    if (!In(year, 2000, 2255) || !In(month, 1, 12) || !In(day, 1, 31) || !In(hour, 0, 23) || !In(minute, 0, 59) ||
        !In(second, 0, 59))
        return std::nullopt;
    return Time{int(year - 2000), int(month), int(day), int(hour), int(minute), int(second)};
}

std::string FormatTime(const Time& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04i-%02i-%02i %02i:%02i:%02i", 2000 + t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

// The bytes come smallest unit first, so the indexes run backwards to fill Time from the year
// down. Byte 3 is passed over, and no value is checked for range.
Time ClockOf(const ReadBytes& b) { return {b[6], b[5], b[4], b[2], b[1], b[0]}; }
Time SurfacingOf(const ReadBytes& b) { return {b[11], b[10], b[9], b[8], b[7], 0}; }

std::optional<ReadBytes> Read(const Device& d) {
    const Opened open(d);
    if (!open) return std::nullopt;
    Flush(d);
    std::uint8_t reply = 0;
    if (!SendByte(d, kRead) || !ReceiveByte(d, reply) || reply != kRead) return std::nullopt;
    ReadBytes bytes{};
    // From here the roles turn: the modem sends and each byte is echoed to it before the next is
    // awaited. One failure discards the bytes already read.
    for (std::uint8_t& b : bytes)
        if (!ReceiveByte(d, b) || !SendByte(d, b)) return std::nullopt;
    return bytes;
}

SetResult Set(const Device& d, const std::optional<Time>& clock, const Time& surfacing) {
    const Opened open(d);
    if (!open) return SetResult::NotOpened;
    Flush(d);
    auto all = [&](std::initializer_list<int> bytes) {
        // Stops at the first byte whose echo is missing or different; the rest are not sent.
        for (int b : bytes)
            if (!Exchange(d, static_cast<std::uint8_t>(b))) return false;
        return true;
    };
    // For 2024-03-05 10:20:30 the numbers between the two command bytes are 20, 10, 1, 5, 3, 24.
    // If this part fails, the surfacing time is not sent; if only the later part fails, the
    // clock's bytes have already gone out.
    if (clock && !all({kSetClock, clock->minute, clock->hour, 1, clock->day, clock->month, clock->year, kSetClock}))
        return SetResult::Failed;
    if (!all({kSetSurfacing, surfacing.minute, surfacing.hour, surfacing.day, surfacing.month, surfacing.year}))
        return SetResult::Failed;
    return SetResult::Done;
}

bool Sleep(const Device& d) {
    const Opened open(d);
    if (!open) return false;
    std::uint8_t reply = 0;
    // The answer is awaited but neither its value nor its absence changes the result: true means
    // only that the device opened.
    if (SendByte(d, kSleep)) ReceiveByte(d, reply);
    return true;
}

bool Reset(const Device& d) {
    const Opened open(d);
    if (!open) return false;
    DqResetAM(d.type, d.number);
    return true;
}

void SwitchUart(const Device& d, bool on) {
    const Opened open(d);
    if (open) DqSwitchUART(d.type, d.number, on ? 1 : 0, 1);
}

}  // namespace orv::modem
