#pragma once
// Message boxes in tests: every text recorded; questions answered from a queue (OK / Yes when it is empty).

#include <deque>
#include <vector>

#include "foundation/fn_messages.h"
#include "platform/rtl/types.h"

namespace test_support {

struct TBoxes {
    std::vector<AnsiString> Shown;
    std::deque<bool> Answers;
    bool Next() {
        if (Answers.empty()) return true;
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    // Puts the recording in place of the message boxes and questions.
    void InstallHooks() {
        auto record = [this](const AnsiString& text) { Shown.push_back(text); };
        auto ask = [this](const AnsiString& text) {
            Shown.push_back(text);
            return Next();
        };
        OnInform = record;
        OnExclaim = record;
        OnAccessDenied = record;
        OnErrorMsg = record;
        OnStopMsg = record;
        OnAplError = record;
        OnErrorOC = ask;
        OnAsk = ask;
        OnAskYN = ask;
        OnWarning = ask;
        OnWarningYN = ask;
    }
    bool Has(const AnsiString& part) const {
        for (const AnsiString& text : Shown)
            if (text.find(part) != AnsiString::npos) return true;
        return false;
    }
};

} // namespace test_support
