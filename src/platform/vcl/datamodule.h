#pragma once
// A data module: a named, non-visual owner of data-access components, timers and other modules. It has no
// window. The program's modules derive from it, are found by their component name in their owner (a
// form), use that name as their settings section, and free what they own, the last first, when they are
// freed.

#include "platform/dataset/component.h"

class TDataModule : public TComponent {
public:
    explicit TDataModule(TComponent* owner = nullptr) : TComponent(owner) {}
};
