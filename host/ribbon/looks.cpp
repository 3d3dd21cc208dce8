#include "host/ribbon/looks.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "host/ribbon/commandicons.h"
#include "host/ribbon/commandtable.h"
#include "platform/registry/store.h"

namespace orv::ribbon {

namespace {

constexpr LookInfo kLooks[] = {
    {210, "Windows 7", "Windows 7", true},
    {211, "Win XP-Style 1", "Office XP", false},
    {212, "Win XP-Style 2", "Windows", false},
    {213, nullptr, "Office 2003", true},
    {214, nullptr, "Visual Studio 2005", true},
    {215, "Office 2007 (&Голубые тона)", "Office 2007 blue", true},
    {216, "Office 2007 (&Темные тона)", "Office 2007 black", true},
    {217, "Office 2007 (&Серебристый цвет)", "Office 2007 silver", true},
    {218, "Office 2007 (&Цвет морской волны)", "Office 2007 aqua", true},
};

int g_look = kDefaultLook;

struct Colours {
    QColor window, windowText, base, text, button, buttonText, highlight, highlightedText;
};

// fg moved towards bg as far as it stays readable (5:1, above the 4.5:1
// that text needs, for the edges of its glyphs) on every background it is
// drawn on: the dimmed text of disabled elements.
QColor Dimmed(const QColor& fg, const QColor& bg, std::initializer_list<QColor> alsoOn = {}) {
    for (double t = 0.5; t > 0.0; t -= 0.05) {
        const QColor c = QColor::fromRgbF(float(fg.redF() * (1 - t) + bg.redF() * t),
                                          float(fg.greenF() * (1 - t) + bg.greenF() * t),
                                          float(fg.blueF() * (1 - t) + bg.blueF() * t));
        bool readable = ContrastRatio(c, bg) >= 5.0;
        for (const QColor& other : alsoOn) readable = readable && ContrastRatio(c, other) >= 5.0;
        if (readable) return c;
    }
    return fg;
}

QPalette Scheme(const Colours& c) {
    QPalette p;
    const QColor light = c.button.lighter(150), midlight = c.button.lighter(120);
    const QColor mid = c.button.darker(130), dark = c.button.darker(200), shadow = c.button.darker(300);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, c.window);
        p.setColor(g, QPalette::Base, c.base);
        p.setColor(g, QPalette::AlternateBase, c.base.darker(104));
        p.setColor(g, QPalette::Button, c.button);
        p.setColor(g, QPalette::Light, light);
        p.setColor(g, QPalette::Midlight, midlight);
        p.setColor(g, QPalette::Mid, mid);
        p.setColor(g, QPalette::Dark, dark);
        p.setColor(g, QPalette::Shadow, shadow);
        p.setColor(g, QPalette::ToolTipBase, QColor(255, 255, 225));
        p.setColor(g, QPalette::ToolTipText, Qt::black);
        p.setColor(g, QPalette::BrightText, Qt::red);
        p.setColor(g, QPalette::Link, QColor(0, 70, 180));
        p.setColor(g, QPalette::LinkVisited, QColor(110, 40, 160));
        p.setColor(g, QPalette::Highlight, c.highlight);
        p.setColor(g, QPalette::HighlightedText, c.highlightedText);
        p.setColor(g, QPalette::PlaceholderText, Dimmed(c.text, c.base));
        const bool off = g == QPalette::Disabled;
        // Flat buttons show the window behind them.
        p.setColor(g, QPalette::WindowText, off ? Dimmed(c.windowText, c.window, {c.button}) : c.windowText);
        p.setColor(g, QPalette::Text, off ? Dimmed(c.text, c.base) : c.text);
        p.setColor(g, QPalette::ButtonText, off ? Dimmed(c.buttonText, c.button, {c.window}) : c.buttonText);
    }
    return p;
}

}  // namespace

LookInfo FindLook(int id) {
    for (const LookInfo& l : kLooks)
        if (l.id == id) return l;
    return {id, nullptr, "Office 2007", true};
}

int CurrentLook() { return g_look; }
void SetCurrentLook(int id) { g_look = id; }

int LoadLook() {
    g_look = int(orv::registry::Store::instance().getDword(orv::registry::kProfileKey, kLookValue).value_or(kDefaultLook));
    return g_look;
}

void SaveLook(int id) { orv::registry::Store::instance().setDword(orv::registry::kProfileKey, kLookValue, std::uint32_t(id)); }

double ContrastRatio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette LookPalette(int id) {
    const QColor black(Qt::black), white(Qt::white);
    // Window and its text, the documents' base and their text, buttons, selection.
    switch (id) {
    case 210: return Scheme({{233, 238, 246}, black, white, black, {240, 244, 250}, black, {51, 153, 255}, white});
    case 211: return Scheme({{239, 237, 222}, black, white, black, {236, 233, 216}, black, {49, 106, 197}, white});
    case 212: return Scheme({{236, 233, 216}, black, white, black, {236, 233, 216}, black, {10, 36, 106}, white});
    case 213: return Scheme({{196, 218, 250}, black, white, black, {221, 236, 254}, black, {255, 192, 111}, black});
    case 214: return Scheme({{238, 237, 229}, black, white, black, {238, 237, 229}, black, {49, 106, 197}, white});
    case 216:
        // A dark frame around light documents.
        return Scheme({{60, 60, 60}, {240, 240, 240}, {250, 250, 250}, black, {85, 85, 85}, white, {255, 189, 105}, black});
    case 217:
        return Scheme({{208, 212, 221}, {40, 46, 54}, white, black, {221, 224, 231}, {40, 46, 54}, {255, 189, 105}, black});
    case 218:
        return Scheme({{192, 222, 224}, {25, 62, 66}, white, black, {212, 234, 236}, {25, 62, 66}, {255, 189, 105}, black});
    case 215:
    default:
        return Scheme({{191, 219, 255}, {21, 66, 139}, white, black, {214, 232, 255}, {21, 66, 139}, {255, 189, 105}, black});
    }
}

bool IsDarkLook(int id) { return id == 216; }

void ApplyLook(int id) {
    // The desktop's style may ignore a program's palette; Fusion draws with it.
    if (QApplication::style() && QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStringLiteral("Fusion"));
    const QPalette palette = LookPalette(id);
    QApplication::setPalette(palette);
    // Lists and trees draw their branch marks in the window's text colour: on
    // their own base, the text's.
    QPalette views = palette;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        views.setColor(g, QPalette::WindowText, palette.color(g, QPalette::Text));
    QApplication::setPalette(views, "QAbstractItemView");
    UseIconTheme(IsDarkLook(id));
}

QMenu* BuildLookMenu(CommandTable& commands, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName("menu200");
    for (const LookInfo& l : kLooks)
        if (l.menuText) menu->addAction(commands.Add(l.id, QString::fromUtf8(l.menuText)));
    QObject::connect(menu, &QMenu::aboutToShow, &commands, [&commands] { commands.UpdateAll(); });
    return menu;
}

}  // namespace orv::ribbon
