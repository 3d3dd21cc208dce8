#include "host/ribbon/looks.h"

#include <QAction>
#include <QMenu>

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

QPalette Scheme(QColor window, QColor base, QColor button, QColor text, QColor highlight) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, base.darker(105));
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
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

QPalette LookPalette(int id, const QPalette& current) {
    switch (id) {
    case 210: return Scheme({233, 238, 246}, Qt::white, {240, 244, 250}, Qt::black, {51, 153, 255});
    case 211: return Scheme({239, 237, 222}, Qt::white, {236, 233, 216}, Qt::black, {49, 106, 197});
    case 212: return Scheme({236, 233, 216}, Qt::white, {236, 233, 216}, Qt::black, {10, 36, 106});
    case 213: return Scheme({196, 218, 250}, Qt::white, {221, 236, 254}, Qt::black, {255, 192, 111});
    case 214: return Scheme({238, 237, 229}, Qt::white, {238, 237, 229}, Qt::black, {49, 106, 197});
    case 215: return Scheme({191, 219, 255}, Qt::white, {214, 232, 255}, {21, 66, 139}, {255, 189, 105});
    case 216: return Scheme({83, 83, 83}, {235, 235, 235}, {110, 110, 110}, Qt::white, {255, 189, 105});
    case 217: return Scheme({208, 212, 221}, Qt::white, {221, 224, 231}, {76, 83, 92}, {255, 189, 105});
    case 218: return Scheme({192, 222, 224}, Qt::white, {212, 234, 236}, {33, 79, 84}, {255, 189, 105});
    default: return current;
    }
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
