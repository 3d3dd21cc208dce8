// The access point through its plugin, on an operator page: its panel and
// buttons, the user choice with the users table on SQLite and on MariaDB,
// the password check, bad rows, and a server that is away or goes away.
// The current user is the library's: each test starts with "Выход".
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "components/io/common/db/userpassword.h"
#include "components/io/tests/dbcomponents/dbcomponents_testing.h"
#include "framework/testing/dialogs.h"
#include "framework/testing/render.h"
#include "platform/win/window.h"

namespace {

using namespace dbcomponentstest;
using orv::com::Variant;
using orv::testing::ComponentBench;

constexpr const char* kUnregisteredText = "Незарегистрированный\\Группа не задана";
constexpr const char* kUsersColumns = "`name` VARCHAR(2000), `grp` VARCHAR(200), `pass` TEXT";

// An access point on an operator page (280 × 100), its two pins captured.
struct AccessPoint : ComponentBench {
    AccessPoint() : ComponentBench("ORVDataBaseLogin", true) {
        if (!ok()) return;
        capture(1, orv::proto::IN_STRING, orv::proto::VALUE_TEXT);
        capture(2, orv::proto::IN_STRING, orv::proto::VALUE_TEXT);
    }
    void click(int x, int y) {
        const orv::win::HWND w = component()->handle();
        orv::win::SendMessage(w, orv::win::WM_LBUTTONDOWN, orv::win::MK_LBUTTON, orv::win::MAKELPARAM(x, y));
        orv::win::SendMessage(w, orv::win::WM_LBUTTONUP, 0, orv::win::MAKELPARAM(x, y));
    }
    void logout() { click(210, 80); }
    // "Регистрация": the dialog is answered by act as soon as it shows; back once the pins were sent.
    bool choose(std::function<void(QDialog&)> act) {
        const std::size_t before = sent(1).size();
        orv::testing::WhenModalShows<QDialog>(std::move(act));
        click(70, 80);
        return PumpUntil([&] { return sent(1).size() > before; });
    }
    std::string user() const { return sent(1).empty() ? std::string() : sent(1).back().text; }
    std::string event() const { return sent(2).empty() ? std::string() : sent(2).back().text; }
    QImage picture() { return orv::testing::Render(*control()); }
};

QTableView& ListOf(QDialog& d) { return *d.findChild<QTableView*>(); }
QPushButton* ButtonOf(QDialog& d, const QString& text) {
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}
int ListedRows(QDialog& d) { return ListOf(d).model()->rowCount(); }
QString Cell(QDialog& d, int row, int column) {
    return ListOf(d).model()->index(row, column).data().toString();
}
void SelectRow(QDialog& d, int row) {
    QTableView& list = ListOf(d);
    list.selectionModel()->setCurrentIndex(list.model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
// Types the password and presses "Применить"; the text of the message box it
// brought up (answered at once), or "" when none came.
std::string ApplyPassword(QDialog& d, const std::string& password) {
    std::string box;
    d.findChild<QLineEdit*>()->setText(QString::fromStdString(password));
    // The click returns once the box it brought up was answered: the watch
    // lives only as long as the click.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box = b->text().toStdString();
            b->accept();
        }
    });
    watch.start(10);
    ButtonOf(d, "Применить")->click();
    watch.stop();
    return box;
}

// Dark pixels (text in black, anti-aliased) in the area.
int DarkPixels(const QImage& image, const QRect& area) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() < 90 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
        }
    return n;
}

class AccessPointTest : public DbWorld, public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        Prepare(GetParam());
        if (IsSkipped() || HasFatalFailure()) return;
        table_ = TableOfThisTest("u");
        MakeTable(table_, kUsersColumns);
        if (HasFatalFailure()) return;
        point_ = std::make_unique<AccessPoint>();
        ASSERT_TRUE(point_->ok()) << point_->error();
        Configure(*point_, table_);
        point_->logout();
        ASSERT_EQ(point_->user(), kUnregisteredText);
    }
    void TearDown() override {
        point_.reset();
        if (db().IsOpen()) db().Execute("DROP TABLE IF EXISTS " + QuoteIdentifier(table_));
    }
    void AddUser(const std::string& name, const std::string& group, const std::string& stored) {
        ASSERT_TRUE(db().Execute("INSERT INTO " + QuoteIdentifier(table_) + " (`name`, `grp`, `pass`) VALUES (?, ?, ?)",
                                 {name, group, stored}))
            << db().LastError();
    }
    static std::string Hash(const std::string& password) {
        return orv::io::HashStoredPassword(password, orv::io::PasswordCost::Minimum());
    }

    std::string table_;
    std::unique_ptr<AccessPoint> point_;
};

INSTANTIATE_TEST_SUITE_P(Drivers, AccessPointTest,
                         ::testing::Values(std::string(orv::io::kSqliteDriver), std::string(orv::io::kMariaDbDriver)),
                         DriverCaseName);

TEST_P(AccessPointTest, TheListHoldsTheThousandNewestUsersAfterTheUnregisteredOne) {
    std::string values;
    for (int i = 1; i <= 1200; ++i)
        values += (i > 1 ? ",('u" : "('u") + std::to_string(i) + "', 'g" + std::to_string(i % 7) + "', 'p" +
                  std::to_string(i) + "')";
    ASSERT_TRUE(db().Execute("INSERT INTO " + QuoteIdentifier(table_) + " (`name`, `grp`, `pass`) VALUES " + values))
        << db().LastError();
    int rows = 0, columns = 0;
    QString first, second, secondGroup, last;
    ASSERT_TRUE(point_->choose([&](QDialog& d) {
        rows = ListedRows(d);
        columns = ListOf(d).model()->columnCount();
        first = Cell(d, 0, 0);
        second = Cell(d, 1, 0);
        secondGroup = Cell(d, 1, 1);
        last = Cell(d, rows - 1, 0);
        ButtonOf(d, "Выход")->click();
    }));
    EXPECT_EQ(rows, 1001);
    EXPECT_EQ(columns, 2) << "name and group only";
    EXPECT_EQ(first.toStdString(), "Незарегистрированный");
    EXPECT_EQ(second.toStdString(), "u1200");
    EXPECT_EQ(secondGroup.toStdString(), "g3");
    EXPECT_EQ(last.toStdString(), "u201");
    // Whatever the outcome, the pins carry the current user.
    EXPECT_EQ(point_->user(), kUnregisteredText);
    EXPECT_EQ(point_->event(), std::string("Установлен пользователь ") + kUnregisteredText);
}

TEST_P(AccessPointTest, AUserWhoseStoredPasswordMatchesBecomesCurrentForEveryAccessPoint) {
    AddUser("Иванов", "Операторы", Hash("secret"));
    AddUser("Петров", "Наладчики", "legacy");  // a value from before hashing
    AccessPoint other;
    ASSERT_TRUE(other.ok()) << other.error();
    LogLines log;
    const QImage unregistered = other.picture();

    std::vector<std::string> boxes;
    bool stayedOpen = false, closed = false;
    ASSERT_TRUE(point_->choose([&](QDialog& d) {
        ASSERT_EQ(ListedRows(d), 3);
        ASSERT_EQ(Cell(d, 2, 0).toStdString(), "Иванов");
        SelectRow(d, 2);
        boxes.push_back(ApplyPassword(d, "Secret"));
        stayedOpen = d.isVisible();
        boxes.push_back(ApplyPassword(d, "secret"));
        closed = !d.isVisible();
    }));
    EXPECT_EQ(boxes, (std::vector<std::string>{"Введен неверный пароль!", ""}));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(closed);
    EXPECT_EQ(point_->user(), "Иванов\\Операторы");
    EXPECT_EQ(point_->event(), "Установлен пользователь Иванов\\Операторы");

    // The other access point shows the same user, and "Выход" there is for both.
    const QImage ivanov = other.picture();
    EXPECT_NE(ivanov, unregistered);
    EXPECT_EQ(point_->picture(), ivanov);
    other.logout();
    EXPECT_EQ(other.user(), kUnregisteredText);
    EXPECT_EQ(other.event(), std::string("Установлен пользователь ") + kUnregisteredText);
    EXPECT_EQ(point_->picture(), unregistered);

    // A clear value matches only itself, and is reported.
    ASSERT_TRUE(point_->choose([&](QDialog& d) {
        SelectRow(d, 1);
        EXPECT_EQ(ApplyPassword(d, "legacY"), "Введен неверный пароль!");
        EXPECT_EQ(ApplyPassword(d, "legacy"), "");
    }));
    EXPECT_EQ(point_->user(), "Петров\\Наладчики");
    EXPECT_EQ(log.with("is stored in the clear").size(), 1u) << ::testing::PrintToString(log.lines());

    // The unregistered user takes an empty password; the current entry is
    // marked when the dialog opens again.
    ASSERT_TRUE(point_->choose([&](QDialog& d) {
        EXPECT_EQ(ListOf(d).model()->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(197, 243, 210));
        EXPECT_EQ(ListOf(d).model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
        SelectRow(d, 0);
        EXPECT_EQ(ApplyPassword(d, "x"), "Введен неверный пароль!");
        EXPECT_EQ(ApplyPassword(d, ""), "");
    }));
    EXPECT_EQ(point_->user(), kUnregisteredText);
}

TEST_P(AccessPointTest, AServerThatIsAwayOrGoesAwayLeavesTheListEmptyAndTheUserAsHeWas) {
    AddUser("Иванов", "Операторы", Hash("secret"));
    ASSERT_TRUE(point_->choose([&](QDialog& d) {
        SelectRow(d, 1);
        EXPECT_EQ(ApplyPassword(d, "secret"), "");
    }));
    ASSERT_EQ(point_->user(), "Иванов\\Операторы");

    // Away: the table is not there (SQLite), the server does not answer (MariaDB).
    if (mariaDb()) server()->Kill();
    else point_->put("Table", Variant(std::string("no_such_users")));
    int rows = -1;
    ASSERT_TRUE(point_->choose([&](QDialog& d) {
        rows = ListedRows(d);
        ButtonOf(d, "Выход")->click();
    }));
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(point_->user(), "Иванов\\Операторы");
    if (mariaDb()) {
        std::string why;
        ASSERT_TRUE(server()->Start(&why)) << why;
    } else {
        point_->put("Table", Variant(table_));
    }

    // A user added to the table takes the current user's place in the list:
    // the current user stays who he was.
    if (mariaDb()) ASSERT_TRUE(Connect(db()));
    AddUser("Сидоров", "Операторы", Hash("pw"));
    ASSERT_TRUE(point_->choose([&](QDialog& d) {
        rows = ListedRows(d);
        EXPECT_EQ(Cell(d, 1, 0).toStdString(), "Сидоров");
        EXPECT_EQ(ListOf(d).model()->index(2, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(197, 243, 210));
        ButtonOf(d, "Выход")->click();
    }));
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(point_->user(), "Иванов\\Операторы");

    if (!mariaDb()) return;
    // Silent (a server that takes the connection and never answers): the
    // dialog gives up at the login timeout and shows nothing.
    server()->Pause();
    rows = -1;
    const bool answered = point_->choose([&](QDialog& d) {
        rows = ListedRows(d);
        ButtonOf(d, "Выход")->click();
    });
    server()->Resume();
    ASSERT_TRUE(answered);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(point_->user(), "Иванов\\Операторы");

    // Gone while the dialog is open: the chosen user's password cannot be checked.
    std::string box;
    ASSERT_TRUE(point_->choose([&](QDialog& d) {
        ASSERT_EQ(ListedRows(d), 3);
        server()->Kill();
        SelectRow(d, 1);
        box = ApplyPassword(d, "pw");
        ButtonOf(d, "Выход")->click();
    }));
    EXPECT_NE(box.find("не проверен"), std::string::npos) << box;
    EXPECT_EQ(point_->user(), "Иванов\\Операторы");
    std::string why;
    ASSERT_TRUE(server()->Start(&why)) << why;
    ASSERT_TRUE(Connect(db()));
}

// Rows a table should not hold: listed as they can be, and nobody logs in with them.
class AccessPointBadRows : public AccessPointTest {};
INSTANTIATE_TEST_SUITE_P(Drivers, AccessPointBadRows, ::testing::Values(std::string(orv::io::kSqliteDriver)),
                         DriverCaseName);

TEST_P(AccessPointBadRows, AreListedAsTheyCanBeAndNobodyLogsInWithThem) {
    const std::string hash = Hash("pw");
    AddUser("Годный", "Операторы", hash);  // row 6: the one who may log in
    ASSERT_TRUE(db().Execute("INSERT INTO " + QuoteIdentifier(table_) + " (`name`, `grp`, `pass`) VALUES (NULL, 'g', ?)",
                             {hash}));
    AddUser(std::string(std::size_t{1} << 20, 'N'), "g", hash);
    ASSERT_TRUE(db().Execute("INSERT INTO " + QuoteIdentifier(table_) +
                                 " (`name`, `grp`, `pass`) VALUES (CAST(X'C328' AS TEXT), 'g', ?)",
                             {hash}));
    AddUser("Испорченный", "g", "$argon2id$v=19$m=8,t=1,p=1$junk");
    AddUser("Короткий", "g", "pw!");
    ASSERT_TRUE(
        db().Execute("INSERT INTO " + QuoteIdentifier(table_) + " (`name`, `grp`, `pass`) VALUES ('Пустой', 'g', NULL)"));

    int rows = 0;
    std::vector<std::string> boxes;
    ASSERT_TRUE(point_->choose([&](QDialog& d) {
        rows = ListedRows(d);
        for (int row = 1; row <= 6; ++row) {
            SelectRow(d, row);
            boxes.push_back(ApplyPassword(d, "pw"));
        }
        EXPECT_EQ(Cell(d, 7, 0).toStdString(), "Годный");
        EXPECT_LE(Cell(d, 5, 0).size(), 201) << "a long name is shown cut";
        SelectRow(d, 7);
        boxes.push_back(ApplyPassword(d, "pw"));
    }));
    EXPECT_EQ(rows, 8);
    std::vector<std::string> expected(6, "Введен неверный пароль!");
    expected.push_back("");
    EXPECT_EQ(boxes, expected);
    EXPECT_EQ(point_->user(), "Годный\\Операторы");
}

TEST(AccessPointFace, PanelAndButtonsOnTheOperatorPageNothingOnTheDesignPage) {
    {
        ComponentBench design("ORVDataBaseLogin");
        ASSERT_TRUE(design.ok()) << design.error();
        const QImage page = orv::testing::Render(*design.control(), 0x00FF8040);
        EXPECT_TRUE(orv::testing::SolidArea(page, page.rect(), QColor(0x40, 0x80, 0xFF)));
    }
    AccessPoint point;
    ASSERT_TRUE(point.ok()) << point.error();
    QImage face = orv::testing::Render(*point.control(), 0x00FF8040);
    ASSERT_EQ(face.size(), QSize(280, 100));
    const QRect registerEdge(4, 62, 10, 36), logoutEdge(144, 62, 10, 36);
    EXPECT_TRUE(orv::testing::SolidArea(face, registerEdge, QColor(225, 225, 225)));
    EXPECT_TRUE(orv::testing::SolidArea(face, logoutEdge, QColor(225, 225, 225)));
    // The panel's background is the component's colour; the labels are black.
    EXPECT_GT(orv::testing::CountPixels(face, QRect(0, 0, 280, 60), QColor(0x40, 0x80, 0xFF)), 4000);
    EXPECT_GT(DarkPixels(face, QRect(5, 3, 88, 27)), 10) << "Имя:";
    EXPECT_GT(DarkPixels(face, QRect(95, 3, 180, 27)), 10) << "the name";

    // A press shows on the button pressed; a release elsewhere does nothing.
    const orv::win::HWND w = point.component()->handle();
    orv::win::SendMessage(w, orv::win::WM_LBUTTONDOWN, orv::win::MK_LBUTTON, orv::win::MAKELPARAM(70, 80));
    face = point.picture();
    EXPECT_TRUE(orv::testing::SolidArea(face, registerEdge, QColor(204, 228, 247)));
    EXPECT_TRUE(orv::testing::SolidArea(face, logoutEdge, QColor(225, 225, 225)));
    const std::size_t sent = point.sent(1).size();
    orv::win::SendMessage(w, orv::win::WM_LBUTTONUP, 0, orv::win::MAKELPARAM(70, 10));
    EXPECT_TRUE(orv::testing::SolidArea(point.picture(), registerEdge, QColor(225, 225, 225)));
    QCoreApplication::processEvents();
    EXPECT_EQ(point.sent(1).size(), sent);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
