#pragma once
// A watch on a descriptor (a socket) in the main event loop: while it is enabled, the main thread is told
// each time data waits to be read on it, between the other events of the loop, modal runs and message
// processing included. The descriptor stays the caller's; the watch only reads its readiness.

#include <functional>

class QObject;

class TDescriptorWatch {
public:
    // The handler runs on the main thread; it should read what waits, or it is called again at once.
    TDescriptorWatch(int descriptor, std::function<void()> onReadable);
    // The same for room to write (or a finished connect) when forWriting is set.
    TDescriptorWatch(int descriptor, std::function<void()> onReady, bool forWriting);
    ~TDescriptorWatch();
    TDescriptorWatch(const TDescriptorWatch&) = delete;
    TDescriptorWatch& operator=(const TDescriptorWatch&) = delete;

    int Descriptor() const { return fDescriptor; }
    bool Enabled() const;
    void SetEnabled(bool enabled);

private:
    int fDescriptor;
    std::function<void()> fOnReadable;
    QObject* fNotifier = nullptr;
};
