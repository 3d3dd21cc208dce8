#include "host/ribbon/commandicons.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "host/ribbon/buildribbon.h"
#include "host/ribbon/commandids.h"

namespace orv::ribbon {

namespace {

struct ImageIcon {
    int list;
    int index;
    const char* name;
};

// Image i of each list: what the elements that name that index show.
constexpr ImageIcon kImages[] = {
    // The panels' 16 x 16 images and the quick-access bar's (113).
    {kSmallImages, 0, "help-contents"},
    {kSmallImages, 3, "zoom-fit-best"},
    {kSmallImages, 7, "configure"},
    {kSmallImages, 16, "align-horizontal-left"},
    {kSmallImages, 27, "edit-paste"},
    // The categories' 32 x 32 images (111) and 16 x 16 images (110).
    {kCategoryLargeImages, 0, "edit-paste"},
    {kCategoryLargeImages, 2, "view-presentation"},
    {kCategoryLargeImages, 3, "zoom-fit-best"},
    {kCategoryLargeImages, 5, "network-connect"},
    {kCategorySmallImages, 0, "edit-paste"},
    {kCategorySmallImages, 2, "edit-copy"},
    {kCategorySmallImages, kRunImage, "media-playback-start"},
    {kCategorySmallImages, 10, "document-save-all"},
    {kCategorySmallImages, kRunCompileImage, "run-build"},
    {kCategorySmallImages, 15, "align-horizontal-left"},
    {kCategorySmallImages, 16, "zoom-fit-width"},
    {kCategorySmallImages, 17, "align-vertical-top"},
    {kCategorySmallImages, 18, "zoom-fit-height"},
    {kCategorySmallImages, 19, "align-horizontal-center"},
    {kCategorySmallImages, 20, "align-horizontal-right"},
    {kCategorySmallImages, 21, "align-vertical-center"},
    {kCategorySmallImages, 22, "align-vertical-bottom"},
    {kCategorySmallImages, 23, "distribute-horizontal-x"},
    {kCategorySmallImages, 24, "distribute-vertical-y"},
    // The main category (115 small, 114 large: the same pictures).
    {kMainSmallImages, 0, "document-new"},
    {kMainSmallImages, 1, "document-open"},
    {kMainSmallImages, 2, "document-save"},
    {kMainSmallImages, 3, "document-save-as"},
    {kMainSmallImages, 4, "document-close"},
    {kMainSmallImages, 9, "window-close"},
    {kMainSmallImages, 13, "merge"},
    {kMainSmallImages, 15, "application-exit"},
    // The application button (112).
    {kApplicationImage, 0, kApplicationIcon},
};

struct CommandIconEntry {
    int id;
    const char* name;
};

// Commands that show no image of a list of their own.
constexpr CommandIconEntry kCommands[] = {
    {cmd::kSelectAll, "edit-select-all"},
    {cmd::kHelpIndex, "help-contents"},
    {cmd::kHelp, "help-contents"},
    {cmd::kPrint, "document-print"},
    {cmd::kQuickPrint, "document-print-direct"},
    {cmd::kPrintPreview, "document-print-preview"},
    {cmd::kCut, "edit-cut"},
    {cmd::kUndo, "edit-undo"},
    {cmd::kCopy, "edit-copy"},
    {cmd::kPaste, "edit-paste"},
    {cmd::kNewPage, "document-new"},
    {cmd::kOpen, "document-open"},
    {cmd::kSave, "document-save"},
    {cmd::kSaveAs, "document-save-as"},
    {cmd::kRunStop, "media-playback-start"},
    {cmd::kAutoscale, "zoom-fit-best"},
    {cmd::kNextPage, "go-next"},
    // The panes' toggles: the panes' captions show these.
    {cmd::kPalettePane, "view-list-icons"},
    {cmd::kProjectTreePane, "view-list-tree"},
    {cmd::kWatchPane, "debug-run"},
    {cmd::kPropertiesPane, "document-properties"},
};

QString g_theme;

bool ThemeInstalled(const QString& name) {
    for (const QString& folder : QIcon::themeSearchPaths())
        if (QFileInfo::exists(folder + "/" + name + "/index.theme")) return true;
    return false;
}

}  // namespace

void UseIconTheme(bool dark) {
    static bool searched = false;
    if (!searched) {
        searched = true;
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& folder : {QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons")})
            if (!paths.contains(folder) && QDir(folder).exists()) paths.append(folder);
        QIcon::setThemeSearchPaths(paths);
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    }
    QString theme;
    if (ThemeInstalled("breeze")) theme = dark && ThemeInstalled("breeze-dark") ? "breeze-dark" : "breeze";
    else if (ThemeInstalled("Adwaita")) theme = "Adwaita";
    if (theme.isEmpty() || theme == g_theme) return;
    g_theme = theme;
    QIcon::setThemeName(theme);
}

QString IconThemeName() { return g_theme; }

const char* ImageIconName(int list, int index) {
    if (list == kMainLargeImages) list = kMainSmallImages;
    for (const ImageIcon& i : kImages)
        if (i.list == list && i.index == index) return i.name;
    return nullptr;
}

const char* CommandIconName(int id) {
    for (const CommandIconEntry& c : kCommands)
        if (c.id == id) return c.name;
    return nullptr;
}

QIcon ThemeIcon(const char* name) {
    if (!name) return {};
    if (g_theme.isEmpty()) UseIconTheme();
    const QString n = QString::fromLatin1(name);
    return QIcon::hasThemeIcon(n) ? QIcon::fromTheme(n) : QIcon();
}

}  // namespace orv::ribbon
