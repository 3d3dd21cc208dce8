/*
 * Runs the modal editor for a component's script: text pane, procedure buttons, error grid, member
 * tree and help hint. ProgramEditor keeps the text, the undo stack and the last error between
 * openings; the dialog works on parts_, with shown_ naming the procedure on view, or -1 for the
 * whole program. Sync must bring the pane's text back into parts_ before shown_ or the parts
 * change. Timers and posted messages arrive at Impl's window, and grid events at its invoke; both
 * call back into the dialog. Apply hands the joined program to the owner, while Cancel leaves it
 * as it was.
 */
#include "components/scripting/common/editor/programdialog.h"

#include "platform/fileio/readfile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>

#include "components/scripting/common/catalogue.h"
#include "framework/msflexgrid.h"
#include "platform/win/window.h"

namespace orv::scripting {

namespace {

constexpr int kGridId = 217;
// The event id that Impl::invoke compares with to recognise a double click in the grid.
constexpr com::DispId kGridDblClick = -601;
const char* const kFilter = "VBScript Merilux file (*.vbs);;All files(*.*) (*)";
const char* const kLabelText = "Текст приведенной ниже программы сгенерирован автоматически";

// Help for one word: OnHintTimer matches name without regard to case and shows title and text run
// together, and lines sets the height of the hint window.
struct HelpEntry {
    QString name, title, text;
    int lines = 1;
};

// Draws the tree icon: a square for kind 2 (methods), a circle otherwise. The kind indexes the
// colour table unchecked, so it must be 0 to 3; ShowMembers passes 0 for a readable property, 1
// for a writable one and 2 for a method.
QIcon KindImage(int kind) {
    static const QColor colours[4] = {QColor(0, 150, 0), QColor(0, 90, 200), QColor(170, 0, 170), QColor(120, 120, 120)};
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(colours[kind]);
    g.setPen(colours[kind].darker());
    if (kind == 2)
        g.drawRect(3, 3, 10, 10);
    else
        g.drawEllipse(3, 3, 10, 10);
    return QIcon(p);
}

}  // namespace

// The member tree beside the caret.
class MemberTree : public QTreeWidget {
public:
    explicit MemberTree(ProgramDialog& dialog) : QTreeWidget(&dialog), dialog_(dialog) {
        // The Tool flag makes the tree a window of its own although the dialog is its parent, so
        // its geometry is in screen coordinates.
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setHeaderHidden(true);
        setRootIsDecorated(false);
        setIconSize(QSize(16, 16));
        setToolTip(QStringLiteral("Справочная информация по вызову функций, доступных через интерфейс Dispatch"));
        // The tooltip follows the current row and shows the signature and documentation that
        // ShowMembers stored under Qt::UserRole. The item is null when the tree loses its current
        // row.
        QObject::connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
            if (item) setToolTip(item->data(0, Qt::UserRole).toString());
        });
    }

protected:
    // Accepting a member and closing the tree are handled here and not passed on; the remaining
    // keys keep the tree's own navigation.
    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: dialog_.InsertMember(); return;
        case Qt::Key_Escape: hide(); return;
        default: QTreeWidget::keyPressEvent(e);
        }
    }
    // Swallows double clicks, so the base class does not act on them; a member is inserted by key.
    void mouseDoubleClickEvent(QMouseEvent*) override {}

private:
    ProgramDialog& dialog_;
};

// The hint: nearly transparent until the mouse comes over it; it can be dragged.
class HintWindow : public QWidget {
public:
    explicit HintWindow(QWidget* parent) : QWidget(parent) {
        setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        setWindowOpacity(20 / 255.0);
        label_ = new QLabel(this);
        label_->setWordWrap(true);
        label_->setStyleSheet(QStringLiteral("background: #EBEBEB; color: black;"));
        label_->setFont(QFont(QStringLiteral("Courier"), 10));
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(5, 5, 5, 5);
        l->addWidget(label_);
        // Each tick adds 4 to the opacity: from 20 to 240 takes 55 ticks, a little over half a
        // second at the 10 ms that enterEvent sets.
        QObject::connect(&fade_, &QTimer::timeout, this, [this] {
            opacity_ = std::min(240.0, opacity_ + 0.5 * 8);
            setWindowOpacity(opacity_ / 255.0);
            if (opacity_ >= 240) fade_.stop();
        });
    }
    // Places the hint right of and below the caret, 22 pixels high for each line, and restarts it
    // nearly transparent. The caret is in screen coordinates.
    void Popup(int lines, const QString& text, const QColor& background, QPoint caret) {
        label_->setText(text);
        QPalette p = palette();
        p.setColor(QPalette::Window, background);
        setPalette(p);
        setAutoFillBackground(true);
        const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry()
                                                           : QRect(0, 0, 1920, 1080);
        int w = 390;
        const int h = 22 * std::max(1, lines);
        int x = caret.x() + 10, y = caret.y() + 10;
        // On a 1920 pixel wide screen a caret at x 1600 would put the right edge at 2000, so the
        // hint goes to x 1200 and above the caret.
        if (x + w > screen.right()) {
            x = caret.x() - w - 10;
            y = caret.y() - h - 10;
        }
        // Too low a hint is pushed up until its bottom meets the screen's, and made half as wide.
        // With 1080 pixel rows, three lines (66 pixels) and a caret at y 1040, y goes from 1050 to
        // 1013.
        if (y + h > screen.bottom()) {
            y -= y + h - screen.bottom();
            w = 195;
        }
        // The position is held at the screen's left and top edges, as moving left or up may have
        // gone past them.
        setGeometry(std::max(screen.left(), x), std::max(screen.top(), y), w, h);
        opacity_ = 20;
        setWindowOpacity(opacity_ / 255.0);
        show();
    }
    QLabel* label() const { return label_; }
    double opacity() const { return opacity_; }

protected:
    void enterEvent(QEnterEvent*) override { fade_.start(10); }
    void mousePressEvent(QMouseEvent* e) override {
        dragging_ = e->button() == Qt::LeftButton;
        // The grip point relative to the window's corner; mouseMoveEvent subtracts it, so the
        // window does not jump to the pointer when a drag begins.
        offset_ = e->globalPosition().toPoint() - pos();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (dragging_) move(e->globalPosition().toPoint() - offset_);
    }
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

private:
    QLabel* label_;
    QTimer fade_;
    // On a scale of 0 to 255; setWindowOpacity gets it divided by 255.
    double opacity_ = 20;
    bool dragging_ = false;
    QPoint offset_;
};

// The dialog's private state, which is also the Dispatch object given to the grid as its client
// site. Its lifetime is tied to the dialog, to which it holds a plain reference.
struct ProgramDialog::Impl : com::Dispatch {
    // The dialog's own window: its timers and messages.
    class Window : public win::Window {
    public:
        explicit Window(ProgramDialog& d) : d_(d) {}
        // Turns the two timers and the two posted messages into dialog calls. A handled message
        // returns 0 and does not reach the base class; WM_PROG_GO_TO_LINE carries its line number
        // in l.
        win::LRESULT defaultHandler(win::UINT message, win::WPARAM w, win::LPARAM l) override {
            if (message == win::WM_TIMER && w == kHintTimer) {
                d_.OnHintTimer();
                return 0;
            }
            if (message == win::WM_TIMER && w == kHintHideTimer) {
                d_.OnHintHideTimer();
                return 0;
            }
            if (message == WM_PROG_SHOW_ERROR) {
                d_.ShowError();
                return 0;
            }
            if (message == WM_PROG_GO_TO_LINE) {
                d_.GoToLine(static_cast<int>(l));
                return 0;
            }
            return win::Window::defaultHandler(message, w, l);
        }

    private:
        ProgramDialog& d_;
    };

    explicit Impl(ProgramDialog& d) : dialog(d), window(d) {}
    ~Impl() override {
        // The grid is told to let go of this sink first, since its events call invoke on an object
        // that is about to disappear. Control() may be null when the grid was not created.
        if (auto* g = grid.Control()) g->unadvise();
        window.destroy();
    }
    com::HRESULT invoke(com::DispId id, std::uint16_t, std::span<const com::Variant>, com::Variant*,
                        unsigned*) override {
        if (id == kGridDblClick) dialog.OnGridDoubleClick();
        return com::S_OK;
    }

    ProgramDialog& dialog;
    Window window;
    win::Window gridHost;
    CMSFlexGrid grid;
    // The width in pixels that ShowError falls back on when the grid offers no table widget to
    // measure.
    int gridWidth = 500;
    // The tree and the hint belong to the dialog as Qt children. They are null until the
    // constructor makes them, which hideTree and HideHint allow for because a move event may come
    // earlier.
    MemberTree* tree = nullptr;
    HintWindow* hint = nullptr;
    QWidget* buttonList = nullptr;
    QGridLayout* buttonRows = nullptr;
    // In the order of the procedures, so an index here is the n that ShowProcedure and
    // DeleteProcedure take. The buttons themselves belong to buttonList and are replaced by
    // RebuildButtons.
    std::vector<QPushButton*> nameButtons;
    std::vector<HelpEntry> help;
    // The noted word.
    QString word;
    // True when the word names an object whose members are wanted; false sends OnHintTimer to the
    // help entries.
    bool member = false;
    // -1 matches no caret position, so the hint timer does nothing before a word has been noted.
    int notedPosition = -1;
    // The selection at the time the word was noted; InsertMember restores it before inserting.
    int notedSelStart = 0, notedSelEnd = 0;
};

// ---- ProgramEditor ---------------------------------------------------------------------------

ProgramEditor::ProgramEditor(ProgramOwner& owner) : owner_(owner), undo_(std::make_unique<UndoStack>()) {}
ProgramEditor::~ProgramEditor() = default;

// Runs the dialog on the stack until it ends. False means cancelled, but also that a dialog was
// already open. The undo stack is lent by the editor, so it outlasts the dialog.
bool ProgramEditor::Open(const std::string& title) {
    if (dialog_) return false;
    ProgramDialog dialog(*this, owner_, *undo_, owner_.ownerWidget());
    dialog.setWindowTitle(QString::fromStdString(title));
    // PostError needs this pointer while exec runs; it must be cleared afterwards, before the
    // dialog goes out of scope.
    dialog_ = &dialog;
    const int result = dialog.exec();
    dialog_ = nullptr;
    return result == QDialog::Accepted;
}

// Records the error for whichever dialog shows it: an open one gets a message, otherwise the flag
// stays set and the next dialog's constructor posts it. ShowError clears the flag.
void ProgramEditor::PostError() {
    errorPending = true;
    if (dialog_) win::PostMessage(static_cast<win::HWND>(dialog_->windowHandle()), WM_PROG_SHOW_ERROR, 1, 1);
}

// ---- ProgramDialog ---------------------------------------------------------------------------

ProgramDialog::ProgramDialog(ProgramEditor& editor, ProgramOwner& owner, UndoStack& undo, QWidget* parent)
    : QDialog(parent), editor_(editor), owner_(owner), d(std::make_unique<Impl>(*this)) {
    setWindowTitle(QStringLiteral("Программа"));
    resize(1000, 600);
    // Created before the rest because timers and posted messages are bound to its handle.
    d->window.create(0, {0, 0, 0, 0}, 0);
    d->help.push_back({QStringLiteral("Unit"), QStringLiteral("ActiveX компоненты: \n\n"),
                       QStringLiteral("ActiveX компонент Unit, производит обмен информацией между стандартными "
                                      "программами Merilux и скриптом"),
                       3});

    auto* top = new QHBoxLayout;
    auto button = [&](const char* text, const char* tip) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        // Qt would otherwise let Enter in the dialog press one of these buttons.
        b->setAutoDefault(false);
        if (tip) b->setToolTip(QString::fromUtf8(tip));
        top->addWidget(b);
        return b;
    };
    button("Тестировать",
           "Происходит пробный запуск написанной Вами программы\nс заходом только в одну функцию - "
           "Initialization(...)")
        ->setEnabled(false);
    auto* save = button("Сохранить...", "Запись текущего текста программы в файл");
    auto* load = button("Загрузить...", "Воспроизведение ранее сохраненного текста из файла");
    auto* all = button("Показать всё", nullptr);
    auto* newSub = button("Новая процедура", nullptr);
    auto* newFunction = button("Новая функция", nullptr);
    top->addStretch(1);
    QObject::connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
    QObject::connect(load, &QPushButton::clicked, this, [this] { OnLoad(); });
    QObject::connect(all, &QPushButton::clicked, this, [this] { ShowAll(); });
    QObject::connect(newSub, &QPushButton::clicked, this, [this] { NewProcedure(false); });
    QObject::connect(newFunction, &QPushButton::clicked, this, [this] { NewProcedure(true); });

    fileLabel_ = new QLabel(QString::fromUtf8(kLabelText), this);
    edit_ = new ScriptEdit(owner, undo, *this, this);

    auto* list = new QScrollArea(this);
    list->setWidgetResizable(true);
    list->setFixedWidth(150);
    d->buttonList = new QWidget(list);
    d->buttonRows = new QGridLayout(d->buttonList);
    d->buttonRows->setSpacing(0);
    d->buttonRows->setContentsMargins(0, 0, 0, 0);
    list->setWidget(d->buttonList);

    auto* middle = new QHBoxLayout;
    middle->addWidget(edit_, 1);
    middle->addWidget(list);

    // The error grid lives on a window of its own whose widget sits in the dialog.
    auto* holder = new QWidget(this);
    holder->setFixedHeight(64);
    holder->setToolTip(
        QStringLiteral("В данном таблице отображаются возникшие в ходе выполнения программы ошибки."));
    // The host window must exist before the grid, which is created on its handle.
    d->gridHost.create(0, {0, 0, 800, 64}, 0);
    d->gridHost.attachWidget(holder);
    d->gridHost.showWindow(true);
    // A grid that cannot be created leaves the dialog usable: ShowError returns at once and
    // errorTable gives null.
    if (d->grid.Create("", true, {0, 0, 800, 64}, d->gridHost.handle(), kGridId)) {
        d->grid.Control()->SetClientSite(d.get(), kGridId);
        if (auto* g = d->grid.Control()->widget()) {
            g->setParent(holder);
            auto* hl = new QVBoxLayout(holder);
            hl->setContentsMargins(0, 0, 0, 0);
            hl->addWidget(g);
            g->show();
        }
    }
    auto* apply = new QPushButton(QStringLiteral("Применить"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отменить"), this);
    apply->setAutoDefault(false);
    cancel->setAutoDefault(false);
    QObject::connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { Cancel(); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(holder, 1);
    auto* ends = new QVBoxLayout;
    ends->addWidget(apply);
    ends->addWidget(cancel);
    bottom->addLayout(ends);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(fileLabel_);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);

    d->tree = new MemberTree(*this);
    d->tree->hide();
    d->hint = new HintWindow(this);
    d->hint->hide();

    FillWordLists();
    SetEditorText(editor_.text);
    // The parts are cut from the same text the pane has just received, so that both agree from the
    // start, with the whole program on view.
    parts_ = SplitProcedures(editor_.text);
    shown_ = -1;
    RebuildButtons();
    // Posted, not called, so that the error is shown from the message loop after the constructor
    // has finished.
    if (editor_.errorPending) win::PostMessage(d->window.handle(), WM_PROG_SHOW_ERROR, 1, 1);
}

ProgramDialog::~ProgramDialog() { win::KillTimer(d->window.handle(), kHintTimer); }

// The grid's widget may be the table itself or merely contain it. Null without a grid, so callers
// must check.
QTableWidget* ProgramDialog::errorTable() const {
    auto* g = d->grid.Control();
    if (!g || !g->widget()) return nullptr;
    if (auto* t = qobject_cast<QTableWidget*>(g->widget())) return t;
    return g->widget()->findChild<QTableWidget*>();
}
QTreeWidget* ProgramDialog::memberTree() const { return d->tree; }
QWidget* ProgramDialog::hintWindow() const { return d->hint; }
std::uintptr_t ProgramDialog::windowHandle() const { return d->window.handle(); }
std::vector<QPushButton*> ProgramDialog::procedureButtons() const { return d->nameButtons; }

void ProgramDialog::FillWordLists() {
    WordLists& l = edit_->lists();
    l.parameters.add(QStringLiteral(" pType helpString param size arrSize MessageID CallMessageName arrVector "));
    if (owner_.ownerHasUnit()) l.names.add(QStringLiteral(" Unit "));
    l.names.add(QStringLiteral(" IsArray Initialization onTick onClose NeighborCall NeighborCallArr EventFromUnit "
                               "GetHandle GetHandleNeighbor  Sleep_ RGB_ UBound "));
    l.names.add(QStringLiteral(" This "));
    // "This" was added above, and "Unit" depends on ownerHasUnit, so neighbours with these names
    // are left out.
    for (const naibInfoS& n : owner_.ownerNeighbours())
        if (n.name != "This" && n.name != "Unit") l.names.add(QString::fromStdString(n.name));
    // The word lists decide the colours, so the text is coloured again after they change.
    edit_->Recolour();
}

void ProgramDialog::SetEditorText(const std::string& text) {
    edit_->setPlainText(QString::fromStdString(text));
}

// Turns a button's number into an index of parts_ by counting procedures alone. With a plain part
// followed by procedures A and B, 0 gives 1, 1 gives 2, and 2 gives -1.
int ProgramDialog::PartOfProcedure(int n) const {
    for (int i = 0, k = 0; i < static_cast<int>(parts_.size()); ++i)
        if (parts_[static_cast<std::size_t>(i)].procedure && k++ == n) return i;
    return -1;
}

// The editor's text into the parts: the shown procedure's record, or the whole program cut again.
void ProgramDialog::Sync() {
    const std::string now = edit_->toPlainText().toStdString();
    // An index outside the parts is treated like -1, the whole program.
    if (shown_ < 0 || shown_ >= static_cast<int>(parts_.size())) {
        parts_ = SplitProcedures(now);
        shown_ = -1;
        return;
    }
    ProgramPart& p = parts_[static_cast<std::size_t>(shown_)];
    // The record takes the whole pane, even if it now holds two procedures or none; it is cut anew
    // at the next Sync with the whole program on view. The name goes blank when no procedure is
    // found.
    p.text = now;
    p.name = ProcedureName(now);
}

void ProgramDialog::RebuildButtons() {
    for (QPushButton* b : d->buttonList->findChildren<QPushButton*>()) delete b;
    d->nameButtons.clear();
    int row = 0;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (!parts_[i].procedure) continue;
        // The handlers capture this copy; row itself goes on counting.
        const int n = row;
        auto* name = new QPushButton(QString::fromStdString(parts_[i].name), d->buttonList);
        name->setFlat(true);
        name->setAutoDefault(false);
        name->setStyleSheet(QStringLiteral("text-align: left;"));
        name->setFixedHeight(18);
        auto* del = new QPushButton(QStringLiteral("X"), d->buttonList);
        del->setFlat(true);
        del->setAutoDefault(false);
        del->setFixedSize(18, 18);
        QObject::connect(name, &QPushButton::clicked, this, [this, n] { ShowProcedure(n); });
        QObject::connect(del, &QPushButton::clicked, this, [this, n] { DeleteProcedure(n); });
        d->buttonRows->addWidget(name, row, 0);
        d->buttonRows->addWidget(del, row, 1);
        d->nameButtons.push_back(name);
        ++row;
    }
    d->buttonRows->setRowStretch(row, 1);
}

void ProgramDialog::ShowAll() {
    // Sync must run while shown_ still tells which record the pane belongs to. With -1 set first,
    // one procedure's text would be taken for the whole program.
    Sync();
    shown_ = -1;
    SetEditorText(JoinParts(parts_));
    RebuildButtons();
}

// Appends an empty procedure and shows the whole program. The counters are raised before use, so
// the first names are Sub_1 and Function_1.
void ProgramDialog::NewProcedure(bool function) {
    Sync();
    const std::string n = std::to_string(function ? ++functionCount_ : ++subCount_);
    const std::string name = (function ? "Function_" : "Sub_") + n;
    // The blank line at the end sets the next appended procedure apart. JoinParts adds a break
    // before this one if the text so far lacks it, as with the default program.
    parts_.push_back({true, name,
                      function ? "Function " + name + "()\nEnd Function\n\n" : "Sub " + name + "()\nEnd Sub\n\n"});
    shown_ = -1;
    SetEditorText(JoinParts(parts_));
    RebuildButtons();
}

void ProgramDialog::ShowProcedure(int n) {
    Sync();
    // The number is resolved after Sync, which may have cut the program anew; if that procedure no
    // longer exists, the whole program is shown.
    const int part = PartOfProcedure(n);
    if (part < 0) {
        ShowAll();
        return;
    }
    shown_ = part;
    SetEditorText(parts_[static_cast<std::size_t>(part)].text);
    RebuildButtons();
}

void ProgramDialog::DeleteProcedure(int n) {
    // Done before the question, so that it shows the procedure's current name.
    Sync();
    const int part = PartOfProcedure(n);
    if (part < 0) return;
    const QString question =
        QStringLiteral("Удалить ") + QString::fromStdString(parts_[static_cast<std::size_t>(part)].name) + u'?';
    QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::Ok | QMessageBox::Cancel, this);
    if (box.exec() != QMessageBox::Ok) {
        // Sync may have changed names or the number of procedures, so the buttons are rebuilt even
        // when nothing is deleted.
        RebuildButtons();
        return;
    }
    // The record goes as a whole, including the remarks that SplitProcedures put in front of the
    // procedure.
    parts_.erase(parts_.begin() + part);
    // Whatever was shown, the whole program is shown now: no text goes into another record.
    shown_ = -1;
    SetEditorText(JoinParts(parts_));
    RebuildButtons();
}

void ProgramDialog::Apply() {
    Sync();
    const std::string program = JoinParts(parts_);
    editor_.text = program;
    owner_.ownerSetProgram(program);
    // Sync leaves shown_ at -1 for the whole program, so ownerSetReady is called just when a
    // single procedure was on view.
    if (shown_ >= 0) owner_.ownerSetReady();
    HideHint();
    accept();
}

void ProgramDialog::Cancel() {
    HideHint();
    reject();
}

void ProgramDialog::closeEvent(QCloseEvent* e) {
    // The window is not closed by Qt's own handling; Apply or Cancel below ends the dialog with
    // the matching result. Either answer to the question closes it.
    e->ignore();
    // An error not yet shown is dropped here and will not come up at the next opening.
    editor_.errorPending = false;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Внимание"),
                    QStringLiteral("Сохранить изменения в тексте программы ?"), QMessageBox::Ok | QMessageBox::Cancel,
                    this);
    const bool apply = box.exec() == QMessageBox::Ok;
    hideTree();
    if (apply)
        Apply();
    else
        Cancel();
}

void ProgramDialog::keyPressEvent(QKeyEvent* e) {
    // Escape discards without the question that closeEvent asks, and Cancel also hides the hint.
    if (e->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    QDialog::keyPressEvent(e);
}

void ProgramDialog::moveEvent(QMoveEvent* e) {
    // Both are separate windows placed in screen coordinates and would stay behind when the dialog
    // moves.
    hideTree();
    HideHint();
    QDialog::moveEvent(e);
}

// ---- files ------------------------------------------------------------------------------------

bool ProgramDialog::SaveTo(const std::string& chosen) {
    std::string path = chosen;
    if (path.find(".vbs") == std::string::npos) path += ".vbs";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // What the pane shows is what gets written: with one procedure on view, the file holds that
    // procedure alone.
    const std::string bytes = ProgramFileBytes(edit_->toPlainText().toStdString());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so a failed open, write or final flush all end up here.
    if (!out) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Не удалось записать файл ") + QString::fromStdString(path));
        return false;
    }
    fileLabel_->setText(QString::fromStdString(path));
    return true;
}

bool ProgramDialog::LoadFrom(const std::string& path) {
    // Through the bounded reader: a FIFO or a device chosen by mistake is refused at once.
    constexpr std::uint64_t kMaxProgramBytes = 16u << 20;
    std::optional<std::string> text;
    if (std::string bytes; fileio::ReadWholeFile(path, kMaxProgramBytes, bytes) == fileio::ReadStatus::Ok)
        text = ProgramFromBytes(bytes);
    // Also reached when the file was read but its bytes end before the string does.
    if (!text) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("Не удалось прочитать программу из файла ") + QString::fromStdString(path));
        return false;
    }
    // Must precede SetEditorText, after which the old text is no longer in the pane.
    edit_->PushUndo();
    SetEditorText(*text);
    // No Sync here: the loaded text replaces the whole program, even when a single procedure was
    // on view.
    parts_ = SplitProcedures(*text);
    shown_ = -1;
    RebuildButtons();
    fileLabel_->setText(QString::fromStdString(path));
    return true;
}

void ProgramDialog::OnSave() {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранение файла VBScript"), QString(),
                                                      QString::fromUtf8(kFilter));
    if (!file.isEmpty()) SaveTo(file.toStdString());
}

void ProgramDialog::OnLoad() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Открытие файла VBScript"), QString(),
                                                      QString::fromUtf8(kFilter));
    if (!file.isEmpty()) LoadFrom(file.toStdString());
}

// ---- errors -----------------------------------------------------------------------------------

void ProgramDialog::ShowError() {
    if (!d->grid.Control()) return;
    d->grid.SetProperty(GRID_Cols, 4);
    d->grid.SetProperty(GRID_Rows, 2);
    d->grid.SetProperty(GRID_FixedRows, 1);
    d->grid.SetProperty(GRID_FixedCols, 1);
    d->grid.SetCellText(0, 1, "Номер ошибки");
    d->grid.SetCellText(0, 2, "Тип ошибки и возможная причина");
    d->grid.SetCellText(0, 3, "Номер строки");
    const int tpp = 15;
    // A table 525 pixels wide gives 500 * 15 = 7500, and the columns get 300, 1250, 5000 and 950.
    // The last takes the remainder, so integer division loses nothing. Below 200 pixels, 200 is
    // used.
    const int w = std::max(200, errorTable() ? errorTable()->width() - 25 : d->gridWidth) * tpp;
    d->grid.SetColumnWidth(0, w / 25);
    d->grid.SetColumnWidth(1, w / 6);
    d->grid.SetColumnWidth(2, 2 * w / 3);
    d->grid.SetColumnWidth(3, w - w / 25 - w / 6 - 2 * w / 3);
    const QStringList cells = QString::fromStdString(editor_.errorText).split(u'\t');
    // The cells come separated by tabs. Missing ones are written as empty text, which clears what
    // an earlier error left there; more than four are ignored.
    for (int c = 0; c < 4; ++c) d->grid.SetCellText(1, c, c < cells.size() ? cells[c].toStdString() : std::string());
    editor_.errorPending = false;
    win::PostMessage(d->window.handle(), WM_PROG_GO_TO_LINE, 0, editor_.errorLine);
}

void ProgramDialog::OnGridDoubleClick() {
    // Row 0 is the heading; a double click there or elsewhere outside the error's row does
    // nothing.
    if (d->grid.GetProperty(GRID_MouseRow) != 1) return;
    win::PostMessage(d->window.handle(), WM_PROG_GO_TO_LINE, 0, editor_.errorLine);
}

void ProgramDialog::GoToLine(int line) {
    activateWindow();
    edit_->setFocus();
    const QTextBlock b = edit_->document()->findBlockByNumber(std::max(0, line - 1));
    if (!b.isValid()) return;
    QTextCursor c = edit_->textCursor();
    c.setPosition(b.position());
    edit_->setTextCursor(c);
}

// ---- the member tree and the hints ------------------------------------------------------------------

void ProgramDialog::edited() { fileLabel_->setText(QStringLiteral("-.-")); }

// Keeps the word with the caret and selection of this moment, for use when the timer fires. An
// empty word closes the tree, and OnHintTimer then finds nothing to show.
void ProgramDialog::wordNoted(const QString& word, bool member) {
    d->word = word;
    d->member = member;
    const QTextCursor c = edit_->textCursor();
    d->notedPosition = c.position();
    d->notedSelStart = c.selectionStart();
    d->notedSelEnd = c.selectionEnd();
    if (word.isEmpty()) hideTree();
    restartHintTimer();
}

void ProgramDialog::restartHintTimer() {
    // Starting over each time means that the hint appears after a pause of kHintTimerMs, not while
    // words are still being noted.
    win::KillTimer(d->window.handle(), kHintTimer);
    win::SetTimer(d->window.handle(), kHintTimer, kHintTimerMs);
}

void ProgramDialog::hideTree() {
    if (d->tree) d->tree->hide();
}
bool ProgramDialog::treeVisible() const { return d->tree && d->tree->isVisible(); }
void ProgramDialog::focusTree() {
    d->tree->setFocus();
    // InsertMember needs a current row, so the first one is chosen if there is none.
    if (!d->tree->currentItem() && d->tree->topLevelItemCount() > 0) d->tree->setCurrentItem(d->tree->topLevelItem(0));
}

void ProgramDialog::OnHintTimer() {
    // The timer would repeat, so it is stopped at its first tick.
    win::KillTimer(d->window.handle(), kHintTimer);
    // A caret that has moved since wordNoted means the word is out of date.
    if (d->word.isEmpty() || edit_->textCursor().position() != d->notedPosition) return;
    if (d->member) {
        ShowMembers();
        return;
    }
    const HelpEntry* match = nullptr;
    for (const HelpEntry& h : d->help)
        if (h.name.toLower() == d->word.toLower()) match = &h;
    if (!match) return;
    const QString text = match->title + match->text;
    const QPoint caret = edit_->viewport()->mapToGlobal(edit_->cursorRect().bottomRight());
    d->hint->Popup(match->lines, text, QColor(0, 145, 0), caret);
    // Stops the countdown of an earlier hint, which could hide this one too soon; longer texts
    // then stay up longer.
    win::KillTimer(d->window.handle(), kHintHideTimer);
    win::SetTimer(d->window.handle(), kHintHideTimer, static_cast<win::UINT>(text.size() * kHintMsPerCharacter));
    edit_->setFocus();
}

void ProgramDialog::OnHintHideTimer() { HideHint(); }

void ProgramDialog::HideHint() {
    win::KillTimer(d->window.handle(), kHintHideTimer);
    if (d->hint) d->hint->hide();
}

void ProgramDialog::ShowMembers() {
    const QRect caret = edit_->cursorRect();
    // 15 pixels below the caret's top, so that the tree does not cover the line being typed.
    const QPoint at = edit_->viewport()->mapToGlobal(QPoint(caret.left(), caret.top() + 15));
    d->tree->setGeometry(at.x(), at.y(), 180, 160);
    const naibInfoS* object = nullptr;
    // Case is ignored, as in VBScript names; if several match, the last one is used.
    for (const naibInfoS& n : owner_.ownerNeighbours())
        if (QString::fromStdString(n.name).compare(d->word, Qt::CaseInsensitive) == 0) object = &n;
    if (!object || !object->dispatch) {
        hideTree();
        return;
    }
    d->tree->clear();
    for (const com::MemberInfo& m : object->dispatch->members()) {
        if (m.name.empty()) continue;
        QString hint;
        // The lambda reads hint by reference, so the text must be complete before add is called.
        auto add = [&](int image) {
            auto* item = new QTreeWidgetItem(d->tree, QStringList(QString::fromStdString(m.name)));
            item->setIcon(0, KindImage(image));
            item->setData(0, Qt::UserRole, hint);
            item->setData(0, Qt::UserRole + 1, image);
        };
        const QString type = QString::fromStdString(VarTypeName(static_cast<unsigned>(m.type)));
        if (m.kind == com::MemberKind::Method) {
            QStringList params;
            for (const auto p : m.params) params << QString::fromStdString(VarTypeName(static_cast<unsigned>(p)));
            hint = type + u' ' + QString::fromStdString(m.name) + u'(' + params.join(QStringLiteral(", ")) + QStringLiteral(")\n") +
                   QString::fromStdString(m.doc);
            add(2);
        } else {
            hint = type + u' ' + QString::fromStdString(m.name) + u'\n' + QString::fromStdString(m.doc);
            // A property that is both readable and writable gets two rows, one for each icon. One
            // that is neither still gets the first.
            if (m.readable || !m.writable) add(0);
            if (m.writable) add(1);
        }
    }
    d->tree->resize(280, 160);
    d->tree->show();
    // Typing goes on in the editor while the tree is open; focusTree moves the focus over when
    // wanted.
    edit_->setFocus();
}

void ProgramDialog::InsertMember() {
    QTreeWidgetItem* item = d->tree->currentItem();
    d->tree->hide();
    if (!item) return;
    QTextCursor c = edit_->textCursor();
    // The noted selection is put back first, so InsertText works at the place where the word was
    // noted, even if the caret has moved since.
    c.setPosition(d->notedSelStart);
    c.setPosition(d->notedSelEnd, QTextCursor::KeepAnchor);
    edit_->setTextCursor(c);
    edit_->InsertText(item->text(0));
    activateWindow();
    edit_->setFocus();
}

}  // namespace orv::scripting
