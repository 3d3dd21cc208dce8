#include "host/ribbon/ribbonbar.h"

#include <QAction>
#include <QEvent>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cstdlib>

#include "host/ribbon/commandicons.h"
#include "host/ribbon/commandids.h"

namespace orv::ribbon {

// ---- images ------------------------------------------------------------------------------------

QIcon ImageList::icon(int index) const {
    if (index < 0) return {};
    return ThemeIcon(ImageIconName(resource_, index));
}

// ---- buttons -------------------------------------------------------------------------------------

RibbonButton::RibbonButton(QAction* action, const QString& caption, QWidget* parent)
    : QToolButton(parent), action_(action), caption_(caption) {
    setAutoRaise(true);
    setObjectName(QStringLiteral("button%1").arg(action->data().toInt()));
    // The button runs its command's action and shows its state; its text is its own.
    connect(this, &QToolButton::clicked, action_, [this] {
        action_->trigger();
        sync();
    });
    connect(action_, &QAction::changed, this, [this] { sync(); });
    connect(action_, &QAction::toggled, this, [this] { sync(); });
    sync();
    apply();
}

QString RibbonButton::TwoLines(const QString& caption) {
    const qsizetype middle = caption.size() / 2;
    qsizetype best = -1;
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (caption[i] == ' ' && (best < 0 || std::abs(i - middle) < std::abs(best - middle))) best = i;
    if (best < 0) return caption;
    return caption.left(best) + '\n' + caption.mid(best + 1);
}

void RibbonButton::SetCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    apply();
}

void RibbonButton::SetIcons(const QIcon& small, const QIcon& large) {
    small_ = small;
    large_ = large;
    apply();
}

void RibbonButton::SetForm(Form form) {
    if (form == form_) return;
    form_ = form;
    apply();
}

void RibbonButton::sync() {
    setEnabled(action_->isEnabled());
    setCheckable(action_->isCheckable());
    if (action_->isCheckable()) setChecked(action_->isChecked());
}

void RibbonButton::apply() {
    QString plain = caption_;
    plain.remove('&');
    setToolTip(plain);
    const QIcon large = large_.isNull() ? small_ : large_;
    const QIcon small = small_.isNull() ? large_ : small_;
    switch (form_) {
    case Form::Large:
        setIcon(large);
        setIconSize(QSize(32, 32));
        setText(TwoLines(caption_));
        setToolButtonStyle(large.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextUnderIcon);
        break;
    case Form::Small:
        setIcon(small);
        setIconSize(QSize(16, 16));
        setText(caption_);
        setToolButtonStyle(small.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
        break;
    case Form::IconOnly:
        setIcon(small);
        setIconSize(QSize(16, 16));
        setText(caption_);
        setToolButtonStyle(small.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        break;
    }
    updateGeometry();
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
    body_ = new QWidget(this);
    grid_ = new QGridLayout(body_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(2);
    outer->addWidget(body_, 1);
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

// Places every element again in the panel's form, on a grid of its own.
void RibbonPanel::relayout() {
    delete grid_;
    grid_ = new QGridLayout(body_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(2);
    column_ = row_ = 0;
    for (RibbonElement& e : elements_) {
        if (e.kind == ElementKind::Separator) {
            if (row_ != 0) ++column_, row_ = 0;
            grid_->addWidget(e.widget, 0, column_, 3, 1);
            ++column_;
            continue;
        }
        auto* button = e.kind == ElementKind::Button ? static_cast<RibbonButton*>(e.widget) : nullptr;
        const bool large = button && e.largeImage >= 0 && form_ == PanelForm::Full;
        if (button) {
            button->SetForm(large                            ? RibbonButton::Form::Large
                            : form_ == PanelForm::IconsOnly ? RibbonButton::Form::IconOnly
                                                             : RibbonButton::Form::Small);
        }
        place(e.kind == ElementKind::Edit ? e.widget->parentWidget() : e.widget, large);
    }
    // The cached hints of the panel's own layout go with the old grid.
    body_->updateGeometry();
    if (layout()) layout()->invalidate();
    updateGeometry();
}

void RibbonPanel::SetForm(PanelForm form) {
    if (form == form_) return;
    form_ = form;
    relayout();
}

int RibbonPanel::WidthIn(PanelForm form) {
    if (!measured_) {
        const PanelForm was = form_;
        for (PanelForm f : {PanelForm::Full, PanelForm::Compact, PanelForm::IconsOnly}) {
            SetForm(f);
            widths_[std::size_t(f)] = sizeHint().width();
        }
        SetForm(was);
        measured_ = true;
    }
    return widths_[std::size_t(form)];
}

void RibbonPanel::contentChanged() {
    measured_ = false;
    relayout();
}

void RibbonPanel::changeEvent(QEvent* e) {
    QFrame::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) contentChanged();
}

RibbonElement& RibbonPanel::AddButton(int id, const QString& caption, int smallImage, int largeImage,
                                      const QString& keyTip) {
    QAction* action = commands_.Add(id, caption);
    auto* button = new RibbonButton(action, caption, body_);
    // An element without an image of its list shows its command's picture.
    QIcon small = small_.icon(smallImage), large = large_.icon(largeImage);
    if (small.isNull() && large.isNull()) small = CommandIcon(id);
    button->SetIcons(small, large);
    elements_.push_back({ElementKind::Button, id, caption, smallImage, largeImage, keyTip, 0, button});
    contentChanged();
    return elements_.back();
}

RibbonElement& RibbonPanel::AddCheckBox(int id, const QString& caption) {
    QAction* action = commands_.Add(id, caption);
    action->setCheckable(true);
    QCheckBox* box = CheckBoxFor(action, caption, body_);
    elements_.push_back({ElementKind::CheckBox, id, caption, -1, -1, {}, 0, box});
    contentChanged();
    return elements_.back();
}

RibbonElement& RibbonPanel::AddEdit(int id, const QString& caption, int width, const QString& text) {
    QAction* action = commands_.Add(id, caption);
    auto* holder = new QWidget(body_);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(caption, holder));
    auto* edit = new QLineEdit(text, holder);
    edit->setFixedWidth(width);
    edit->setObjectName(QStringLiteral("edit%1").arg(id));
    row->addWidget(edit);
    edit->setEnabled(action->isEnabled());
    QObject::connect(action, &QAction::changed, edit, [edit, action] { edit->setEnabled(action->isEnabled()); });
    elements_.push_back({ElementKind::Edit, id, caption, -1, -1, {}, width, edit});
    contentChanged();
    return elements_.back();
}

void RibbonPanel::AddSeparator() {
    auto* line = new QFrame(body_);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    elements_.push_back({ElementKind::Separator, -1, {}, -1, -1, {}, 0, line});
    contentChanged();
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
    if (e->kind == ElementKind::Button && e->largeImage < 0) {
        static_cast<RibbonButton*>(e->widget)->SetIcons(small_.icon(image), {});
        contentChanged();
    }
}

void RibbonPanel::ShowButton(int id, const QString& caption, const QIcon& icon) {
    RibbonElement* e = find(id);
    if (!e || e->kind != ElementKind::Button) return;
    auto* button = static_cast<RibbonButton*>(e->widget);
    button->SetCaption(caption);
    button->SetIcons(icon, large_.icon(e->largeImage));
    contentChanged();
}

// ---- categories ----------------------------------------------------------------------------------

namespace {
constexpr int kCategoryMargin = 2;
constexpr int kPanelSpacing = 4;
}  // namespace

RibbonCategory::RibbonCategory(CommandTable& commands, const QString& name, ImageList small, ImageList large,
                               QWidget* parent)
    : QWidget(parent), commands_(commands), name_(name), small_(small), large_(large) {}

RibbonPanel* RibbonCategory::AddPanel(const QString& caption, int icon, const QString& keyTip) {
    auto* panel = new RibbonPanel(commands_, caption, icon, keyTip, small_, large_, this);
    panels_.push_back(panel);
    updateGeometry();
    FitPanels(width());
    return panel;
}

RibbonPanel* RibbonCategory::panel(const QString& caption) const {
    for (RibbonPanel* p : panels_)
        if (p->caption() == caption) return p;
    return nullptr;
}

void RibbonCategory::FitPanels(int width) {
    if (fitting_ || panels_.empty()) return;
    fitting_ = true;
    const int room = width - 2 * kCategoryMargin - kPanelSpacing * int(panels_.size() - 1);
    // A category not yet laid out keeps its panels as they are.
    if (width <= 0) {
        fitting_ = false;
        return;
    }
    // The widths of every panel in every form.
    std::vector<std::array<int, 3>> widths;
    for (RibbonPanel* p : panels_)
        widths.push_back({p->WidthIn(PanelForm::Full), p->WidthIn(PanelForm::Compact), p->WidthIn(PanelForm::IconsOnly)});
    std::vector<PanelForm> forms(panels_.size(), PanelForm::Full);
    auto total = [&] {
        int sum = 0;
        for (std::size_t i = 0; i < panels_.size(); ++i) sum += widths[i][std::size_t(forms[i])];
        return sum;
    };
    // Smaller forms from the right until the row fits: each panel takes
    // every smaller form that saves room before the next one to its left does.
    for (std::size_t i = panels_.size(); i-- > 0 && total() > room;)
        for (PanelForm form : {PanelForm::Compact, PanelForm::IconsOnly})
            if (total() > room && widths[i][std::size_t(form)] < widths[i][std::size_t(forms[i])]) forms[i] = form;
    int x = kCategoryMargin;
    const int height = std::max(0, this->height() - 2 * kCategoryMargin);
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i]->SetForm(forms[i]);
        const int w = widths[i][std::size_t(forms[i])];
        panels_[i]->setGeometry(x, kCategoryMargin, w, height);
        x += w + kPanelSpacing;
    }
    fitting_ = false;
}

QSize RibbonCategory::sizeHint() const {
    // Every panel in its own form.
    int w = 2 * kCategoryMargin - kPanelSpacing, h = 0;
    for (RibbonPanel* p : panels_) {
        w += p->WidthIn(PanelForm::Full) + kPanelSpacing;
        h = std::max(h, p->sizeHint().height());
    }
    return {std::max(w, 0), h + 2 * kCategoryMargin};
}

QSize RibbonCategory::minimumSizeHint() const {
    // Any width: the panels take their smaller forms.
    return {0, sizeHint().height()};
}

bool RibbonCategory::event(QEvent* e) {
    // A panel's content changed: the row is fitted again.
    if (e->type() == QEvent::LayoutRequest) FitPanels(width());
    return QWidget::event(e);
}

void RibbonCategory::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FitPanels(width());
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
    printMenu_ = nullptr;
    auto addPrint = [this] {
        if (print_.empty() || printMenu_) return;
        printMenu_ = appMenu_->addMenu(CommandIcon(cmd::kPrint), QString::fromUtf8("Печать"));
        printMenu_->setObjectName("printMenu");
        for (const auto& [id, caption] : print_) {
            QAction* action = commands_.Add(id, caption);
            if (action->icon().isNull()) action->setIcon(CommandIcon(id));
            printMenu_->addAction(action);
        }
    };
    for (const RibbonElement& e : main_->elements()) {
        if (e.kind == ElementKind::Separator) {
            addPrint();
            appMenu_->addSeparator();
        } else {
            add(e);
        }
    }
    addPrint();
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
    if (id >= 0) {
        QAction* action = commands_.Add(id, text);
        // The button shows its action: the action carries the picture too.
        if (!icon.isNull()) action->setIcon(icon);
        if (!toolTip.isEmpty()) action->setToolTip(toolTip);
        button->setDefaultAction(action);
    }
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

void RibbonBar::SetPrintCommands(std::vector<std::pair<int, QString>> commands) {
    print_ = std::move(commands);
    rebuildApplicationMenu();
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

void RibbonBar::ShowButton(int id, const QString& caption, const QIcon& icon) {
    for (RibbonCategory* c : categories_)
        for (RibbonPanel* p : c->panels())
            if (p->find(id)) p->ShowButton(id, caption, icon);
}

}  // namespace orv::ribbon
