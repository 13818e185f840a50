/*
 * Runs a callback from Qt's event loop when a descriptor is ready, by wrapping a QSocketNotifier
 * that the watch owns and deletes.
 */
#include "platform/vcl/fdwatch.h"

#include <QSocketNotifier>

#include "platform/vcl/qt_private.inl"

TDescriptorWatch::TDescriptorWatch(int descriptor, std::function<void()> onReadable)
    : TDescriptorWatch(descriptor, std::move(onReadable), false) {}

TDescriptorWatch::TDescriptorWatch(int descriptor, std::function<void()> onReady, bool forWriting)
    : fDescriptor(descriptor), fOnReadable(std::move(onReady)) {
    // A socket notifier needs the thread's event dispatcher, so the application must exist first.
    detail::EnsureApp();
    auto* notifier = new QSocketNotifier(qintptr(descriptor),
                                         forWriting ? QSocketNotifier::Write : QSocketNotifier::Read);
    // With the notifier as context, the connection ends when the destructor deletes it, so the
    // captured this is not used afterwards.
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] {
        detail::Guarded(nullptr, [&] {
            if (fOnReadable) fOnReadable();
        });
    });
    fNotifier = notifier;
}

TDescriptorWatch::~TDescriptorWatch() {
    auto* notifier = static_cast<QSocketNotifier*>(fNotifier);
    notifier->setEnabled(false);
    delete notifier;
}

bool TDescriptorWatch::Enabled() const {
    return static_cast<QSocketNotifier*>(fNotifier)->isEnabled();
}

void TDescriptorWatch::SetEnabled(bool enabled) {
    static_cast<QSocketNotifier*>(fNotifier)->setEnabled(enabled);
}
