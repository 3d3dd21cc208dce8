#include "components/controls/common/imagefile.h"

#include <QFileInfo>

#include "framework/orvpath.h"

namespace orv::controls {

const QImage& ImageFile::Get(const std::string& fileName) {
    if (fileName.empty()) {
        name_.clear();
        image_ = QImage();
        tried_ = false;
        return image_;
    }
    if (fileName != name_ || !tried_) {
        name_ = fileName;
        path_ = QString::fromStdString(MakeAbsolutePath(fileName));
        time_ = QDateTime();
        tried_ = false;
    }
    const QFileInfo info(path_);
    const QDateTime time = info.exists() ? info.lastModified() : QDateTime();
    if (!tried_ || time != time_) {
        tried_ = true;
        time_ = time;
        image_ = info.isFile() ? QImage(path_) : QImage();
        ++reads_;
    }
    return image_;
}

}  // namespace orv::controls
