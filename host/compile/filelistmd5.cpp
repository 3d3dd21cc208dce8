#include "host/compile/filelistmd5.h"

#include <QCryptographicHash>

#include <array>
#include <filesystem>
#include <fstream>

namespace orv::compile {

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(path), ec);
}

std::string FileListMd5::GetHexDigest() {
    if (done_) return digest_;
    QCryptographicHash md5(QCryptographicHash::Md5);
    std::array<char, 1 << 16> buffer;
    for (const std::string& file : files_) {
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        while (in) {
            in.read(buffer.data(), std::streamsize(buffer.size()));
            if (in.gcount() > 0) md5.addData(QByteArrayView(buffer.data(), qsizetype(in.gcount())));
        }
    }
    static const char digits[] = "0123456789abcdef";
    const QByteArray raw = md5.result();
    digest_.clear();
    for (char c : raw) {
        digest_.push_back(digits[(std::uint8_t(c) >> 4) & 15]);
        digest_.push_back(digits[std::uint8_t(c) & 15]);
    }
    done_ = true;
    return digest_;
}

}  // namespace orv::compile
