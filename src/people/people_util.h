#pragma once
// Small helpers the pupil and instructor windows share: pictures of a person's image field, names in
// the program's name order, and the Yes/No questions with a heading.

#include <functional>

#include "platform/dataset/db.h"
#include "platform/rtl/types.h"
#include "platform/vcl/controls.h"

class TField;
class TImage;
class TWinControl;
class TControl;
class TfcLink;
class TfcButton;

namespace people_detail {

// The owner of a modal window: the main window, or the application when there is none.
TComponent* ModalOwner();

// A control of the owner on the parent at the place; its Tag names the pages of a paged parent it shows
// on (-1: every page).
template <class T>
T* Place(TWinControl* parent, TComponent* owner, const char* name, std::intptr_t tag, int left, int top, int width,
         int height) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    c->SetTag(tag);
    return c;
}

// A low themed push button of its own width (one of a row of short captions) on the parent.
TfcButton* PlaceLowButton(TWinControl* parent, TComponent* owner, const char* name, const AnsiString& caption,
                          int left, int top, int width);

// Watches the current row of a data source: OnRow runs whenever the row may have changed (a scroll, a
// locate, a refresh, the dataset opened or closed).
class TRowWatch : public TDataLink {
public:
    std::function<void()> OnRow;

protected:
    void ActiveChanged() override { Fire(); }
    void DataSetChanged() override { Fire(); }
    void DataSetScrolled(int) override { Fire(); }

private:
    void Fire() {
        if (OnRow) OnRow();
    }
};

// Shows the picture named by the image field (a TImageField of the data layer) in the image, fitted to
// the width and framed with the diary's frame colour; a missing field or file clears the picture. True
// when a picture was shown.
bool ShowFieldPicture(TField* imageField, TImage* image, int width);
// Shows the picture file in the image fitted to the width; false (picture cleared) when it is missing.
bool ShowPictureFile(const AnsiString& fileName, TImage* image, int width);
// "first last" for the name order 0, "last first" for 1; a missing part leaves no blank.
AnsiString OrderedName(const AnsiString& name1, const AnsiString& name2);
// The link's caption as lines: each "|" of the caption breaks its line, and the link is as high as its
// lines (16 pixels each) at the width given. With shiftBelow the controls of its page below it (same parent
// and tag; not those shown on every page) move down by the rows its extra lines take (20 pixels a row).
void SetLinkLines(TfcLink* link, const AnsiString& caption, int width, bool shiftBelow = false);
// A warning question with its own heading; true for Yes.
bool WarningYNHeading(const AnsiString& heading, const AnsiString& text);
// Asks, then has the Switchboard reset the global counter of temporary instructor numbers, and says how
// it went.
void ResetGlobalCounter();

} // namespace people_detail
