// "writer": records data-server channels into the suite's signal archive.
//
// Parameters:
//   3    a channel number (1-based position on the data server): positive
//        chooses it, negative leaves it out
//   1    preamble, s: how much of what the server still holds from before
//        the start goes into the record
//   2    duration, s, after the start
//   5    1: endless (until 127), 0: the duration ends the recording
//   255  start recording        127  stop recording
//   6    the parameters were sent again: a start that waited for them goes on
//
// At the start every chosen channel becomes one record pair of the archive in
// the suite's "DirSignal" folder, under the next free number ("sig%04d.anp"
// and ".ana"): the header first (FORMAT f2, FRQ, START and DATE of the
// record's first sample in local time, the channel's name as the comment,
// CP1251), then the samples as 32-bit floats as they arrive. A start that
// finds no channel of the data server chosen asks for the parameters again
// first. Results:
//   index 1, value 0    a recording with a duration has ended
//   index 2, value 0    send the parameters again (then 6)
//   index 1, value -1   the recording failed and ended; the code says why
//                       (1 the folder, 2 a record's files, 3 writing, 4 no
//                       channel chosen, 5 no data server), the last error
//                       names the folder or file.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "platform/dataserver/session.h"
#include "platform/dataserver/stand.h"
#include "platform/path/suite_paths.h"
#include "platform/unit/program.h"
#include "platform/win/wallclock.h"

namespace orv::unit {
namespace {

// The codes of a failed recording.
enum WriterFailure { kFolderFailed = 1, kRecordFailed = 2, kWriteFailed = 3, kNoChannel = 4, kServerGone = 5 };

// The suite's 8-bit code page for the header's comment; a character it lacks becomes '?'.
std::string ToCp1251(const std::string& utf8) {
    iconv_t cd = iconv_open("CP1251//TRANSLIT", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        // A byte that starts no character: '?' and on.
        if (toLeft == 0) break;
        *to++ = '?';
        --toLeft;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    out.resize(out.size() - toLeft);
    return out;
}

std::string RecordName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "sig%04d", number);
    return name;
}

bool WriteAll(int fd, const char* data, std::size_t bytes) {
    while (bytes > 0) {
        const ssize_t n = ::write(fd, data, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string Number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// The header of a record: the comment, then one key a line ("FRQ", "START"
// and "DATE" with two blanks before the value).
std::string HeaderText(const std::string& comment, double frequency, std::int64_t firstMs, double maxLevel,
                       int channel) {
    const std::time_t seconds = static_cast<std::time_t>(firstMs >= 0 ? firstMs / 1000 : (firstMs - 999) / 1000);
    const int ms = static_cast<int>(firstMs - static_cast<std::int64_t>(seconds) * 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char start[32], date[32];
    std::snprintf(start, sizeof start, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, ms);
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    std::string h = ToCp1251(comment) + "\r\nCOMMENT\r\n";
    h += "GAIN 1\r\nABSVOLT 1\r\n";
    h += "FRQ  " + Number(frequency) + "\r\n";
    h += "TMI \r\nFRL 0\r\nFRH " + Number(frequency / 2) + "\r\n";
    h += "FORMAT f2\r\n";
    h += std::string("START  ") + start + "\r\n";
    h += std::string("DATE  ") + date + "\r\n";
    h += "MAXLEVEL " + Number(maxLevel) + "\r\n";
    h += "SENSE 1\r\nCONVERT \r\nAMPL 1\r\nREFER \r\nDC 0\r\n";
    h += "CHANNEL " + std::to_string(channel) + "\r\n";
    return h;
}

class Writer : public Program {
public:
    void stop(Context&) override { Close(); }

    int setParameter(Context& ctx, int index, double value) override {
        switch (index) {
            case 3: {
                if (!std::isfinite(value) || value == 0 || std::fabs(value) > 1e6 || value != std::trunc(value)) {
                    ctx.fail("a channel number is a whole number other than 0");
                    return kRefused;
                }
                const int channel = static_cast<int>(std::fabs(value));
                if (value > 0)
                    chosen_.insert(channel);
                else
                    chosen_.erase(channel);
                return kOk;
            }
            case 1:
            case 2:
                if (!std::isfinite(value) || value < 0 || value > 1e9) {
                    ctx.fail(index == 1 ? "the preamble must lie between 0 and 1e9 s"
                                        : "the duration must lie between 0 and 1e9 s");
                    return kRefused;
                }
                (index == 1 ? preamble_ : duration_) = value;
                return kOk;
            case 5:
                endless_ = value != 0;
                return kOk;
            case 6:
                if (asked_) {
                    asked_ = false;
                    Start(ctx);
                }
                return kOk;
            case 255:
                if (!records_.empty() || asked_) return kOk;
                if (Chosen(ctx).empty()) {
                    asked_ = true;
                    ctx.emitResult({0, {0.0f}, 2});
                    return kOk;
                }
                Start(ctx);
                return kOk;
            case 127:
                asked_ = false;
                Close();
                return kOk;
            default:
                return kUnknownIndex;
        }
    }

    void step(Context& ctx) override {
        if (records_.empty()) return;
        auto* server = ctx.server();
        if (!server) return Fail(ctx, kServerGone, "the data server cannot be reached");
        bool open = false;
        for (Record& r : records_) {
            if (r.fd < 0) continue;
            if (!Pump(*server, r)) return Fail(ctx, kWriteFailed, "the record " + r.path + " could not be written");
            if (!endless_ && r.next >= r.end) {
                ::close(r.fd);
                r.fd = -1;
                continue;
            }
            open = true;
        }
        if (!open) {
            Close();
            ctx.emitResult({0, {0.0f}, 1});
        }
    }

private:
    struct Record {
        int position = 0;        // on the data server
        double frequency = 0;
        std::int64_t next = 0;   // the next sample to write
        std::int64_t end = 0;    // the first sample not to write (with a duration)
        int fd = -1;
        std::string path;
    };

    // The chosen channels the data server has.
    std::vector<int> Chosen(Context& ctx) {
        std::vector<int> channels;
        auto* server = ctx.server();
        const int count = server ? server->quanChannel() : 0;
        for (int n : chosen_)
            if (n >= 1 && n <= count) channels.push_back(n);
        return channels;
    }

    void Start(Context& ctx) {
        auto* server = ctx.server();
        if (!server) return Fail(ctx, kServerGone, "the data server cannot be reached");
        const std::vector<int> channels = Chosen(ctx);
        if (channels.empty()) return Fail(ctx, kNoChannel, "no channel of the data server is chosen");

        std::string why;
        const auto folder = orv::path::folderOf("DirSignal", &why);
        struct stat st {};
        if (!folder || ::stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(folder->c_str(), W_OK) != 0)
            return Fail(ctx, kFolderFailed,
                        "the signal folder " + (folder ? *folder : std::string("DirSignal")) + " cannot be written" +
                            (why.empty() ? "" : ": " + why));

        const std::int64_t wallNow = orv::win::unixMs();
        int number = 1;
        for (int n : channels) {
            Record r;
            r.position = n - 1;
            r.frequency = server->frequency(r.position);
            if (!(r.frequency > 0)) continue;
            const double now = server->currentTime(r.position);
            const std::int64_t newest = dataserver::Stand::sampleIndexAt(now, r.frequency);
            const std::int64_t held = std::max(1, server->bufferSize());
            const std::int64_t before = static_cast<std::int64_t>(std::llround(preamble_ * r.frequency));
            r.next = std::max<std::int64_t>({newest + 1 - before, newest + 1 - held, 0});
            r.end = newest + 1 + static_cast<std::int64_t>(std::llround(duration_ * r.frequency));
            const auto firstMs = wallNow - static_cast<std::int64_t>(
                                               std::llround((now - static_cast<double>(r.next) / r.frequency) * 1000.0));
            std::string header = HeaderText(server->channelName(r.position), r.frequency, firstMs,
                                            server->maxLevel(r.position), n);
            if (!Create(*folder, number, header, r)) {
                Close();
                return Fail(ctx, kRecordFailed, "a record cannot be made in " + *folder);
            }
            records_.push_back(std::move(r));
        }
        if (records_.empty()) return Fail(ctx, kNoChannel, "no chosen channel has a sampling frequency");
    }

    // The pair under the next free number from `number` on: the data file made
    // first and only when no file of that name is there, then its header.
    static bool Create(const std::string& folder, int& number, const std::string& header, Record& r) {
        for (; number < 100'000'000; ++number) {
            const std::string stem = folder + RecordName(number);
            struct stat st {};
            if (::lstat((stem + ".anp").c_str(), &st) == 0) continue;
            const int fd = ::open((stem + ".ana").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return false;
            }
            const int hfd = ::open((stem + ".anp").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            const bool written = hfd >= 0 && WriteAll(hfd, header.data(), header.size());
            if (hfd >= 0) ::close(hfd);
            if (!written) {
                ::close(fd);
                ::unlink((stem + ".ana").c_str());
                if (hfd < 0 && errno == EEXIST) continue;
                return false;
            }
            r.fd = fd;
            r.path = stem + ".ana";
            ++number;
            return true;
        }
        return false;
    }

    // Appends what arrived since the last step (up to the end of a recording
    // with a duration). Samples the server no longer holds are skipped.
    bool Pump(dataserver::Session& server, Record& r) {
        const double now = server.currentTime(r.position);
        const std::int64_t newest = dataserver::Stand::sampleIndexAt(now, r.frequency);
        if (newest < r.next) return true;
        const std::int64_t held = std::max(1, server.bufferSize());
        r.next = std::max(r.next, newest + 1 - held);
        const std::int64_t count = newest - r.next + 1;
        buffer_.resize(static_cast<std::size_t>(count));
        if (server.getData(r.position, 0, now, static_cast<int>(count), buffer_.data()) != dataserver::kOk)
            return true;  // nothing this time; the next step tries again
        const std::int64_t keep = endless_ ? count : std::clamp<std::int64_t>(r.end - r.next, 0, count);
        if (!WriteAll(r.fd, reinterpret_cast<const char*>(buffer_.data()), static_cast<std::size_t>(keep) * 4))
            return false;
        r.next += keep == count ? count : keep;
        return true;
    }

    void Fail(Context& ctx, int code, const std::string& reason) {
        Close();
        ctx.fail(reason);
        ctx.emitResult({code, {-1.0f}, 1});
    }

    void Close() {
        for (Record& r : records_)
            if (r.fd >= 0) ::close(r.fd);
        records_.clear();
    }

    std::set<int> chosen_;
    double preamble_ = 0;
    double duration_ = 100;
    bool endless_ = false;
    bool asked_ = false;  // a start waits for the parameters
    std::vector<Record> records_;
    std::vector<float> buffer_;
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::Writer, "writer")
