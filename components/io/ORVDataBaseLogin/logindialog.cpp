/*
 * Runs a modal choice of user against a database table and records the outcome in the shared
 * LoginState. Choose() calls Refresh(), which connects, rebuilds the state's user list and reveals
 * it through the model, then runs the dialog; OnApply() checks the typed password and moves the
 * current mark before accepting. Model rows, selected_ and positions in state_.users are one and
 * the same index, so the list may be replaced only while the model shows nothing. The connection
 * opened by Refresh() stays open for the password query and is closed in done().
 */
#include "components/io/ORVDataBaseLogin/logindialog.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTableView>

#include "components/io/common/db/dbtext.h"
#include "components/io/common/db/userpassword.h"
#include "framework/eventlog.h"

namespace orv::io {

namespace {

// A cell shows at most this many characters of a name or a group.
constexpr int kShownCharacters = 200;

// Cuts the bytes before decoding, so a huge field costs little. Even a text of 3-byte characters
// gives 266 UTF-16 units from 800 bytes, so a character split by the byte cut lies beyond the 200
// units kept and is not seen. An ellipsis marks either cut.
QString Shown(const std::string& text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min<std::size_t>(text.size(), 4 * kShownCharacters)));
    if (s.size() > kShownCharacters || text.size() > 4 * kShownCharacters) s = s.left(kShownCharacters) + QChar(0x2026);
    return s;
}

// The colours of an entry: the current user, a selected one (any other is black on white).
constexpr QRgb kCurrentText = qRgb(58, 12, 45), kCurrentBack = qRgb(197, 243, 210);
constexpr QRgb kSelectedText = qRgb(119, 74, 0), kSelectedBack = qRgb(136, 181, 255);

// Paints a cell entirely by itself instead of calling the base class, so the style's own highlight
// does not cover these colours. It takes the current mark straight from the state by row number,
// which relies on the model keeping the state's order.
class UserEntryDelegate : public QStyledItemDelegate {
public:
    UserEntryDelegate(LoginState& state, QObject* parent) : QStyledItemDelegate(parent), state_(state) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto row = static_cast<std::size_t>(index.row());
        const bool current = row < state_.users.size() && state_.users[row].current;
        const bool selected = option.state & QStyle::State_Selected;
        // Current wins over selected: a row that is both keeps the colours of the current user.
        const QColor text = current ? QColor(kCurrentText) : selected ? QColor(kSelectedText) : QColor(Qt::black);
        const QColor back = current ? QColor(kCurrentBack) : selected ? QColor(kSelectedBack) : QColor(Qt::white);
        painter->save();
        painter->fillRect(option.rect, back);
        painter->setPen(text);
        painter->setFont(option.font);
        // The text keeps 4 pixels free on both sides, and the elision uses this narrowed width, so
        // a cell 340 wide elides at 332.
        const QRect box = option.rect.adjusted(4, 0, -4, 0);
        const QString shown =
            option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, box.width());
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter->restore();
    }

private:
    LoginState& state_;
};

// A name or a group as a user may be set with: no control character and no
// character the reading had to replace (invalid UTF-8 in the table), of a
// sane length; a user's name is not empty.
constexpr std::size_t kMaxUserTextBytes = 1024;
bool UsableUserText(const std::string& text, bool required) {
    if (text.empty()) return !required;
    if (text.size() > kMaxUserTextBytes || text.find("\xEF\xBF\xBD") != std::string::npos) return false;
    // The byte must be unsigned: where plain char is signed, the bytes of a Cyrillic letter would
    // be negative, fall below 0x20 and have the name refused.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

void LogLogin(std::uint16_t type, const std::string& text) {
    orv::eventlog::reportEvent({.source = orv::eventlog::kSourceOrv,
                                .type = type,
                                .eventId = orv::eventlog::kEventIdOrv,
                                .strings = {text}});
}

}  // namespace

// ---- the list ----------------------------------------------------------------------------

int UserListModel::rowCount(const QModelIndex& parent) const {
    // While hidden the model reports no rows although the state may still hold the list of an
    // earlier reading. Callers use this count, not users.size(), to learn whether there is
    // anything to choose from.
    return parent.isValid() || !shown_ ? 0 : static_cast<int>(state_.users.size());
}

int UserListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant UserListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !shown_ || static_cast<std::size_t>(index.row()) >= state_.users.size()) return {};
    const UserRecord& u = state_.users[static_cast<std::size_t>(index.row())];
    const std::string& text = index.column() == 0 ? u.name : u.group;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return Shown(text);
    // UserEntryDelegate does not ask for the two colour roles; they serve a view or delegate that
    // does, and know nothing of selection.
    if (role == Qt::ForegroundRole)
        return u.current ? QColor(kCurrentText) : QColor(Qt::black);
    if (role == Qt::BackgroundRole)
        return u.current ? QColor(kCurrentBack) : QColor(Qt::white);
    return {};
}

QVariant UserListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("Пользователь") : QStringLiteral("Группа");
}

// The reset makes the view drop its current index and selection, so a selection must be set again
// after the list is shown.
void UserListModel::Show(bool shown) {
    beginResetModel();
    shown_ = shown;
    endResetModel();
}

// ---- the dialog --------------------------------------------------------------------------

CLoginDlg::CLoginDlg(LoginState& state) : state_(state), model_(state) {
    setWindowTitle(QStringLiteral("Выбор пользователя"));
    setModal(true);
    list_ = new QTableView(this);
    list_->setModel(&model_);
    list_->setItemDelegate(new UserEntryDelegate(state_, list_));
    list_->setShowGrid(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->setWordWrap(false);
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex&) {
                // An invalid index, as when nothing is current, leaves selected_ alone; that is
                // how the choice outlasts a reset of the model.
                if (now.isValid()) selected_ = now.row();
                list_->viewport()->update();
            });
    label_ = new QLabel(QStringLiteral("Пароль:"), this);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    apply_ = new QPushButton(QStringLiteral("Применить"), this);
    exit_ = new QPushButton(QStringLiteral("Выход"), this);
    // An auto-default button would be pressed by Enter in the password box as well, on top of
    // returnPressed, and OnApply() could run a second time with the box already cleared.
    apply_->setAutoDefault(false);
    exit_->setAutoDefault(false);
    connect(apply_, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(password_, &QLineEdit::returnPressed, this, [this] { OnApply(); });
    connect(exit_, &QPushButton::clicked, this, [this] { reject(); });
    resize(700, 340);
    // A dialog not yet shown gets its resize event only later, so the children are placed here at
    // once.
    Place();
}

CLoginDlg::~CLoginDlg() = default;

bool CLoginDlg::Choose() {
    const bool listed = Refresh();
    // After a failed reading the dialog still opens, with an empty list, and OnApply() does
    // nothing. Otherwise the earlier position is selected again; it is a row number, not a key, so
    // after rows were added it may stand on another user.
    if (!listed) selected_ = -1;
    if (selected_ >= 0 && selected_ < model_.rowCount()) Select(selected_);
    if (model_.rowCount() > 0) list_->scrollTo(model_.index(model_.rowCount() - 1, 0));
    return exec() == QDialog::Accepted;
}

void CLoginDlg::Select(int index) {
    if (index < 0 || index >= model_.rowCount()) return;
    list_->selectionModel()->setCurrentIndex(model_.index(index, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Set here too, because the signal comes only when the current row really changes.
    selected_ = index;
}

bool CLoginDlg::Refresh() {
    // Hidden before anything else, so every failing return below leaves an empty view while
    // state_.users and the current user stay untouched.
    model_.Show(false);
    columns_.clear();
    if (!db_.Connect(state_.ip, state_.dsn, state_.database, state_.user, state_.password) || !db_.IsOpen()) {
        LogLogin(orv::eventlog::EVENTLOG_WARNING_TYPE, "Точка доступа: no connection to the users table: " + db_.LastError());
        return false;
    }
    const std::string table = QuoteIdentifier(state_.table);
    std::vector<std::vector<std::string>> rows;
    try {
        // The column names from a query of no rows: no password is read here.
        std::vector<std::string> names;
        if (!db_.OpenQuery("SELECT * FROM " + table + LimitClause(0))) throw DbError(db_.LastError());
        db_.FetchRows(&names, rows);
        db_.CloseQuery();
        // Columns 1 and 2 are read below and column 3 by ReadStoredPassword(), hence at least
        // four. More are accepted and ignored.
        if (names.size() < 4) throw DbError("the users table has " + std::to_string(names.size()) + " columns, not 4");
        columns_ = names;
        if (!db_.OpenQuery("SELECT `#`, " + QuoteIdentifier(names[1]) + ", " + QuoteIdentifier(names[2]) + " FROM " +
                           table + " ORDER BY `#` DESC" + LimitClause(kMaxListedUsers)))
            throw DbError(db_.LastError());
        db_.FetchRows(nullptr, rows);
        db_.CloseQuery();
    } catch (const DbError& e) {
        db_.CloseQuery();
        // The names may already be stored when the second query fails; empty columns_ makes
        // ReadStoredPassword() refuse.
        columns_.clear();
        LogLogin(orv::eventlog::EVENTLOG_WARNING_TYPE, std::string("Точка доступа: the users table was not read: ") + e.what());
        return false;
    }
    // The current user stays current when its row is still there (by its key).
    const UserRecord was = state_.Current();
    // The unregistered user is always entry 0, so the list is never empty and index 0 is a valid
    // fallback for MakeCurrent().
    std::vector<UserRecord> users{{kUnregisteredUser, kNoGroup, {}, false}};
    users.reserve(rows.size() + 1);
    int current = 0;
    for (auto& row : rows) {
        if (row.size() < 3) break;
        // Compared before the strings are moved out below. Key and name must both match, so a
        // renamed row falls back to entry 0. With rows of keys 9, 8, 7 and current key 7, users
        // already holds three entries when 7 comes up, and current becomes 3.
        if (!was.key.empty() && row[0] == was.key && row[1] == was.name) current = static_cast<int>(users.size());
        users.push_back({std::move(row[1]), std::move(row[2]), std::move(row[0]), false});
    }
    state_.users = std::move(users);
    // The new records all carry a false mark until this call sets one, so it has to come before
    // the model shows them.
    state_.MakeCurrent(current);
    model_.Show(true);
    return true;
}

bool CLoginDlg::ReadStoredPassword(const std::string& key, std::string& stored) {
    if (!db_.IsOpen() || columns_.size() < 4) return false;
    std::vector<std::vector<std::string>> rows;
    try {
        if (!db_.OpenQuery("SELECT " + QuoteIdentifier(columns_[3]) + " FROM " + QuoteIdentifier(state_.table) +
                               " WHERE `#` = ?" + LimitClause(1),
                           {key}))
            return false;
        db_.FetchRows(nullptr, rows);
        db_.CloseQuery();
    } catch (const DbError&) {
        db_.CloseQuery();
        return false;
    }
    // No row means the user was deleted after the list was read; that counts as unreadable, not as
    // an empty password.
    if (rows.size() != 1 || rows[0].empty()) return false;
    stored = std::move(rows[0][0]);
    return true;
}

void CLoginDlg::OnApply() {
    const std::string typed = password_->text().toStdString();
    password_->clear();
    // The row count matters after a failed reading, when state_.users still holds an older list
    // that is not on show.
    if (selected_ < 0 || static_cast<std::size_t>(selected_) >= state_.users.size() || model_.rowCount() == 0) return;
    const UserRecord& chosen = state_.users[static_cast<std::size_t>(selected_)];
    bool accepted = false;
    if (!UsableUserText(chosen.name, true) || !UsableUserText(chosen.group, false)) {
        accepted = false;  // a row that cannot be shown as it is stored names nobody
    } else if (chosen.key.empty()) {
        accepted = typed.empty();  // the unregistered user has no password
    } else {
        std::string stored;
        // A password that could not be read gets its own message and ends the attempt, so a lost
        // connection is not reported as a wrong password.
        if (!ReadStoredPassword(chosen.key, stored)) {
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(kUncheckedPasswordText));
            return;
        }
        const PasswordCheck check = CheckStoredPassword(stored, typed);
        std::fill(stored.begin(), stored.end(), '\0');
        if (check == PasswordCheck::MatchInClear)
            LogLogin(orv::eventlog::EVENTLOG_WARNING_TYPE,
                     "Точка доступа: the password of user #" + chosen.key + " of the table \"" + state_.table +
                         "\" is stored in the clear; store its hash (corvane-passhash) instead");
        // A match in clear is accepted like a hashed one, with only the warning logged.
        accepted = check != PasswordCheck::Mismatch;
    }
    if (!accepted) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(kWrongPasswordText));
        return;
    }
    // Made current before accept(), so the state already names the new user when Choose() returns
    // true.
    state_.MakeCurrent(selected_);
    accept();
}

void CLoginDlg::done(int result) {
    // "Применить", "Выход" and the close box all end here: the connection goes.
    db_.Close();
    // The dialog object can be opened again, so text typed before leaving must not wait in the
    // box.
    password_->clear();
    QDialog::done(result);
}

void CLoginDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Place();
}

// At 700 by 340 the list is 696 by 300 with two columns of 340, and the bottom row starts at y
// 308: password box from 70 to 464, buttons at 476 and 588. The lower bounds keep sizes from going
// negative in a tiny window.
void CLoginDlg::Place() {
    const int w = width(), h = height();
    list_->setGeometry(2, 2, std::max(0, w - 4), std::max(0, h - 40));
    const int column = std::max(0, (w - 20) / 2);
    list_->setColumnWidth(0, column);
    list_->setColumnWidth(1, column);
    const int y = h - 32;
    label_->setGeometry(8, y, 60, 24);
    password_->setGeometry(70, y, std::max(60, w - 70 - 2 * 110 - 16), 24);
    apply_->setGeometry(w - 2 * 110 - 4, y, 104, 26);
    exit_->setGeometry(w - 110 - 2, y, 104, 26);
}

}  // namespace orv::io
