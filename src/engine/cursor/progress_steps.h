#pragma once
// Progress of a long cursor operation in steps: a percentage is reported only when it has grown by at
// least the session's progress step since the last report, and the work always ends with 100.

#include <functional>

#include "platform/rtl/types.h"

class TProgressSteps {
public:
    TProgressSteps(std::function<void(Word)> report, Word step) : fReport(std::move(report)), fStep(step) {}

    // done of total; nothing while total is not above 0.
    void Done(Int64 done, Int64 total) {
        if (total <= 0)
            return;
        const Word percent = Word(done * 100 / total);
        if (percent >= fLast + fStep)
            Report(percent);
    }
    void Finish() {
        if (fLast != 100)
            Report(100);
    }
    Word Last() const { return fLast; }

private:
    void Report(Word percent) {
        fLast = percent;
        if (fReport)
            fReport(percent);
    }

    std::function<void(Word)> fReport;
    Word fStep;
    Word fLast = 0;
};
