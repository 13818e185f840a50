#pragma once
// The 36 by 36 buttons of the main window's tool bar and the bars' drop buttons: a flat face that
// lights up under the mouse and a small drawn picture of the command.

#include "platform/vcl/controls.h"

enum TToolGlyph {
    tgToday, tgPrevWeek, tgNextWeek, tgInstructor, tgPupil, tgEditCell, tgTest, tgDelete, tgSeries,
    tgFilter, tgInvoices, tgPrint, tgSend, tgReceive, tgDrop
};

class TToolBtn : public TGraphicControl {
public:
    TToolBtn(TComponent* owner, TToolGlyph glyph);
    TToolGlyph Glyph() const { return fGlyph; }

protected:
    void Paint() override;
    void Dispatch(TMessage& m) override;

private:
    TToolGlyph fGlyph;
    bool fHot = false;
};
