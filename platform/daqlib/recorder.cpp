// The recorder's medium and clock.
#include "platform/daqlib/recorder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>

#include "platform/registry/store.h"
#include "platform/win/wallclock.h"

namespace orv::daqlib {

namespace fs = std::filesystem;

namespace {

// The medium's size that the list reply reports, in megabytes.
constexpr std::int32_t kMediumMegabytes = 32768;
// The most bytes of a file a recorder keeps (a copy sends it in 504-byte blocks).
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

// Puts the low byte first whatever the host's byte order: the bytes 34 12 (hexadecimal) give
// 0x1234.
std::uint16_t U16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }
void PutU16(std::uint8_t* at, unsigned v) {
    at[0] = static_cast<std::uint8_t>(v & 0xFF);
    at[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
// Copies the bytes instead of casting the pointer, because a field inside a command's data need
// not be aligned for a 32-bit read. The value is taken in the host's byte order, unlike U16.
std::int32_t I32(const std::uint8_t* at) {
    std::int32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The file name of a request: a plain name of 1 to 23 bytes (it must fit a
// list entry with its zero), no folder, no "." or "..". Empty when not.
std::string NameOf(const DeviceCommandBlock& request) {
    const auto* data = reinterpret_cast<const char*>(request.data);
    // The bounded scan keeps a name sent without a closing zero from being read past the data
    // field.
    const std::size_t n = strnlen(data, DQ_COMMAND_DATA_SIZE);
    std::string name(data, n);
    if (name.empty() || name.size() >= DQ_LIST_ENTRY_SIZE || name == "." || name == "..") return {};
    // The loop variable is unsigned on purpose: bytes from 0x80 up, as in UTF-8 names, would be
    // negative in a signed char and fail the test against 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\') return {};
    return name;
}

DeviceCommandBlock Reply(int code, int status, std::int32_t word = 0) {
    // Value-initialised, so data bytes a caller does not fill go out as zeros. ReadClock relies on
    // this for bytes 2 and 3 of its reply.
    DeviceCommandBlock b{};
    b.code = static_cast<std::uint16_t>(code);
    b.status = static_cast<std::uint16_t>(status);
    b.word = word;
    return b;
}

// The medium, made with an empty parameter file the first time it is used.
fs::path Medium(const dataserver::DriverDevice& device) {
    const fs::path folder = RecorderMediumOf(device.info.serial);
    std::error_code ec;
    // The parameter file is written together with the folder, so a CONFIG.PAR deleted later is not
    // made again while the folder exists. Errors are dropped here; a folder that cannot be made
    // shows up as an empty list and as refused file commands.
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        std::ofstream params(folder / "CONFIG.PAR", std::ios::binary);
        const char zeros[DQ_RECORDER_PARAMS_SIZE] = {};
        params.write(zeros, sizeof zeros);
    }
    return folder;
}

// The regular files of the medium, by name.
std::vector<std::string> Files(const fs::path& medium) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(medium, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Leaves out names with no room for their closing zero in a list entry, and the partial
        // files that Replace writes. A failed status query skips just this entry, since increment
        // sets ec afresh.
        if (it->is_regular_file(ec) && name.size() < DQ_LIST_ENTRY_SIZE && name.rfind(".upload", 0) != 0)
            names.push_back(name);
    }
    // Directory iteration has no defined order; sorting makes repeated lists agree.
    std::sort(names.begin(), names.end());
    return names;
}

void List(const fs::path& medium, std::deque<DeviceCommandBlock>& replies) {
    const std::vector<std::string> names = Files(medium);
    // The zero fill supplies each name's closing zero and the padding of its entry.
    std::vector<std::uint8_t> bytes(names.size() * DQ_LIST_ENTRY_SIZE, 0);
    for (std::size_t i = 0; i < names.size(); ++i)
        std::memcpy(bytes.data() + i * DQ_LIST_ENTRY_SIZE, names[i].data(), names[i].size());
    // An empty medium answers with status 1 and no data blocks follow. Otherwise word is the byte
    // total of all entries, from which a reader knows how much list data to expect.
    DeviceCommandBlock head = Reply(DQ_CMD_LIST_FILES, names.empty() ? 1 : 0, static_cast<std::int32_t>(bytes.size()));
    std::memcpy(head.data, &kMediumMegabytes, sizeof kMediumMegabytes);
    replies.push_back(head);
    // Cuts the entries into blocks, the last one short. With 24-byte entries and 504-byte blocks,
    // 30 files make 720 bytes, sent as 504 and then 216.
    for (std::size_t at = 0; at < bytes.size(); at += DQ_COMMAND_DATA_SIZE) {
        const std::size_t n = std::min<std::size_t>(DQ_COMMAND_DATA_SIZE, bytes.size() - at);
        DeviceCommandBlock block = Reply(DQ_CMD_LIST_DATA, 0, static_cast<std::int32_t>(n));
        std::memcpy(block.data, bytes.data() + at, n);
        replies.push_back(block);
    }
}

void Copy(const fs::path& medium, const std::string& name, const Faults& faults,
          std::deque<DeviceCommandBlock>& replies) {
    std::error_code ec;
    const fs::path file = medium / name;
    // A refused name arrives here as an empty string. Each refusal queues one reply with status 1
    // and nothing after it.
    if (faults.copyRefused || name.empty() || !fs::is_regular_file(file, ec) || fs::file_size(file, ec) > kMaxFileBytes) {
        replies.push_back(Reply(DQ_CMD_COPY_FILE, 1));
        return;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        replies.push_back(Reply(DQ_CMD_COPY_FILE, 1));
        return;
    }
    replies.push_back(Reply(DQ_CMD_COPY_FILE, 0, static_cast<std::int32_t>(fs::file_size(file, ec))));
    bool first = true;
    // The data ends with a block whose word is 0, sent before the closing reply. A file of 1000
    // bytes goes out as blocks of 504, 496 and 0; an empty file as the single block of 0.
    for (;;) {
        DeviceCommandBlock block = Reply(DQ_CMD_FILE_DATA, 0);
        in.read(reinterpret_cast<char*>(block.data), DQ_COMMAND_DATA_SIZE);
        block.word = static_cast<std::int32_t>(in.gcount());
        replies.push_back(block);
        if (block.word == 0) break;
        // Comes after the break, so an empty file has no repeated reply even with this fault on.
        if (first && faults.copyEchoes) replies.push_back(Reply(DQ_CMD_COPY_FILE, 0));
        first = false;
    }
    replies.push_back(Reply(DQ_CMD_COPY_DONE, 0));
}

// Writes the upload beside the file and renames it over it: the file is
// either the old one or the whole new one.
bool Replace(const fs::path& medium, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path part = medium / (".upload-" + name);
    {
        // The inner scope closes the stream before the rename below. The flush test catches a
        // failed open as well as a failed write, since both leave the stream in a failed state.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::error_code ec;
            fs::remove(part, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(part, medium / name, ec);
    if (ec) fs::remove(part, ec);
    return !ec;
}

void SetClock(RecorderState& state, const DeviceCommandBlock& request, std::deque<DeviceCommandBlock>& replies) {
    // The time is packed as hour from bit 12, minute from bit 6 and second from bit 0: 13:45:30 is
    // 53248 + 2880 + 30 = 56158. ReadClock packs its time differently, so its reply cannot be
    // passed back here as it is.
    const std::int32_t time = I32(request.data);
    std::tm t{};
    t.tm_hour = (time >> 12) & 0x1F;
    t.tm_min = (time >> 6) & 0x3F;
    t.tm_sec = time & 0x3F;
    t.tm_mday = U16(request.data + 4);
    t.tm_mon = U16(request.data + 6) - 1;
    // The request counts years from 1980 and tm_year from 1900, hence the 80.
    t.tm_year = U16(request.data + 8) + 80;
    // Tested before timegm, which would carry an hour of 25 into the next day instead of failing.
    if (t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 59 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_mon < 0 ||
        t.tm_mon > 11 || t.tm_year > 80 + 127) {
        replies.push_back(Reply(DQ_CMD_SET_CLOCK, 1));
        return;
    }
    const std::int64_t set = timegm(&t);
    // Keeping the difference, not the time itself, lets the recorder's clock run on with the
    // computer's.
    state.clockOffsetSeconds = set - orv::win::unixMs() / 1000;
    replies.push_back(Reply(DQ_CMD_SET_CLOCK, 0));
}

void ReadClock(const RecorderState& state, std::deque<DeviceCommandBlock>& replies) {
    const std::time_t now = static_cast<std::time_t>(orv::win::unixMs() / 1000 + state.clockOffsetSeconds);
    std::tm t{};
    gmtime_r(&now, &t);
    DeviceCommandBlock reply = Reply(DQ_CMD_READ_CLOCK, 0, 10);
    // Here the hour starts at bit 11, the minute at bit 5, and seconds count in twos so that all
    // fits 16 bits: 13:45:30 gives 26624 + 1440 + 15 = 28079. An odd second is rounded down.
    PutU16(reply.data, static_cast<unsigned>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2));
    PutU16(reply.data + 4, static_cast<unsigned>(t.tm_mday));
    PutU16(reply.data + 6, static_cast<unsigned>(t.tm_mon + 1));
    // A clock standing before 1980 reports year 0, since the field holds no negative number.
    PutU16(reply.data + 8, static_cast<unsigned>(std::max(0, t.tm_year - 80)));
    replies.push_back(reply);
}

}  // namespace

fs::path RecorderMediumOf(std::uint32_t serial) {
    fs::path root;
    // A variable that is set but empty counts as not set.
    if (const char* dir = std::getenv("CORVANE_RECORDER_DIR"); dir && *dir)
        root = dir;
    else
        root = orv::registry::Store::defaultPath().parent_path() / "recorders";
    return root / std::to_string(serial);
}

bool IsRecorderCommand(int code) { return code >= DQ_CMD_LIST_FILES && code <= DQ_CMD_UPLOAD_END; }

void AnswerRecorder(dataserver::DriverDevice& device, RecorderState& state, const Faults& faults,
                    const DeviceCommandBlock& request, std::deque<DeviceCommandBlock>& replies) {
    // Runs ahead of the switch, so whichever command comes first, even a clock command, creates
    // the medium.
    const fs::path medium = Medium(device);
    switch (request.code) {
    case DQ_CMD_LIST_FILES: List(medium, replies); break;
    case DQ_CMD_READ_CLOCK: ReadClock(state, replies); break;
    case DQ_CMD_SET_CLOCK: SetClock(state, request, replies); break;
    case DQ_CMD_COPY_FILE: Copy(medium, NameOf(request), faults, replies); break;
    case DQ_CMD_DELETE_FILE: {
        const std::string name = NameOf(request);
        std::error_code ec;
        // The regular-file test matters because fs::remove would also delete an empty folder.
        const bool removed = !name.empty() && fs::is_regular_file(medium / name, ec) && fs::remove(medium / name, ec);
        replies.push_back(Reply(DQ_CMD_DELETE_FILE, removed ? 0 : 1));
        break;
    }
    case DQ_CMD_UPLOAD_BEGIN: {
        // A new upload drops an unfinished one, so the bytes of two files cannot mix.
        AbandonUpload(state);
        const std::string name = NameOf(request);
        state.uploading = !name.empty();
        state.uploadName = name;
        replies.push_back(Reply(DQ_CMD_UPLOAD_BEGIN, state.uploading ? 0 : 1));
        break;
    }
    // Data blocks get no reply. Whatever goes wrong here shows in the status of DQ_CMD_UPLOAD_END,
    // which is 1 once the upload has been dropped.
    case DQ_CMD_UPLOAD_DATA:
        if (state.uploading) {
            // Clamping keeps the insert below within request.data: a word of -5 adds nothing, and
            // one above the block size adds one full block.
            const std::size_t n = static_cast<std::size_t>(std::clamp<std::int32_t>(request.word, 0, DQ_COMMAND_DATA_SIZE));
            if (state.uploadBytes.size() + n > kMaxFileBytes) {
                AbandonUpload(state);  // the medium refuses a file this large
                break;
            }
            state.uploadBytes.insert(state.uploadBytes.end(), request.data, request.data + n);
        }
        break;
    case DQ_CMD_UPLOAD_END: {
        // Without an open upload, Replace is not called and the reply has status 1. The bytes must
        // be stored before AbandonUpload clears them.
        const bool stored = state.uploading && Replace(medium, state.uploadName, state.uploadBytes);
        AbandonUpload(state);
        replies.push_back(Reply(DQ_CMD_UPLOAD_END, stored ? 0 : 1));
        break;
    }
    default: replies.push_back(Reply(request.code, 1)); break;
    }
}

}  // namespace orv::daqlib
