#pragma once
// Told each time a modal form has closed, before ShowModal hands its result back to the caller: the
// settings layer writes there what the window confirmed, so that a program ended afterwards (killed, a
// power cut) keeps it. Empty: nothing happens.

#include <functional>

class TCustomForm;

extern std::function<void(TCustomForm* form, int modalResult)> OnModalClosed;
