#include "components/controls/common/stamp.h"

#include <QDateTime>

namespace orv::controls {

std::string AlarmStamp(std::int64_t unixMs) {
    return QDateTime::fromMSecsSinceEpoch(unixMs).toString(QStringLiteral("dd.MM.yyyy - hh:mm:ss")).toStdString();
}

}  // namespace orv::controls
