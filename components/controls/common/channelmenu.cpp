#include "components/controls/common/channelmenu.h"

#include <QAction>
#include <QMenu>

namespace orv::controls {

bool HiddenChannelKind(int kind) { return kind == 4 || kind == 5 || kind == 7 || kind == 10; }

std::optional<int> ChooseFromMenu(const std::vector<MenuEntry>& entries, QPoint at) {
    if (entries.empty()) return std::nullopt;
    QMenu menu;
    std::optional<int> chosen;
    for (const MenuEntry& e : entries) {
        QAction* a = menu.addAction(e.text);
        if (e.checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        const int position = e.position;
        QObject::connect(a, &QAction::triggered, &menu, [&chosen, position] { chosen = position; });
    }
    menu.exec(at);
    return chosen;
}

QString ShortenInMiddle(const QString& name, const QFontMetrics& metrics, int width) {
    QString shown = name;
    const int n = static_cast<int>(name.size());
    for (int k = 1; metrics.horizontalAdvance(shown) > width; ++k) {
        const int side = n / 2 - k;
        if (side <= 0) return QStringLiteral("..");
        shown = name.left(side) + QStringLiteral("..") + name.mid(n / 2 + k, side);
    }
    return shown;
}

}  // namespace orv::controls
