#pragma once
// An image file read once: decoded when its name (made absolute the
// framework's way) or the file's time changes, and kept between paints.

#include <QDateTime>
#include <QImage>
#include <QString>

#include <string>

namespace orv::controls {

class ImageFile {
public:
    // The decoded picture of the file, or a null image when it cannot be read.
    const QImage& Get(const std::string& fileName);
    // How many times a file was read and decoded (for benchmarks and tests).
    int Reads() const { return reads_; }

private:
    std::string name_;
    QString path_;
    QDateTime time_;
    QImage image_;
    bool tried_ = false;
    int reads_ = 0;
};

}  // namespace orv::controls
