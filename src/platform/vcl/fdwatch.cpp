#include "platform/vcl/fdwatch.h"

#include <QSocketNotifier>

#include "platform/vcl/qt_private.inl"

TDescriptorWatch::TDescriptorWatch(int descriptor, std::function<void()> onReadable)
    : fDescriptor(descriptor), fOnReadable(std::move(onReadable)) {
    detail::EnsureApp();
    auto* notifier = new QSocketNotifier(qintptr(descriptor), QSocketNotifier::Read);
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
