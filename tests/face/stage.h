#pragma once
// A form with a plain background on which a test places controls and photographs them; it records the
// theme-change messages it hears.

#include <memory>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"

class TStage : public TForm {
public:
    explicit TStage(TComponent* owner) : TForm(owner) {
        SetBounds(0, 0, 320, 200);
        SetColor(clWhite);
    }
    std::vector<TMessage> Got;
    void Dispatch(TMessage& m) override {
        if (m.Msg == UM_THEMECHANGED) Got.push_back(m);
        TForm::Dispatch(m);
    }
    template <class T> T* Put(int l, int t, int w, int h, const AnsiString& caption = "") {
        auto* c = new T(this);
        c->SetParent(this);
        c->SetBounds(l, t, w, h);
        if (!caption.empty()) c->SetCaption(caption);
        return c;
    }
    std::unique_ptr<TBitmap> Picture() { return GrabControl(this); }
};

// Where the control lies on its form.
inline TRect Area(const TControl* c) {
    return c->BoundsRect();
}
