#pragma once
// The user choice of the access point ("Выбор пользователя"): the users of the
// table, newest first after the unregistered user, and a password box. At
// each opening it connects with the shared settings and reads the list anew;
// "Применить" checks the typed password against the chosen user's stored
// value, read then by one bound query, and makes that user current; "Выход"
// or the close box leaves the current user as it was. The connection lives
// only while the dialog is open.

#include <QAbstractTableModel>
#include <QDialog>

#include <string>
#include <vector>

#include "components/io/ORVDataBaseLogin/loginstate.h"
#include "components/io/common/db/dbconnection.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace orv::io {

inline constexpr const char* kWrongPasswordText = "Введен неверный пароль!";
inline constexpr const char* kUncheckedPasswordText = "Пароль не проверен: нет связи с базой данных пользователей.";
// At most this many users are listed: those of the largest keys.
inline constexpr int kMaxListedUsers = 1000;

// The user list as the dialog shows it (name, group), with who is current.
class UserListModel : public QAbstractTableModel {
public:
    explicit UserListModel(LoginState& state) : state_(state) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Shows the state's list, or nothing.
    void Show(bool shown);

private:
    LoginState& state_;
    bool shown_ = false;
};

class CLoginDlg : public QDialog {
public:
    explicit CLoginDlg(LoginState& state);
    ~CLoginDlg() override;

    // Reads the list anew and runs the dialog; whether a user was made current.
    bool Choose();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    // Connects and rebuilds the user list; false (the list left as it was,
    // nothing shown) when the server, the table or its rows cannot be read.
    bool Refresh();
    void OnApply();
    // Selects the entry (the selected index keeps its value between openings).
    void Select(int index);
    // The stored password of the user with that key; false when it cannot be read.
    bool ReadStoredPassword(const std::string& key, std::string& stored);
    void Place();

    LoginState& state_;
    UserListModel model_;
    CDbConnection db_;
    std::vector<std::string> columns_;  // of the table at the last reading
    int selected_ = -1;
    QTableView* list_;
    QLabel* label_;
    QLineEdit* password_;
    QPushButton* apply_;
    QPushButton* exit_;
};

}  // namespace orv::io
