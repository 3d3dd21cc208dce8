#pragma once
// The string table's model: named columns of strings side by side, as many
// rows as the longest column; a shorter column shows empty cells below its
// end. The strings are shared with the component's records, never copied
// again for showing.

#include <QAbstractTableModel>

#include <memory>
#include <string>
#include <vector>

namespace strviewer {

struct Column {
    std::string name;
    std::shared_ptr<const std::vector<std::string>> strings;
};

class StringTableModel : public QAbstractTableModel {
public:
    // Shows these columns from now on.
    void Show(std::vector<Column> columns);
    const std::vector<Column>& Shown() const { return columns_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Column> columns_;
    int rows_ = 0;
};

}  // namespace strviewer
