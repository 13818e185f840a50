// The loop a road's program runs once its main window is up: it says "ready" to the test, then takes one
// line at a time while the program is idle (no modal window, the main window's clock running), answers
// it with the step's result, and closes the main window on an empty line after saying "bye".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/fn_windows.h"
#include "platform/vcl/extctrls.h"
#include "shell/main_form.h"
#include "support/second_program.h"

namespace net_test {

inline void AnswerRoadSteps(const test_support::TProgramChannel& parent,
                            std::function<std::string(const std::string&)> step) {
    struct TState {
        bool Ready = false, Busy = false;
    };
    auto state = std::make_shared<TState>();
    auto* steps = new TTimer(Application);
    steps->SetInterval(20);
    steps->SetOnTimer([&parent, state, step = std::move(step)](TObject*) {
        if (state->Busy || !FMain || !FMain->Timer1->Enabled() || IsAnyModals()) return;
        if (!state->Ready) {
            state->Ready = true;
            parent.SendLine("ready");
            return;
        }
        if (!parent.Waiting(0)) return;
        state->Busy = true;
        const std::string line = parent.ReceiveLine();
        parent.SendLine(line.empty() ? "bye" : step(line));
        if (line.empty()) FMain->Close();
        state->Busy = false;
    });
}

} // namespace net_test
