#pragma once
// The designer's ribbon: an application button with the main category and
// the recent files, a quick-access bar, a row of category tabs with a few
// elements of its own, a minimise toggle, and under the tabs the panels of
// the current category with their large and small buttons, check boxes and
// edit boxes. Every element with an id shows the action of that id in the
// command table, so its enabled state and check mark follow the command's
// update function.

#include <QFrame>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "host/ribbon/commandtable.h"

class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QToolButton;

namespace orv::ribbon {

// A list of images of one size; image i is drawn for index i.
class ImageList {
public:
    ImageList() = default;
    ImageList(int resource, int size) : resource_(resource), size_(size) {}
    int resource() const { return resource_; }
    int size() const { return size_; }
    // Null for a negative index.
    QIcon icon(int index) const;

private:
    int resource_ = 0;
    int size_ = 16;
};

enum class ElementKind { Button, CheckBox, Edit, Separator };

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

private:
    void place(QWidget* w, bool large);

    CommandTable& commands_;
    QString caption_;
    int icon_;
    QString keyTip_;
    ImageList small_, large_;
    QGridLayout* grid_ = nullptr;
    int column_ = 0;
    int row_ = 0;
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

private:
    CommandTable& commands_;
    QString name_;
    ImageList small_, large_;
    QHBoxLayout* row_ = nullptr;
    std::vector<RibbonPanel*> panels_;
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

private:
    void rebuildApplicationMenu();

    CommandTable& commands_;
    QPointer<CommandTable> table_;
    QToolButton* appButton_ = nullptr;
    QString appText_;
    int appImage_ = -1;
    QMenu* appMenu_ = nullptr;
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
