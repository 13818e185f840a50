#pragma once
// Message boxes in tests: every text recorded; questions answered from a queue (OK / Yes when it is empty).

#include <deque>
#include <vector>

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
    bool Has(const AnsiString& part) const {
        for (const AnsiString& text : Shown)
            if (text.find(part) != AnsiString::npos) return true;
        return false;
    }
};

} // namespace test_support
