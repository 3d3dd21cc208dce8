#pragma once
// The host's message log: what the log control receives (a type, an event id
// and a text), kept as a table model for the host's log pane and appended to
// a text file. Messages may come from any thread; the model changes on the
// thread it lives on (the UI thread), the file is written at once.
//
// The file holds one line per message, tab-separated: local time, type
// number, event id (0x%08X) and the text with its control characters (line
// breaks and tabs included) written as spaces, so a text cannot forge lines.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>

namespace orv::log {

// Message types.
inline constexpr int kError = 1;
inline constexpr int kWarning = 2;
inline constexpr int kInformation = 4;

struct LogEntry {
    QDateTime time;
    int type = kInformation;
    std::uint32_t eventId = 0;
    QString text;
};

class LogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn, TypeColumn, EventColumn, TextColumn, ColumnCount };
    // Rows kept at most; the oldest go first.
    static constexpr int kMaxRows = 10000;

    explicit LogModel(QObject* parent = nullptr);

    // From any thread.
    void addMessage(int type, std::uint32_t eventId, const std::string& text);
    // The file messages are appended to (its folder is made when missing);
    // an empty path writes no file.
    void setFile(const std::filesystem::path& file);
    std::filesystem::path file() const;
    // "Ошибка", "Предупреждение", "Информация", or the number.
    static QString typeName(int type);
    // The line the file gets for an entry (without its line break).
    static std::string fileLine(const LogEntry& entry);

    const std::deque<LogEntry>& entries() const { return entries_; }
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void append(const LogEntry& entry);

    std::deque<LogEntry> entries_;
    mutable std::mutex fileMutex_;
    std::filesystem::path file_;
};

// The process's log: the one the host's pane shows and every log control
// writes to. Its file is $XDG_STATE_HOME/corvane/log/corvane.log
// (~/.local/state when unset) until set otherwise. Made on first use; use it
// first on the UI thread.
LogModel& hostLog();
std::filesystem::path defaultLogFile();

}  // namespace orv::log
