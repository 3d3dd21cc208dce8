#include "components/arrays/common/notice/outdated.h"

#include <QMessageBox>

#include "framework/orvbasicole.h"

namespace arrays {

void ShowOutdatedNotice(COrvBasicOle& block, const std::string& name) {
    if (!block.handle()) return;
    const std::string text = "Обнаружен устаревший элемент \"" + name +
                             "\".\nРекомендуется использовать обновленные версии компонентов.";
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok, block.widget());
    box.exec();
}

}  // namespace arrays
