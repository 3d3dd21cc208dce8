/*
 * Sets up a read-only table view over a message log, selecting whole rows and following new ones.
 */
#include "host/shell/logpane.h"

#include <QHeaderView>

#include "platform/log/log_model.h"

namespace orv::shell {

LogPane::LogPane(QWidget* parent, orv::log::LogModel* model) : QTableView(parent) {
    setObjectName("logView");
    orv::log::LogModel* log = model ? model : &orv::log::hostLog();
    setModel(log);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->setVisible(false);
    // Rows are one text line high plus 4 pixels: a font height of 16 gives 20.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setColumnWidth(orv::log::LogModel::TimeColumn, 140);
    setColumnWidth(orv::log::LogModel::TypeColumn, 120);
    setColumnWidth(orv::log::LogModel::EventColumn, 100);
    setMinimumHeight(60);
    // Keep the newest line in sight.
    connect(log, &QAbstractItemModel::rowsInserted, this, [this] { scrollToBottom(); });
}

}  // namespace orv::shell
