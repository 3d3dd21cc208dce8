#pragma once
// The automation object ICorvane2 on the session bus: another process calls
// its methods testMessage and ShowWin on the object "/Document" of the
// service "org.corvane.Corvane2", interface "org.corvane.ICorvane2". The
// program offers it from its start; without a session bus, or with the name
// held by another running program, it goes without (and says so).

#include <QDBusVirtualObject>

#include <string>

namespace orv::app {

class CCorvane2Doc;

inline constexpr const char* kBusService = "org.corvane.Corvane2";
inline constexpr const char* kBusPath = "/Document";
inline constexpr const char* kBusInterface = "org.corvane.ICorvane2";

class AutomationBus : public QDBusVirtualObject {
public:
    explicit AutomationBus(CCorvane2Doc& document, QObject* parent = nullptr);
    ~AutomationBus() override;

    // Registers the object and takes the service name; false (with the reason) when it cannot.
    bool Register(std::string* why = nullptr);
    bool registered() const { return registered_; }
    // How many calls reached each method (for the program's log and tests).
    int calls() const { return calls_; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    CCorvane2Doc& document_;
    bool registered_ = false;
    int calls_ = 0;
};

}  // namespace orv::app
