#pragma once
// The pane of the host's message log: the lines the log control received
// (time, type, event id, text), newest at the bottom.

#include <QTableView>

namespace orv::log {
class LogModel;
}

namespace orv::shell {

class LogPane : public QTableView {
public:
    // Shows model (the process's log unless another is given).
    explicit LogPane(QWidget* parent = nullptr, orv::log::LogModel* model = nullptr);
};

}  // namespace orv::shell
