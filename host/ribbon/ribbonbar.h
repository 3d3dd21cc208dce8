#pragma once
// The designer's ribbon: an application button with the main category and
// the recent files, a quick-access bar, a row of category tabs with a few
// elements of its own, a minimise toggle, and under the tabs the panels of
// the current category with their large and small buttons, check boxes and
// edit boxes. Every element with an id shows the action of that id in the
// command table, so its enabled state and check mark follow the command's
// update function.
//
// The panels of a category fit the width they are given: where the row of
// panels is too wide, panels from the right take a smaller form, first
// their large buttons as small ones, then their buttons as icons alone (the
// caption in the tooltip), so no caption is ever cut inside its element.

#include <QFrame>
#include <QToolButton>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "host/ribbon/commandtable.h"

class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolBar;

namespace orv::ribbon {

// A list of images of one size; image i is drawn for index i (the icon
// the image table names for it, host/ribbon/commandicons.h).
class ImageList {
public:
    ImageList() = default;
    ImageList(int resource, int size) : resource_(resource), size_(size) {}
    int resource() const { return resource_; }
    int size() const { return size_; }
    // Null for a negative index or one the list has no image for.
    QIcon icon(int index) const;

private:
    int resource_ = 0;
    int size_ = 16;
};

enum class ElementKind { Button, CheckBox, Edit, Separator };

// The form a panel takes: its own, large buttons as small ones, buttons as icons alone.
enum class PanelForm { Full, Compact, IconsOnly };

// A button of a panel: it shows and runs the action of its command, with a
// caption of its own (which may change, e.g. while a run is on) shown in the
// form its panel asks for: a large icon over a caption of up to two lines,
// a small icon beside it, or the icon alone.
class RibbonButton : public QToolButton {
public:
    enum class Form { Large, Small, IconOnly };
    RibbonButton(QAction* action, const QString& caption, QWidget* parent);

    QAction* action() const { return action_; }
    const QString& caption() const { return caption_; }
    void SetCaption(const QString& caption);
    // The icons of the two sizes (either may be null: the other stands in).
    void SetIcons(const QIcon& small, const QIcon& large);
    Form form() const { return form_; }
    void SetForm(Form form);
    // The caption as the large form shows it: two lines, broken at the space nearest the middle.
    static QString TwoLines(const QString& caption);

private:
    void sync();
    void apply();

    QAction* action_;
    QString caption_;
    QIcon small_, large_;
    Form form_ = Form::Small;
};

struct RibbonElement {
    ElementKind kind = ElementKind::Button;
    int id = -1;
    QString caption;
    int smallImage = -1;
    int largeImage = -1;
    QString keyTip;
    int width = 0;        // edit boxes
    QWidget* widget = nullptr;
};

class RibbonPanel : public QFrame {
public:
    RibbonPanel(CommandTable& commands, const QString& caption, int icon, const QString& keyTip,
                const ImageList& small, const ImageList& large, QWidget* parent);

    const QString& caption() const { return caption_; }
    int icon() const { return icon_; }
    const QString& keyTip() const { return keyTip_; }
    const std::vector<RibbonElement>& elements() const { return elements_; }

    // A large button when the large image is not -1, else a small one.
    RibbonElement& AddButton(int id, const QString& caption, int smallImage, int largeImage,
                             const QString& keyTip = {});
    RibbonElement& AddCheckBox(int id, const QString& caption);
    RibbonElement& AddEdit(int id, const QString& caption, int width, const QString& text);
    void AddSeparator();

    RibbonElement* find(int id);
    void SetSmallImage(int id, int image);
    // The caption and the small icon a button shows now (its command's caption stays).
    void ShowButton(int id, const QString& caption, const QIcon& icon);

    PanelForm form() const { return form_; }
    void SetForm(PanelForm form);
    // The width the panel needs in a form (measured once, until its content changes).
    int WidthIn(PanelForm form);

protected:
    void changeEvent(QEvent* e) override;

private:
    void place(QWidget* w, bool large);
    void relayout();
    void contentChanged();

    CommandTable& commands_;
    QString caption_;
    int icon_;
    QString keyTip_;
    ImageList small_, large_;
    QWidget* body_ = nullptr;
    QGridLayout* grid_ = nullptr;
    int column_ = 0;
    int row_ = 0;
    PanelForm form_ = PanelForm::Full;
    std::array<int, 3> widths_{};
    bool measured_ = false;
    std::vector<RibbonElement> elements_;
};

class RibbonCategory : public QWidget {
public:
    RibbonCategory(CommandTable& commands, const QString& name, ImageList small, ImageList large, QWidget* parent);
    const QString& name() const { return name_; }
    const ImageList& smallImages() const { return small_; }
    const ImageList& largeImages() const { return large_; }
    RibbonPanel* AddPanel(const QString& caption, int icon = -1, const QString& keyTip = {});
    const std::vector<RibbonPanel*>& panels() const { return panels_; }
    RibbonPanel* panel(const QString& caption) const;

    // The panels in the forms that fit width, placed from the left.
    void FitPanels(int width);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    CommandTable& commands_;
    QString name_;
    ImageList small_, large_;
    std::vector<RibbonPanel*> panels_;
    bool fitting_ = false;
};

// The main category: what the application button opens.
class RibbonMainCategory {
public:
    RibbonMainCategory(QString name, ImageList small, ImageList large)
        : name_(std::move(name)), small_(small), large_(large) {}
    const QString& name() const { return name_; }
    void AddButton(int id, const QString& caption, int image);
    void AddSeparator();
    void AddRecentFilesList(const QString& label, int width);
    void AddBottomButton(int id, const QString& caption, int image);

    const std::vector<RibbonElement>& elements() const { return elements_; }
    const RibbonElement& bottomButton() const { return bottom_; }
    const QString& recentLabel() const { return recentLabel_; }
    int recentWidth() const { return recentWidth_; }
    const ImageList& smallImages() const { return small_; }
    const ImageList& largeImages() const { return large_; }

private:
    QString name_;
    ImageList small_, large_;
    std::vector<RibbonElement> elements_;
    RibbonElement bottom_;
    QString recentLabel_;
    int recentWidth_ = 0;
};

// An element of the tab row (a button with a menu, the help button).
struct TabRowElement {
    int id = -1;
    QString text;
    QString toolTip;
    QString description;
    bool rightAligned = false;
    QToolButton* button = nullptr;
};

class RibbonBar : public QFrame {
public:
    RibbonBar(CommandTable& commands, QWidget* parent);
    ~RibbonBar() override;

    CommandTable& commands() { return commands_; }

    // The application button: image, text ("\nf": key tip F), tooltip, size.
    void SetApplicationButton(int image, const QString& text, const QString& toolTip, QSize size);
    QToolButton* applicationButton() const { return appButton_; }
    const QString& applicationText() const { return appText_; }
    int applicationImage() const { return appImage_; }

    RibbonMainCategory* AddMainCategory(const QString& name, ImageList small, ImageList large);
    RibbonMainCategory* mainCategory() const { return main_.get(); }
    // The application button's menu as it shows now (main category, recent files, bottom button).
    QMenu* applicationMenu() const { return appMenu_; }

    RibbonCategory* AddCategory(const QString& name, ImageList small, ImageList large);
    const std::vector<RibbonCategory*>& categories() const { return categories_; }
    RibbonCategory* category(const QString& name) const;
    int activeCategory() const;
    void SetActiveCategory(int index);

    TabRowElement& AddTabRowElement(int id, const QString& text, const QString& toolTip,
                                    const QString& description, QMenu* menu, bool rightAligned, QIcon icon = {});
    const std::vector<TabRowElement>& tabRowElements() const { return tabRow_; }

    void SetQuickAccessCommands(const std::vector<int>& ids);
    const std::vector<int>& quickAccessCommands() const { return quick_; }

    // The print commands the application menu offers in its "Печать" submenu (before its first separator).
    void SetPrintCommands(std::vector<std::pair<int, QString>> commands);
    QMenu* printMenu() const { return printMenu_; }

    // The recent files of the application menu; one command id each from the first recent id.
    void SetRecentFiles(const QStringList& files);
    const QStringList& recentFiles() const { return recent_; }

    // A minimised ribbon shows the tab row only.
    void SetMinimized(bool minimized);
    bool isMinimized() const { return minimized_; }
    QToolButton* minimizeButton() const { return minimizeButton_; }

    // The element of a category panel with that id; null when there is none.
    RibbonElement* findElement(int id) const;
    QLineEdit* edit(int id) const;
    void SetSmallImage(int id, int image);
    // The caption and small icon a button of the panels shows now.
    void ShowButton(int id, const QString& caption, const QIcon& icon);

private:
    void rebuildApplicationMenu();

    CommandTable& commands_;
    QPointer<CommandTable> table_;
    QToolButton* appButton_ = nullptr;
    QString appText_;
    int appImage_ = -1;
    QMenu* appMenu_ = nullptr;
    QMenu* printMenu_ = nullptr;
    std::vector<std::pair<int, QString>> print_;
    QToolBar* quickBar_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QHBoxLayout* tabRowLayout_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QToolButton* minimizeButton_ = nullptr;
    std::unique_ptr<RibbonMainCategory> main_;
    std::vector<RibbonCategory*> categories_;
    std::vector<TabRowElement> tabRow_;
    std::vector<int> quick_;
    QStringList recent_;
    bool minimized_ = false;
};

}  // namespace orv::ribbon
