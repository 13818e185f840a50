/*
 * Supplies the money dialogs with pictures, payment method lists, quiet reads of editors and knob
 * buttons. Most pieces have a fallback: a built-in list when the field has no items, a blank
 * picture or a button without a glyph when there is no theme. Knob strips are built on first use
 * and shared by later buttons of the same kind.
 */
#include "money/money_parts.h"

#include "data/dat_fields.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "face/face_bitmaps.h"
#include "face/face_theme.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcedit_db.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/resources.h"
#include "shell/dlg_assets.h"
#include "platform/vcl/stdctrls.h"

#include <memory>

namespace money_detail {

void LoadProgramPicture(TBitmap* bitmap, const AnsiString& name, int size) {
    std::string bytes;
    // The bytes are read just to learn whether the picture is registered; the loading below goes
    // by name.
    if (!FindResourceData(name, bytes)) RegisterShellAssets();
    TBitmap full;
    full.LoadFromResourceName(name);
    // Scaled pixel by pixel, so that the background stays the one transparent colour (the bottom-left
    // pixel) that a drawing of the picture leaves out.
    const int w = size > 0 ? size : full.Width(), h = size > 0 ? size : full.Height();
    bitmap->SetSize(w, h);
    // Whole-number division picks the source pixel and stays inside the picture: 48 pixels shown
    // at 32 read column 31 * 48 / 32 = 46 for the last one.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bitmap->Canvas()->SetPixel(x, y, full.Pixel(x * full.Width() / w, y * full.Height() / h));
    bitmap->SetTransparent(true);
}

// The caller owns the result and does not get null: without a usable knob it is an 11 x 11 bitmap
// with nothing drawn on it. Of the knob, just the top RImageHeight rows are copied.
std::unique_ptr<TBitmap> FilterMarkPicture() {
    auto picture = std::make_unique<TBitmap>();
    if (THEME && THEME->bkeFilter && THEME->bkeFilter->Width() > 0) {
        TBtnBitmap* knob = THEME->bkeFilter;
        const int w = knob->Width(), h = knob->RImageHeight();
        picture->SetSize(w, h);
        picture->Canvas()->CopyRect(TRect{0, 0, w, h}, knob->Canvas(), TRect{0, 0, w, h});
        picture->SetTransparent(true);
    } else {
        picture->SetSize(11, 11);
    }
    return picture;
}

void FillPayMethods(TComboBox* combo) {
    combo->SetMaxLength(20);
    TStrings* items = combo->Items();
    items->Clear();
    // No table, no field and an empty list all lead to the built-in methods below.
    const TStrings* list = TbInv && TbInv->PayMethod ? TbInv->PayMethod->RItems() : nullptr;
    if (list && list->Count() > 0) {
        for (int i = 0; i < list->Count(); ++i) items->Add(list->Strings(i));
        return;
    }
    for (const char* m : {"Cash", "Cheque", "Credit Card", "Debit Card", "PayPal", "Voucher", "Other"}) items->Add(m);
}

namespace {

// The items filled again, keeping what is typed.
void Refill(TComboBox* combo) {
    // Taken before the items are cleared and set again afterwards, so a text that is not in the
    // list survives too.
    const AnsiString typed = combo->Text();
    FillPayMethods(combo);
    combo->SetText(typed);
}

} // namespace

void RefillPayMethodsOnDrop(TComboBox* combo) {
    // Replaces an OnDropDown handler set earlier.
    combo->OnDropDown = [combo](TObject*) { Refill(combo); };
}

void EditPayMethods(TComboBox* combo) {
    // Without the field there is no list to edit, and the combo stays as it is.
    if (!TbInv || !TbInv->PayMethod) return;
    TbInv->PayMethod->EditItems();
    Refill(combo);
}

// The validity test comes first, so the variable is not touched when it fails; the three reads
// below follow the same order.
bool PeekInteger(TfcDbEditScroll* edit, int& value) { return edit->HasValidValue() && edit->TryGetAsInteger(value); }
bool PeekMoney(TfcDbEditScroll* edit, Currency& value) { return edit->HasValidValue() && edit->TryGetAsMoney(value); }
bool PeekMinutes(TfcDbEditScroll* edit, int& minutes) {
    return edit->HasValidValue() && edit->TryGetAsShortTime(minutes);
}
bool PeekDate(TfcDbEditScroll* edit, TDateTime& date) { return edit->HasValidValue() && edit->TryGetAsDate(date); }

void ShowTypedDate(TfcDbEditScroll* edit) {
    // The text passed in is ignored and made from the field's value; a null or missing field shows
    // as empty.
    edit->OnDisplayText = [edit](TObject*, AnsiString& text) {
        const TField* f = edit->Field();
        text = f && !f->IsNull() ? DateToStr(f->AsDateTime()) : AnsiString();
    };
}

namespace {

// The theme's knob strip (state images one below another) laid side by side, as tool buttons take them.
TBitmap* KnobStrip(TBitmap* knob, std::unique_ptr<TBitmap>& made) {
    // Once made, the strip is returned as it is and the knob is not read again.
    if (made) return made.get();
    made = std::make_unique<TBitmap>();
    // Four states are assumed: a knob of 16 x 64 gives h = 16 and a strip of 64 x 16, where state
    // 2 moves from y = 32 to x = 32.
    const int w = knob->Width(), h = knob->Height() / 4;
    made->SetSize(w * 4, h);
    for (int i = 0; i < 4; ++i)
        made->Canvas()->CopyRect(TRect{w * i, 0, w * (i + 1), h}, knob->Canvas(), TRect{0, h * i, w, h * (i + 1)});
    return made.get();
}

} // namespace

TfcToolBtn* KnobButton(TWinControl* parent, const char* name, int left, int top, const AnsiString& hint,
                       TKnobPicture picture) {
    auto* b = new TfcToolBtn(parent);
    if (THEME) {
        // Static, so the strips last for the whole run of the program. The knobs below must stand
        // in the order of TKnobPicture, whose value indexes both arrays.
        static std::unique_ptr<TBitmap> strips[3];
        TBitmap* knobs[] = {THEME->bkeFilter, THEME->bkeFind, THEME->bkeEllipsis};
        b->aGlyph()->SetPicture(KnobStrip(knobs[picture], strips[picture]));
        b->aGlyph()->SetBmpNum(gnEnabDisabOverPress);
        // Two pixels on each side leave 20 x 20 of the 24 x 24 button for the picture.
        for (auto set : {&TaGlyph::SetMarginLeft, &TaGlyph::SetMarginTop, &TaGlyph::SetMarginRight,
                         &TaGlyph::SetMarginBottom})
            (b->aGlyph()->*set)(2);
    }
    b->SetName(name);
    b->SetParent(parent);
    b->SetBounds(left, top, 24, 24);
    b->SetHint(hint);
    b->SetShowHint(true);
    return b;
}

} // namespace money_detail
