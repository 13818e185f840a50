/*
 * Passes notices from the desktop to the callbacks of TSystemEvents. The constructor installs a
 * receiver object as an event filter on the application and, when D-Bus support is built in,
 * connects its slots to signals from logind and UPower on the system bus and from the screen saver
 * on the session bus. The receiver looks a callback up when its event arrives, so callbacks can be
 * set or replaced after construction. Battery asks UPower afresh on each call, relying on the bus
 * flag stored by the constructor.
 */
#include "platform/vcl/sysevents.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#ifdef TARVELIX_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#endif

#include "platform/vcl/qt_private.inl"

namespace {

// UPower's device fields: State 1 charging, 4 fully charged; WarningLevel 3 low, 4 critical, 5 action.
constexpr uint kStateCharging = 1;
constexpr uint kStateFull = 4;
constexpr uint kWarningLow = 3;
constexpr uint kWarningCritical = 4;

} // namespace

class TSystemEventsReceiver : public QObject {
    Q_OBJECT
public:
    explicit TSystemEventsReceiver(TSystemEvents* owner) : fOwner(owner) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        // A filter on the application object also sees the events of other objects. Without the
        // test on watched, a locale change that reaches widgets as well would run the callback
        // more than once.
        if (e->type() == QEvent::LocaleChange && watched == QCoreApplication::instance() && fOwner->OnLocaleChange)
            fOwner->OnLocaleChange();
        return QObject::eventFilter(watched, e);
    }

public slots:
    void PrepareForSleep(bool start) {
        // logind sends true before sleep and false after waking; the waking signal is dropped
        // here.
        if (start && fOwner->OnSuspend) fOwner->OnSuspend();
    }
    void ActiveChanged(bool active) {
        if (active && fOwner->OnScreenSaver) fOwner->OnScreenSaver();
    }
    void PropertiesChanged(const QString&, const QVariantMap&, const QStringList&) {
        // The changed values are not passed on; a handler gets the new state by calling Battery.
        if (fOwner->OnPowerStatusChange) fOwner->OnPowerStatusChange();
    }

private:
    TSystemEvents* fOwner;
};

struct TSystemEvents::TImpl {
    std::unique_ptr<TSystemEventsReceiver> receiver;
    bool systemBus = false;
    bool sessionBus = false;
};

TSystemEvents::TSystemEvents() : fImpl(std::make_unique<TImpl>()) {
    // The application object must exist before the filter is installed on it below.
    detail::EnsureApp();
    fImpl->receiver = std::make_unique<TSystemEventsReceiver>(this);
    QCoreApplication::instance()->installEventFilter(fImpl->receiver.get());
#ifdef TARVELIX_HAVE_DBUS
    QObject* r = fImpl->receiver.get();
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        fImpl->systemBus = true;
        system.connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                       "PrepareForSleep", r, SLOT(PrepareForSleep(bool)));
        system.connect("org.freedesktop.UPower", "/org/freedesktop/UPower/devices/DisplayDevice",
                       "org.freedesktop.DBus.Properties", "PropertiesChanged", r,
                       SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        fImpl->sessionBus = true;
        session.connect("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                        "ActiveChanged", r, SLOT(ActiveChanged(bool)));
    }
#endif
}

TSystemEvents::~TSystemEvents() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(fImpl->receiver.get());
}

bool TSystemEvents::SystemBus() const {
    return fImpl->systemBus;
}

bool TSystemEvents::SessionBus() const {
    return fImpl->sessionBus;
}

TBatteryState TSystemEvents::Battery() const {
    TBatteryState state;
#ifdef TARVELIX_HAVE_DBUS
    if (!fImpl->systemBus) return state;
    QDBusInterface device("org.freedesktop.UPower", "/org/freedesktop/UPower/devices/DisplayDevice",
                          "org.freedesktop.UPower.Device", QDBusConnection::systemBus());
    // Each early return hands back the default state, in which known is false.
    if (!device.isValid()) return state;
    const QVariant present = device.property("IsPresent");
    if (!present.isValid() || !present.toBool()) return state;
    const uint level = device.property("WarningLevel").toUInt();
    const uint supply = device.property("State").toUInt();
    state.known = true;
    // Low and critical exclude each other: level 3 sets low alone, levels 4 and 5 set critical
    // alone.
    state.low = level == kWarningLow;
    state.critical = level >= kWarningCritical;
    state.charging = supply == kStateCharging || supply == kStateFull;
#endif
    return state;
}

#include "sysevents.moc"
