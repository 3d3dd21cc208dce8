#include "host/ribbon/ribbonbar.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "host/ribbon/commandids.h"

namespace orv::ribbon {

// ---- images ------------------------------------------------------------------------------------
// Each index has its own colour and shows its number, so every element shows
// the image its index selects.

QIcon ImageList::icon(int index) const {
    if (index < 0) return {};
    QPixmap pixmap(size_, size_);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = QColor::fromHsv((index * 47 + resource_ * 13) % 360, 150, 200);
    painter.setBrush(colour);
    painter.setPen(colour.darker(150));
    painter.drawRoundedRect(QRectF(1, 1, size_ - 2, size_ - 2), size_ / 6.0, size_ / 6.0);
    QFont font = painter.font();
    font.setPixelSize(std::max(6, size_ / 2));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size_, size_), Qt::AlignCenter, QString::number(index));
    painter.end();
    return QIcon(pixmap);
}

namespace {

// A check box that shows and runs the action of its command.
QCheckBox* CheckBoxFor(QAction* action, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    auto sync = [box, action] {
        box->setEnabled(action->isEnabled());
        box->setChecked(action->isChecked());
    };
    sync();
    QObject::connect(action, &QAction::changed, box, sync);
    QObject::connect(box, &QCheckBox::clicked, action, [action, sync] {
        action->trigger();
        sync();
    });
    return box;
}

}  // namespace

// ---- panels --------------------------------------------------------------------------------------

RibbonPanel::RibbonPanel(CommandTable& commands, const QString& caption, int icon, const QString& keyTip,
                         const ImageList& small, const ImageList& large, QWidget* parent)
    : QFrame(parent), commands_(commands), caption_(caption), icon_(icon), keyTip_(keyTip), small_(small),
      large_(large) {
    setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(3, 3, 3, 1);
    outer->setSpacing(1);
    auto* body = new QWidget(this);
    grid_ = new QGridLayout(body);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(2);
    outer->addWidget(body, 1);
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName("panelCaption");
    outer->addWidget(label);
}

void RibbonPanel::place(QWidget* w, bool large) {
    if (large) {
        if (row_ != 0) ++column_, row_ = 0;
        grid_->addWidget(w, 0, column_, 3, 1);
        ++column_;
        return;
    }
    grid_->addWidget(w, row_, column_);
    if (++row_ == 3) ++column_, row_ = 0;
}

RibbonElement& RibbonPanel::AddButton(int id, const QString& caption, int smallImage, int largeImage,
                                      const QString& keyTip) {
    QAction* action = commands_.Add(id, caption);
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    const bool large = largeImage >= 0;
    if (large) {
        button->setIcon(large_.icon(largeImage));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    } else {
        button->setIcon(small_.icon(smallImage));
        button->setIconSize(QSize(16, 16));
        button->setToolButtonStyle(smallImage >= 0 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    }
    button->setText(caption);
    place(button, large);
    elements_.push_back({ElementKind::Button, id, caption, smallImage, largeImage, keyTip, 0, button});
    return elements_.back();
}

RibbonElement& RibbonPanel::AddCheckBox(int id, const QString& caption) {
    QAction* action = commands_.Add(id, caption);
    action->setCheckable(true);
    QCheckBox* box = CheckBoxFor(action, caption, this);
    place(box, false);
    elements_.push_back({ElementKind::CheckBox, id, caption, -1, -1, {}, 0, box});
    return elements_.back();
}

RibbonElement& RibbonPanel::AddEdit(int id, const QString& caption, int width, const QString& text) {
    QAction* action = commands_.Add(id, caption);
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(caption, holder));
    auto* edit = new QLineEdit(text, holder);
    edit->setFixedWidth(width);
    edit->setObjectName(QStringLiteral("edit%1").arg(id));
    row->addWidget(edit);
    edit->setEnabled(action->isEnabled());
    QObject::connect(action, &QAction::changed, edit, [edit, action] { edit->setEnabled(action->isEnabled()); });
    place(holder, false);
    elements_.push_back({ElementKind::Edit, id, caption, -1, -1, {}, width, edit});
    return elements_.back();
}

void RibbonPanel::AddSeparator() {
    if (row_ != 0) ++column_, row_ = 0;
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    grid_->addWidget(line, 0, column_, 3, 1);
    ++column_;
    elements_.push_back({ElementKind::Separator, -1, {}, -1, -1, {}, 0, line});
}

RibbonElement* RibbonPanel::find(int id) {
    for (auto& e : elements_)
        if (e.kind != ElementKind::Separator && e.id == id) return &e;
    return nullptr;
}

void RibbonPanel::SetSmallImage(int id, int image) {
    RibbonElement* e = find(id);
    if (!e) return;
    e->smallImage = image;
    if (auto* button = qobject_cast<QToolButton*>(e->widget); button && e->largeImage < 0) {
        button->setIcon(small_.icon(image));
        button->setToolButtonStyle(image >= 0 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    }
}

// ---- categories ----------------------------------------------------------------------------------

RibbonCategory::RibbonCategory(CommandTable& commands, const QString& name, ImageList small, ImageList large,
                               QWidget* parent)
    : QWidget(parent), commands_(commands), name_(name), small_(small), large_(large) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(2, 2, 2, 2);
    row_->setSpacing(4);
    row_->addStretch(1);
}

RibbonPanel* RibbonCategory::AddPanel(const QString& caption, int icon, const QString& keyTip) {
    auto* panel = new RibbonPanel(commands_, caption, icon, keyTip, small_, large_, this);
    row_->insertWidget(row_->count() - 1, panel);
    panels_.push_back(panel);
    return panel;
}

RibbonPanel* RibbonCategory::panel(const QString& caption) const {
    for (RibbonPanel* p : panels_)
        if (p->caption() == caption) return p;
    return nullptr;
}

// ---- the main category -------------------------------------------------------------------------------

void RibbonMainCategory::AddButton(int id, const QString& caption, int image) {
    elements_.push_back({ElementKind::Button, id, caption, image, image, {}, 0, nullptr});
}

void RibbonMainCategory::AddSeparator() {
    RibbonElement separator;
    separator.kind = ElementKind::Separator;
    elements_.push_back(separator);
}

void RibbonMainCategory::AddRecentFilesList(const QString& label, int width) {
    recentLabel_ = label;
    recentWidth_ = width;
}

void RibbonMainCategory::AddBottomButton(int id, const QString& caption, int image) {
    bottom_ = {ElementKind::Button, id, caption, image, image, {}, 0, nullptr};
}

// ---- the bar -------------------------------------------------------------------------------------------

RibbonBar::RibbonBar(CommandTable& commands, QWidget* parent) : QFrame(parent), commands_(commands), table_(&commands) {
    setObjectName("ribbon");
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);

    quickBar_ = new QToolBar(this);
    quickBar_->setObjectName("quickAccess");
    quickBar_->setIconSize(QSize(16, 16));
    column->addWidget(quickBar_);

    auto* tabRow = new QWidget(this);
    tabRowLayout_ = new QHBoxLayout(tabRow);
    tabRowLayout_->setContentsMargins(0, 0, 0, 0);
    appButton_ = new QToolButton(tabRow);
    appButton_->setObjectName("applicationButton");
    appButton_->setPopupMode(QToolButton::InstantPopup);
    appMenu_ = new QMenu(appButton_);
    appButton_->setMenu(appMenu_);
    tabRowLayout_->addWidget(appButton_);
    tabs_ = new QTabBar(tabRow);
    tabs_->setObjectName("categoryTabs");
    tabs_->setDrawBase(false);
    tabRowLayout_->addWidget(tabs_);
    tabRowLayout_->addStretch(1);
    minimizeButton_ = new QToolButton(tabRow);
    minimizeButton_->setObjectName("minimizeRibbon");
    minimizeButton_->setCheckable(true);
    minimizeButton_->setArrowType(Qt::UpArrow);
    minimizeButton_->setToolTip(QString::fromUtf8("Свернуть ленту"));
    connect(minimizeButton_, &QToolButton::toggled, this, [this](bool on) { SetMinimized(on); });
    tabRowLayout_->addWidget(minimizeButton_);
    column->addWidget(tabRow);

    stack_ = new QStackedWidget(this);
    stack_->setObjectName("categoryPanels");
    column->addWidget(stack_);
    connect(tabs_, &QTabBar::currentChanged, stack_, &QStackedWidget::setCurrentIndex);
    // A click on a tab of a minimised ribbon shows its panels until a command runs.
    connect(tabs_, &QTabBar::tabBarClicked, this, [this](int) {
        if (minimized_) stack_->setVisible(true);
    });
    commands_.SetAfterCommand([this](int) {
        if (minimized_) stack_->setVisible(false);
    });
    connect(appMenu_, &QMenu::aboutToShow, this, [this] { commands_.UpdateAll(); });
}

RibbonBar::~RibbonBar() {
    if (table_) table_->SetAfterCommand({});
}

void RibbonBar::SetApplicationButton(int image, const QString& text, const QString& toolTip, QSize size) {
    appImage_ = image;
    appText_ = text;
    appButton_->setIcon(ImageList(image, 32).icon(0));
    appButton_->setIconSize(size - QSize(8, 8));
    appButton_->setFixedSize(size);
    appButton_->setToolTip(toolTip);
}

RibbonMainCategory* RibbonBar::AddMainCategory(const QString& name, ImageList small, ImageList large) {
    main_ = std::make_unique<RibbonMainCategory>(name, small, large);
    rebuildApplicationMenu();
    return main_.get();
}

void RibbonBar::rebuildApplicationMenu() {
    appMenu_->clear();
    if (!main_) return;
    auto add = [this](const RibbonElement& e) {
        QAction* action = commands_.Add(e.id, e.caption);
        if (action->icon().isNull()) action->setIcon(main_->largeImages().icon(e.largeImage));
        appMenu_->addAction(action);
    };
    for (const RibbonElement& e : main_->elements()) {
        if (e.kind == ElementKind::Separator) appMenu_->addSeparator();
        else add(e);
    }
    if (!main_->recentLabel().isEmpty()) {
        appMenu_->addSeparator();
        appMenu_->addSection(main_->recentLabel());
        for (int i = 0; i < recent_.size() && cmd::kRecentFileFirst + i <= cmd::kRecentFileLast; ++i) {
            QAction* action = commands_.Add(cmd::kRecentFileFirst + i);
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(recent_[i]));
            appMenu_->addAction(action);
        }
    }
    if (main_->bottomButton().id >= 0) {
        appMenu_->addSeparator();
        add(main_->bottomButton());
    }
}

RibbonCategory* RibbonBar::AddCategory(const QString& name, ImageList small, ImageList large) {
    auto* category = new RibbonCategory(commands_, name, small, large, stack_);
    stack_->addWidget(category);
    tabs_->addTab(name);
    categories_.push_back(category);
    return category;
}

RibbonCategory* RibbonBar::category(const QString& name) const {
    for (RibbonCategory* c : categories_)
        if (c->name() == name) return c;
    return nullptr;
}

int RibbonBar::activeCategory() const { return tabs_->currentIndex(); }
void RibbonBar::SetActiveCategory(int index) { tabs_->setCurrentIndex(index); }

TabRowElement& RibbonBar::AddTabRowElement(int id, const QString& text, const QString& toolTip,
                                           const QString& description, QMenu* menu, bool rightAligned,
                                           QIcon icon) {
    auto* button = new QToolButton(this);
    if (id >= 0) button->setDefaultAction(commands_.Add(id, text));
    button->setText(text);
    button->setToolTip(toolTip);
    button->setStatusTip(description);
    button->setWhatsThis(description);
    button->setAutoRaise(true);
    if (!icon.isNull()) {
        // An element with an icon shows only the icon; its text holds the key tip.
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    if (menu) {
        menu->setParent(button, menu->windowFlags());
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
    }
    // Right-aligned elements go after the stretch, before the minimise toggle.
    const int at = rightAligned ? tabRowLayout_->count() - 1 : tabRowLayout_->indexOf(tabs_) + 1;
    tabRowLayout_->insertWidget(at, button);
    tabRow_.push_back({id, text, toolTip, description, rightAligned, button});
    return tabRow_.back();
}

void RibbonBar::SetQuickAccessCommands(const std::vector<int>& ids) {
    quick_ = ids;
    quickBar_->clear();
    for (int id : ids) quickBar_->addAction(commands_.Add(id));
}

void RibbonBar::SetRecentFiles(const QStringList& files) {
    recent_ = files;
    rebuildApplicationMenu();
}

void RibbonBar::SetMinimized(bool minimized) {
    minimized_ = minimized;
    stack_->setVisible(!minimized);
    minimizeButton_->setArrowType(minimized ? Qt::DownArrow : Qt::UpArrow);
    if (minimizeButton_->isChecked() != minimized) minimizeButton_->setChecked(minimized);
}

RibbonElement* RibbonBar::findElement(int id) const {
    for (RibbonCategory* c : categories_)
        for (RibbonPanel* p : c->panels())
            if (RibbonElement* e = p->find(id)) return e;
    return nullptr;
}

QLineEdit* RibbonBar::edit(int id) const {
    RibbonElement* e = findElement(id);
    return e && e->kind == ElementKind::Edit ? static_cast<QLineEdit*>(e->widget) : nullptr;
}

void RibbonBar::SetSmallImage(int id, int image) {
    for (RibbonCategory* c : categories_)
        for (RibbonPanel* p : c->panels())
            if (p->find(id)) p->SetSmallImage(id, image);
}

}  // namespace orv::ribbon
