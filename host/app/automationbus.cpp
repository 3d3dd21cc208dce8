#include "host/app/automationbus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "host/app/application.h"

namespace orv::app {

AutomationBus::AutomationBus(CCorvane2Doc& document, QObject* parent)
    : QDBusVirtualObject(parent), document_(document) {}

AutomationBus::~AutomationBus() {
    if (!registered_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(kBusPath));
    bus.unregisterService(QString::fromLatin1(kBusService));
}

bool AutomationBus::Register(std::string* why) {
    // Only a session that has a bus: no bus daemon is started on the program's behalf.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        if (why) *why = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (why) *why = "no session bus: " + bus.lastError().message().toStdString();
        return false;
    }
    if (!bus.registerVirtualObject(QString::fromLatin1(kBusPath), this)) {
        if (why) *why = "the object path is taken";
        return false;
    }
    if (!bus.registerService(QString::fromLatin1(kBusService))) {
        bus.unregisterObject(QString::fromLatin1(kBusPath));
        if (why) *why = std::string("the name ") + kBusService + " is held by another program";
        return false;
    }
    registered_ = true;
    return true;
}

QString AutomationBus::introspect(const QString&) const {
    return QStringLiteral("  <interface name=\"%1\">\n"
                          "    <method name=\"testMessage\"/>\n"
                          "    <method name=\"ShowWin\"/>\n"
                          "  </interface>\n")
        .arg(QString::fromLatin1(kBusInterface));
}

bool AutomationBus::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage || message.path() != QString::fromLatin1(kBusPath))
        return false;
    const QString interface = message.interface();
    if (!interface.isEmpty() && interface != QString::fromLatin1(kBusInterface)) return false;
    const QString member = message.member();
    if (!message.arguments().isEmpty() || (member != QLatin1String("testMessage") && member != QLatin1String("ShowWin"))) {
        connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                 QStringLiteral("ICorvane2 has no method %1 with these arguments").arg(member)));
        return true;
    }
    ++calls_;
    if (member == QLatin1String("ShowWin")) document_.ShowWin();
    else document_.testMessage();
    connection.send(message.createReply());
    return true;
}

}  // namespace orv::app
