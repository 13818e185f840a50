/*
 * Does small jobs the windows for people have in common: it loads and clears pictures, joins the
 * two parts of a name, asks questions and lays out links and buttons. The functions keep no state
 * of their own; they read the global data module, the name order and the main form at the time of
 * the call. Field pictures take the same path as picture files, so both are cleared and framed
 * alike.
 */
#include "people/people_util.h"

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"

#include "data/dat_fields.h"
#include "data/dm_data.h"
#include "data/net_seam.h"
#include "face/face_theme.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_ui.h"
#include "foundation/thumbs.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/extctrls.h"
#include "shell/admin_seam.h"

namespace people_detail {

TComponent* ModalOwner() {
    return Application->MainForm() ? static_cast<TComponent*>(Application->MainForm()) : Application;
}

bool ShowPictureFile(const AnsiString& fileName, TImage* image, int width) {
    if (!image) return false;
    THourglass wait;
    if (!fileName.empty()) FitImage(fileName, image, width);
    // Runs for an empty name too, so that a person without a picture does not keep the previous
    // one's; grey is the frame colour while there is no data module.
    return SetImageAfterScroll(fileName, image, DM ? DM->ImgFrame : TColor(0x00C0C0C0));
}

bool ShowFieldPicture(TField* imageField, TImage* image, int width) {
    // The cast gives null both for a missing field and for one of another type; either goes on as
    // an empty file name.
    auto* img = dynamic_cast<TImageField*>(imageField);
    return ShowPictureFile(img ? img->GetFileName() : AnsiString(), image, width);
}

AnsiString OrderedName(const AnsiString& name1, const AnsiString& name2) {
    const AnsiString a = Trim(TDM_Base::GetNameOrder() == 1 ? name2 : name1);
    const AnsiString b = Trim(TDM_Base::GetNameOrder() == 1 ? name1 : name2);
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + " " + b;
}

bool WarningYNHeading(const AnsiString& heading, const AnsiString& text) {
    return WarningYN(heading + "\x01" + text);
}

// Only an answer of 1 from the Switchboard counts as success; declining the question leaves before
// it is contacted.
void ResetGlobalCounter() {
    if (!Ask(Format("The first %d numbers are reserved for instructors who do not use Ruvo.\r\rIf you reset temporary "
                    "ID counter, the current diaries can clash with the diaries you created earlier.\r\rIt is not "
                    "recommended to reset temporary ID counter unless the ID has reached number %d and you want to "
                    "start a completely new diary.",
                    {2000, 2000})))
        return;
    // The reset is asked for on behalf of the plug-in's account when a plug-in is installed.
    if (DataNetNeighbour().SWB_GetDummy(-1, AdminNeighbour().PlugInAccountName()) == 1)
        Inform("Counter has been successfully reset");
    else
        Warning("Error contacting Diary Switchboard Server. Please try again.");
}

void SetLinkLines(TfcLink* link, const AnsiString& caption, int width, bool shiftBelow) {
    int lines = 1;
    // For "One|Two|Three" lines is 3: the link becomes 16 * 3 + 2 = 50 pixels high and the
    // controls below move by 20 * 2 = 40.
    for (char c : caption) lines += c == '|' ? 1 : 0;
    if (TWinControl* parent = link->Parent(); shiftBelow && parent && lines > 1)
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            if (c != link && c->Tag() >= 0 && c->Tag() == link->Tag() && c->Top() > link->Top())
                c->SetTop(c->Top() + 20 * (lines - 1));
        }
    link->aCaption()->SetMultiLine(lines > 1);
    link->SetAutoSize(false);
    link->SetCaption(StringReplace(caption, "|", "\r", rfReplaceAll));
    link->SetBounds(link->Left(), link->Top(), width, 16 * lines + 2);
}

TfcButton* PlaceLowButton(TWinControl* parent, TComponent* owner, const char* name, const AnsiString& caption,
                          int left, int top, int width) {
    auto* button = Place<TfcButton>(parent, owner, name, -1, left, top, width, 24);
    button->SetButtonSize(btn97x24);
    button->SetOwnWidth(true);
    // Given again after the size preset, so that the caller's width and the height of 24 have the
    // last word.
    button->SetBounds(left, top, width, 24);
    button->SetCaption(caption);
    return button;
}

} // namespace people_detail
