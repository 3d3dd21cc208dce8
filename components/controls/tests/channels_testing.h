#pragma once
// Shared pieces of the channel controls' tests: the host's push of a channel
// list (the comparison runs a second later, on the settable clock), and
// popup menus watched while an action runs.

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "framework/testing/harness.h"
#include "platform/win/clock.h"

namespace channeltest {

struct Channel {
    std::string name;
    std::int32_t id = 0;
    int kind = 0;
    std::string unit = "мВ";
};

// What the host does when the data server's list changed: the list anew,
// then applyChannels, whose comparison follows 1000 ms later.
inline void PushChannels(COleControl& c, orv::win::ManualClock& clock, const std::vector<Channel>& list) {
    orv::com::Variant r;
    c.callMethod(orv::proto::DISPID_removeAllChannels, &r);
    for (const Channel& ch : list)
        c.callMethod(orv::proto::DISPID_fillChannels, &r, ch.id, ch.name, ch.unit, 1000.0f, 0.1f,
                     std::int32_t(ch.kind));
    c.callMethod(orv::proto::DISPID_applyChannels, &r);
    clock.advance(1000);
}

// The popup menus that opened while the action ran: the texts of their
// actions (checked ones marked with a leading "*"); each is answered by
// choosing the action with the text given, or left when none is given.
struct Menus {
    std::vector<std::vector<std::string>> shown;
    void run(const std::function<void()>& action, const QString& choose = {}) {
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) return;
            std::vector<std::string> texts;
            QAction* wanted = nullptr;
            for (QAction* a : menu->actions()) {
                texts.push_back((a->isChecked() ? "*" : "") + a->text().toStdString());
                if (!wanted && !choose.isEmpty() && a->text() == choose) wanted = a;
            }
            shown.push_back(std::move(texts));
            if (wanted) {
                menu->setActiveAction(wanted);
                wanted->trigger();
            }
            menu->close();
        });
        timer.start(5);
        action();
        timer.stop();
    }
};

}  // namespace channeltest
