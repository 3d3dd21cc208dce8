/*
 * Plays the modem's side of the UART talk byte by byte, with no thread or timer of its own. Take
 * feeds each host byte to a small state machine: when idle the byte is a command, otherwise it
 * belongs to the exchange that Command began. Replies go through Send, which applies the
 * configured fault and queues them until Give hands them to the host. The clock is not ticked:
 * Clock derives it from clockBase_ and the stand's time, so every now must come from the same
 * stand clock.
 */
#include "platform/dataserver/modem.h"

#include <cmath>

namespace orv::dataserver {

namespace {

constexpr std::uint8_t kRead = 'R';
constexpr std::uint8_t kSetClock = 'S';
constexpr std::uint8_t kSetSurfacing = 'A';
constexpr std::uint8_t kSleep = 'E';
constexpr std::uint8_t kWrongReply = '?';
// What the modem keeps unsent before it drops the oldest.
constexpr std::size_t kMaxUnsent = 4096;

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs a month of 1 to 12, since it indexes the table; ValidModemTime tests the month first and
// relies on && to stop there.
int DaysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && Leap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months 10 and 11 of the year before, so the leap day ends a
    // year and needs no case of its own. For 2000-03-01 era is 5 and yoe and doy are 0, which
    // gives 5 * 146097 - 719468 = 11017.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

std::uint8_t YearByte(int year) { return static_cast<std::uint8_t>(year - kModemFirstYear); }

}  // namespace

bool ValidModemTime(const ModemTime& t) {
    return t.year >= kModemFirstYear && t.year <= kModemLastYear && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= DaysIn(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
           t.second >= 0 && t.second <= 59;
}

std::int64_t ModemEpochSeconds(const ModemTime& t) {
    return DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400 +
           t.hour * 3600 + t.minute * 60 + t.second;
}

ModemTime ModemTimeAt(std::int64_t s) {
    std::int64_t days = s / 86400, rest = s % 86400;
    // Division rounds toward zero, so times before 1970 need this step: -1 becomes day -1, second
    // 86399, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    ModemTime t;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

// A seed of 0 becomes 1, because xorshift gives nothing but zeros from 0.
AcousticModem::AcousticModem(const ModemConfig& config, std::int64_t wallStart)
    : config_(config), surfacing_(config.surfacing), noise_(config.seed ? config.seed : 1) {
    clockBase_ = config.clockGiven ? ModemEpochSeconds(config.clock) : wallStart;
}

// Keeps sleep and the queued replies, which only Restart clears; neither touches the clock, the
// surfacing time or the connection.
void AcousticModem::Opened() {
    state_ = State::Idle;
    position_ = 0;
}

void AcousticModem::Restart() {
    Opened();
    asleep_ = false;
    out_.clear();
}

ModemTime AcousticModem::Clock(double now) const {
    // Whole seconds, a stand clock's rounding (a second made of 10 ms steps) forgiven.
    const double elapsed = std::floor(now - clockAt_ + 1e-6);
    return ModemTimeAt(clockBase_ + static_cast<std::int64_t>(std::isfinite(elapsed) ? elapsed : 0));
}

std::uint8_t AcousticModem::NoiseByte() {
    // xorshift32: the same bytes for the same seed.
    noise_ ^= noise_ << 13;
    noise_ ^= noise_ >> 17;
    noise_ ^= noise_ << 5;
    return static_cast<std::uint8_t>(noise_ >> 24);
}

void AcousticModem::Send(std::uint8_t byte) {
    // Bytes that a fault swallows count too. With lost at 2, a read's 'R' is byte 1 and arrives;
    // the clock's seconds are byte 2 and vanish.
    ++sentInExchange_;
    switch (config_.fault) {
    case ModemConfig::Fault::NoEcho: return;
    case ModemConfig::Fault::LostByte:
        if (sentInExchange_ == config_.lost) return;
        break;
    case ModemConfig::Fault::Noise: byte = NoiseByte(); break;
    default: break;
    }
    if (out_.size() >= kMaxUnsent) out_.pop_front();
    out_.push_back(byte);
}

void AcousticModem::Command(std::uint8_t byte, double now) {
    if (byte != kRead && byte != kSetClock && byte != kSetSurfacing && byte != kSleep) return;
    sentInExchange_ = 0;
    position_ = 0;
    // The command is refused, not just answered wrongly: the state stays idle, so no set begins
    // and 'E' does not put the modem to sleep.
    if (config_.fault == ModemConfig::Fault::WrongReply) {
        Send(kWrongReply);
        return;
    }
    Send(byte);
    switch (byte) {
    case kRead: {
        // All twelve bytes are fixed here, so a clock that ticks over during the exchange cannot
        // mix two times in one reply.
        const ModemTime c = Clock(now);
        const ModemTime& s = surfacing_;
        const std::uint8_t bytes[12] = {std::uint8_t(c.second), std::uint8_t(c.minute), std::uint8_t(c.hour), fourth_,
                                        std::uint8_t(c.day),    std::uint8_t(c.month),  YearByte(c.year),
                                        std::uint8_t(s.minute), std::uint8_t(s.hour),   std::uint8_t(s.day),
                                        std::uint8_t(s.month),  YearByte(s.year)};
        for (int i = 0; i < 12; ++i) exchange_[i] = bytes[i];
        state_ = State::Reading;
        Send(exchange_[0]);
        break;
    }
    case kSetClock: state_ = State::SettingClock; break;
    case kSetSurfacing: state_ = State::SettingSurfacing; break;
    case kSleep: asleep_ = true; break;
    default: break;
    }
}

bool AcousticModem::Collect(std::uint8_t byte, int count) {
    Send(byte);
    exchange_[position_++] = byte;
    if (position_ < count) return false;
    state_ = State::Idle;
    return true;
}

void AcousticModem::Take(std::uint8_t byte, double now) {
    if (!connected_ || asleep_) return;
    switch (state_) {
    case State::Idle: Command(byte, now); return;
    case State::Reading:
        // position_ still names the byte sent last, the one the host must return. It moves on only
        // after a match, and returning the twelfth byte ends the exchange with no further reply.
        if (byte != exchange_[position_]) {
            state_ = State::Idle;
            Command(byte, now);
            return;
        }
        if (++position_ == 12) {
            state_ = State::Idle;
            return;
        }
        Send(exchange_[position_]);
        return;
    case State::SettingClock: {
        if (!Collect(byte, 7)) return;
        // The bytes 30 10 1 6 5 14 'S' give 2014-05-06 10:30:00, with 1 kept as the fourth byte.
        const ModemTime t{kModemFirstYear + exchange_[5], exchange_[4], exchange_[3], exchange_[1], exchange_[0], 0};
        if (exchange_[6] != kSetClock || !ValidModemTime(t)) return;
        // clockBase_ and clockAt_ change together, since Clock adds the time passed since clockAt_
        // to clockBase_.
        clockBase_ = ModemEpochSeconds(t);
        clockAt_ = now;
        fourth_ = exchange_[2];
        return;
    }
    case State::SettingSurfacing: {
        if (!Collect(byte, 5)) return;
        const ModemTime t{kModemFirstYear + exchange_[4], exchange_[3], exchange_[2], exchange_[1], exchange_[0], 0};
        if (ValidModemTime(t)) surfacing_ = t;
        return;
    }
    }
}

// While disconnected the queue is kept, not dropped, and sleep does not hold back replies already
// queued.
std::size_t AcousticModem::Give(std::uint8_t* out, std::size_t room) {
    if (!connected_) return 0;
    std::size_t n = 0;
    while (n < room && !out_.empty()) {
        out[n++] = out_.front();
        out_.pop_front();
    }
    return n;
}

}  // namespace orv::dataserver
