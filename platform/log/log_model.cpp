/*
 * Takes messages on whichever thread calls, appends each to a text file under a mutex, then adds
 * it as a table row on the thread the model lives on. The mutex covers the file's path and the
 * writing; the row deque has no lock, so it must be read and changed on the model's thread. One
 * instance, made on first use, serves the whole process.
 */
#include "platform/log/log_model.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace orv::log {

LogModel::LogModel(QObject* parent) : QAbstractTableModel(parent) {}

QString LogModel::typeName(int type) {
    switch (type) {
        case kError: return QStringLiteral("Ошибка");
        case kWarning: return QStringLiteral("Предупреждение");
        case kInformation: return QStringLiteral("Информация");
        default: return QString::number(type);
    }
}

std::string LogModel::fileLine(const LogEntry& entry) {
    char id[16];
    std::snprintf(id, sizeof id, "0x%08X", entry.eventId);
    std::string text = entry.text.toStdString();
    // The bytes of a Cyrillic letter in UTF-8 are 0x80 or above, so the unsigned comparison leaves
    // them alone even where char is signed.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString() + "\t" +
           std::to_string(entry.type) + "\t" + id + "\t" + text;
}

void LogModel::setFile(const std::filesystem::path& file) {
    std::lock_guard lock(fileMutex_);
    file_ = file;
}

std::filesystem::path LogModel::file() const {
    std::lock_guard lock(fileMutex_);
    return file_;
}

void LogModel::addMessage(int type, std::uint32_t eventId, const std::string& text) {
    LogEntry entry{QDateTime::currentDateTime(), type, eventId, QString::fromStdString(text)};
    {
        // Held over the whole append, so lines from two threads cannot mix and setFile cannot
        // change the path halfway. A folder or file that cannot be made is passed over, and the
        // message still becomes a row.
        std::lock_guard lock(fileMutex_);
        if (!file_.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(file_.parent_path(), ec);
            // Opened anew for each message: closing at the end of the block flushes the line, and
            // a new path takes effect with the next message.
            std::ofstream out(file_, std::ios::app | std::ios::binary);
            if (out) out << fileLine(entry) << '\n';
        }
    }
    // On the model's own thread the row is there on return. From another thread a copy of the
    // entry is queued and the row appears once the model's thread runs its event loop.
    if (QThread::currentThread() == thread()) {
        append(entry);
    } else {
        QMetaObject::invokeMethod(this, [this, entry] { append(entry); }, Qt::QueuedConnection);
    }
}

void LogModel::append(const LogEntry& entry) {
    // Removal is a step of its own, finished before the new row's index is taken: with 10000 rows,
    // row 0 goes and the new one becomes row 9999.
    if (static_cast<int>(entries_.size()) >= kMaxRows) {
        beginRemoveRows({}, 0, 0);
        entries_.pop_front();
        endRemoveRows();
    }
    const int row = static_cast<int>(entries_.size());
    beginInsertRows({}, row, row);
    entries_.push_back(entry);
    endInsertRows();
}

void LogModel::clear() {
    beginResetModel();
    entries_.clear();
    endResetModel();
}

int LogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int LogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant LogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const LogEntry& e = entries_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case TimeColumn: return e.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
            case TypeColumn: return typeName(e.type);
            case EventColumn: {
                char id[16];
                std::snprintf(id, sizeof id, "0x%08X", e.eventId);
                return QString::fromLatin1(id);
            }
            case TextColumn: return e.text;
            default: return {};
        }
    }
    // The raw values behind the display text, for example 2 where the display role gives
    // "Предупреждение".
    if (role == Qt::UserRole) {
        switch (index.column()) {
            case TimeColumn: return e.time;
            case TypeColumn: return e.type;
            case EventColumn: return static_cast<qulonglong>(e.eventId);
            case TextColumn: return e.text;
            default: return {};
        }
    }
    return {};
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case TimeColumn: return QStringLiteral("Время");
        case TypeColumn: return QStringLiteral("Тип");
        case EventColumn: return QStringLiteral("Событие");
        case TextColumn: return QStringLiteral("Сообщение");
        default: return {};
    }
}

std::filesystem::path defaultLogFile() {
    std::filesystem::path base;
    // Only an absolute path is taken; a relative or empty value falls through to the next choice.
    if (const char* v = std::getenv("XDG_STATE_HOME"); v && *v == '/') base = v;
    else if (const char* h = std::getenv("HOME"); h && *h == '/') base = std::filesystem::path(h) / ".local/state";
    else base = std::filesystem::temp_directory_path();
    return base / "corvane" / "log" / "corvane.log";
}

LogModel& hostLog() {
    static auto* model = [] {
        auto* m = new LogModel;  // lives as long as the process
        // Its rows change on the UI thread, whichever thread used it first.
        if (auto* app = QCoreApplication::instance()) m->moveToThread(app->thread());
        m->setFile(defaultLogFile());
        return m;
    }();
    return *model;
}

}  // namespace orv::log
