/*
 * Shows the picture of the current record and lets the user search, turn, resize, replace or mail
 * it. A move of the dataset comes in through its AfterScroll hook and ends in ShowImage, which
 * reloads the file, fits the control and clears fModified. Turning and resizing set fModified
 * after the picture is in place, and AskSaveChanges looks at it before the record moves or the
 * window closes. Long runs share fBusy: they poll it between records, and the Exit button clears
 * it to stop them. The constructor borrows handlers of the dataset, the field and the application,
 * and the destructor gives them back.
 */
#include "people/imageman.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "foundation/filethumb.h"
#include "foundation/fn_canvas.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/thumbs.h"
#include "people/pickemail.h"
#include "people/pickpup.h"
#include "people/people_util.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "shell/cc_users.h"
#include "shell/codeprint.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_input.h"
#include "shell/dlg_progress.h"
#include "shell/main_form.h"

using people_detail::Place;

namespace {

constexpr const char* kHelp = "Q_2300-Images_Manager.htm";
constexpr int kTransmissionSide = 500;
constexpr int kMinHeight = 492;
constexpr int kNameWidth = 409;
// FrameColor compares the stored frame colour with this value and hands out clNone for it, so it
// must not be passed on as a real colour.
constexpr TColor kNoFrame = TColor(0x1FFFFFFF);

// Without the data module the frame falls back to the grey 0x00C0C0C0, the same default that
// bImageFrameClick offers in its colour dialog.
TColor FrameColor() {
    const TColor color = DM ? DM->ImgFrame : TColor(0x00C0C0C0);
    return color == kNoFrame ? clNone : color;
}

// The pixel size of the picture file; false when it has none that can be read.
bool PictureSize(const AnsiString& file, int& width, int& height) {
    // Both sides are zeroed first, so a caller that ignores the result still sees 0 x 0 after an
    // early return.
    width = height = 0;
    if (file.empty()) return false;
    Word w = 0, h = 0;
    try {
        if (!GetImageSize(file, w, h)) return false;
    } catch (const std::exception&) {
        return false;
    }
    width = w;
    height = h;
    // A zero side counts as unreadable. ShowImage divides one side by the other and relies on this
    // test.
    return w > 0 && h > 0;
}

// Instructors are told from pupils by the identity of the dataset. When TbOvu is not there the
// answer is false and the window treats the records as pupils.
bool IsInstructors(TDataSet* dataSet) {
    return TbOvu && dataSet == TbOvu->DataSet();
}

} // namespace

// The dataset is taken from the field, so a null field leaves both pointers null; the methods that
// touch them test for that first.
TFImageMan::TFImageMan(TComponent* owner, TImageField* field)
    : TFBaseWinCpp(owner, 3), fField(field), fDataSet(field ? field->DataSet() : nullptr) {
    TAutoBusy hourglass;
    SetName("FImageMan");
    SetHelpTopic(kHelp);
    SetBorderStyle(bsSizeable);
    SetClientWidth(821);
    SetClientHeight(kMinHeight);
    Constraints().MinHeight = kMinHeight;
    ApplyConstraints();
    // The caption names the field as the main menu's item does.
    AnsiString caption = "Image Processor";
    if (TCustomForm* main = Application->MainForm()) {
        const char* item = IsInstructors(fDataSet) ? (TbOvu && fField == TbOvu->ImgCar ? "CarImages1" : "OvuImages1")
                                                   : "PupImages1";
        // The caption stays the bare "Image Processor" when the main form has no such menu item.
        // The ampersands that mark menu shortcuts are removed, so "&Photos" would be added as
        // "Photos".
        if (auto* menuItem = dynamic_cast<TMenuItem*>(main->FindComponent(item)))
            caption += " - " + StringReplace(menuItem->Caption(), "&", "", rfReplaceAll);
    }
    SetCaption(caption);

    PanTop = Place<TPanel>(this, this, "PanTop", -1, 0, 0, ClientWidth(), 34);
    PanTop->SetAlign(alTop);
    PanTop->SetBevelOuter(bvNone);
    Label1 = Place<TfcLabel>(PanTop, this, "Label1", -1, 6, 10, 44, 16);
    Label1->SetCaption("Name:");
    RecordCombo = Place<TfcEditEllipsis>(PanTop, this, "RecordCombo", -1, 52, 6, kNameWidth, 22);
    RecordCombo->SetReadOnly(true);
    RecordCombo->SetKnopkaKind(knopEllipsis);
    // The box is read-only, so its button and a double click both open the picker instead of
    // letting a name be typed.
    RecordCombo->OnKnopkaClick = [this](TObject* s) { RecordComboKnopkaClick(s); };
    RecordCombo->OnDblClick = [this](TObject* s) { RecordComboKnopkaClick(s); };
    PanNav = Place<TPanel>(PanTop, this, "PanNav", -1, ClientWidth() - 300, 0, 300, 34);
    PanNav->SetAlign(alRight);
    PanNav->SetBevelOuter(bvNone);
    int left = 4;
    // The slot refers to the member pointer itself, so filling it in the loop below sets NavFirst
    // to NavLast.
    struct TNav {
        TfcButton*& slot;
        const char* name;
        const char* caption;
        const char* hint;
        Word key;
    } navs[] = {{NavFirst, "NavFirst", "<<", "First record - F5 key", VK_F5},
                {NavPrev, "NavPrev", "<", "Previous record - F6 key", VK_F6},
                {NavNext, "NavNext", ">", "Next record - F7 key", VK_F7},
                {NavLast, "NavLast", ">>", "Last record - F8 key", VK_F8}};
    for (TNav& n : navs) {
        // The row of arrows and Help fits the panel with low buttons of their own width.
        n.slot = people_detail::PlaceLowButton(PanNav, this, n.name, n.caption, left, 5, 52);
        n.slot->SetHint(n.hint);
        n.slot->SetShowHint(true);
        // The key is copied for the click handler: n refers to a local array that is gone when the
        // constructor returns, while the handler lives as long as the button.
        const Word key = n.key;
        n.slot->OnClick = [this, key](TObject*) { NavigateByKey(key); };
        left += 56;
    }
    HelpTopic = people_detail::PlaceLowButton(PanNav, this, "HelpTopic", "Help", left + 4, 5, 64);
    HelpTopic->OnClick = [this](TObject* s) { web_HelpTopicClick(s); };

    SBar = Place<TStatusBar>(this, this, "SBar", -1, 0, kMinHeight - 22, ClientWidth(), 22);
    SBar->SetAlign(alBottom);
    // ShowImage writes these panels by index, 0 for the shown size up to 3 for the file name, so
    // their order here must match.
    for (auto [width, text] : {std::pair{210, "Image size: 0 x 0 pixels"}, std::pair{210, "Actual size: 0 x 0 pixels"},
                               std::pair{200, "File size: 0 bytes"}, std::pair{250, "File name:"}}) {
        TStatusPanel* panel = SBar->AddPanel();
        panel->SetWidth(width);
        panel->SetText(text);
    }

    Panel2 = Place<TPanel>(this, this, "Panel2", -1, ClientWidth() - 221, 34, 221, kMinHeight - 56);
    Panel2->SetAlign(alRight);
    Panel2->SetBevelOuter(bvNone);
    Panel3 = Place<TPanel>(Panel2, this, "Panel3", -1, 0, Panel2->Height() - 44, 221, 44);
    Panel3->SetAlign(alBottom);
    Panel3->SetBevelOuter(bvNone);
    BtnOK = Place<TfcButton>(Panel3, this, "BtnOK", -1, 110, 8, 100, 28);
    BtnOK->SetCaption("Exit");
    BtnOK->SetCancel(true);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    LeafMenu1 = Place<TLeafMenu>(Panel2, this, "LeafMenu1", -1, 0, 0, 221, Panel2->Height() - 44);
    LeafMenu1->SetAlign(alClient);
    LeafMenu1->SetAnimationDelay(0);
    TStringList pages;
    for (const char* page : {"Search", "Rotate", "Size", "File"}) pages.Add(page);
    LeafMenu1->SetPageNames(pages);
    // The menu page cannot be changed while a search or "Resize All" is running.
    LeafMenu1->BeforePageChange = [this](TObject*, int, int, bool& allow) { allow = !fBusy; };

    // The links of a page stand below the page's bar.
    const auto link = [this](TfcLink*& slot, const char* name, const char* caption, int page, int row,
                             void (TFImageMan::*click)(TObject*)) {
        // The top is counted from the page's own bar. With a title height of 24, page 1 and row 2
        // give 2 * 24 + 10 + 2 * 20 = 98.
        slot = Place<TfcLink>(LeafMenu1, this, name, page, 14, (page + 1) * LeafMenu1->TitleHeight() + 10 + row * 20,
                              180, 18);
        slot->SetCaption(caption);
        slot->OnClick = [this, click](TObject* s) { (this->*click)(s); };
    };
    FindImage = Place<TfcRadio>(LeafMenu1, this, "FindImage", 0, 14, LeafMenu1->TitleHeight() + 10, 90, 18);
    FindImage->SetCaption("Images");
    // Both radios share group 1, which makes them alternatives. Index 0, "Images", is selected at
    // the start, and SearchImage reads the choice from FindEmpty.
    FindImage->SetRadioGroup(1);
    FindImage->WRadioIndex(0);
    FindEmpty = Place<TfcRadio>(LeafMenu1, this, "FindEmpty", 0, 110, LeafMenu1->TitleHeight() + 10, 100, 18);
    FindEmpty->SetCaption("No Images");
    FindEmpty->SetRadioGroup(1);
    FindEmpty->WRadioIndex(1);
    FindImage->SetRadioIndex(0);
    // The four search links pass no method, and the handler that link installs would call through
    // that null pointer. The OnClick assignments below must therefore replace it on all four.
    link(SearchFirst, "SearchFirst", "First", 0, 2, nullptr);
    link(SearchPrev, "SearchPrev", "Pevious", 0, 3, nullptr);
    link(SearchNext, "SearchNext", "Next", 0, 4, nullptr);
    link(SearchLast, "SearchLast", "Last", 0, 5, nullptr);
    // The direction says where to go on after the first move: "First" starts at the first record
    // and scans forward, "Last" starts at the last one and scans backward.
    SearchFirst->OnClick = [this](TObject*) { SearchImage(+1, VK_F5); };
    SearchPrev->OnClick = [this](TObject*) { SearchImage(-1, VK_F6); };
    SearchNext->OnClick = [this](TObject*) { SearchImage(+1, VK_F7); };
    SearchLast->OnClick = [this](TObject*) { SearchImage(-1, VK_F8); };
    link(bRotateRight, "bRotateRight", "Rotate Right 90\xB0", 1, 0, &TFImageMan::bRotateRightClick);
    link(bRotateLeft, "bRotateLeft", "Rotate Left 90\xB0", 1, 1, &TFImageMan::bRotateLeftClick);
    link(bFlipHorz, "bFlipHorz", "Flip Horizontally", 1, 2, &TFImageMan::bFlipHorzClick);
    link(bFlipVert, "bFlipVert", "Flip Vertically", 1, 3, &TFImageMan::bFlipVertClick);
    link(ResetBtn, "ResetBtn", "Reset", 1, 5, &TFImageMan::ResetBtnClick);
    link(ImgLink3, "ImgLink3", "Save Image", 1, 6, &TFImageMan::SaveBtnClick);
    link(bOriginalSize, "bOriginalSize", "Original Size", 2, 0, &TFImageMan::bOriginalSizeClick);
    link(bSetSize, "bSetSize", "Reduce Size", 2, 1, &TFImageMan::bSetSizeClick);
    link(bTransmissionSize, "bTransmissionSize", "Transmission Size", 2, 2, &TFImageMan::bTransmissionSizeClick);
    link(bResizeAll, "bResizeAll", "Resize All", 2, 3, &TFImageMan::bResizeAllClick);
    link(ImgLink1, "ImgLink1", "Save Image", 2, 5, &TFImageMan::SaveBtnClick);
    link(BtnSelect, "BtnSelect", "Select an Image", 3, 0, &TFImageMan::BtnSelectClick);
    link(BtnDelete, "BtnDelete", "Delete", 3, 1, &TFImageMan::BtnDeleteClick);
    link(bImageFrame, "bImageFrame", "Image Frame", 3, 2, &TFImageMan::bImageFrameClick);
    link(BtnEdit, "BtnEdit", "Edit in external program", 3, 3, &TFImageMan::BtnEditClick);
    link(BtnExplorer, "BtnExplorer", "Open storage directory", 3, 4, &TFImageMan::BtnExplorerClick);
    link(BtnEmail, "BtnEmail", "E-mail the image to...", 3, 5, &TFImageMan::BtnEmailClick);
    LeafMenu1->MovePages(3);

    Panel1 = Place<TPanel>(this, this, "Panel1", -1, 0, 34, ClientWidth() - 221, kMinHeight - 56);
    Panel1->SetAlign(alClient);
    Panel1->SetBevelOuter(bvNone);
    Image1 = Place<TImage>(Panel1, this, "Image1", -1, 8, 8, 300, 200);
    Image1->SetProportional(true);
    Image1->OnDblClick = [this](TObject* s) { BtnSelectClick(s); };

    if (fDataSet) {
        // The former handler is kept for three uses: DataSetAfterScroll calls it after showing the
        // picture, SearchImage puts it back during a scan, and the destructor restores it.
        fFormerAfterScroll = fDataSet->AfterScroll;
        fDataSet->AfterScroll = [this](TDataSet* ds) { DataSetAfterScroll(ds); };
    }
    if (fField) {
        // While the window is open, a picture the field wants to move to the server goes through
        // the session, and without a session nothing is sent.
        fFormerMoveToServer = fField->OnMoveToServer;
        fField->OnMoveToServer = [](TImageField*, const AnsiString& file, const AnsiString& name) {
            if (SESN) SESN->UploadImage(file, name);
        };
    }
    // The idle hook is application-wide, so the former one is kept; AppIdle calls it first and the
    // destructor restores it.
    fFormerIdle = Application->OnIdle;
    Application->OnIdle = [this](TObject* s, bool& done) { AppIdle(s, done); };
    OnResize = [this](TObject* s) { FormResize(s); };
    OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
    OnKeyDown = [this](TObject* s, Word& key, TShiftState shift) { FormKeyDown(s, key, shift); };
    // The first picture is shown last, because ShowImage measures and writes the controls built
    // above.
    ShowImage();
    SetNameBoxWidth();
}

TFImageMan::~TFImageMan() {
    // The dataset, the field and the application can outlive this window. The dataset and idle
    // handlers capture this, so leaving them in place would call into a destroyed object.
    if (fDataSet) fDataSet->AfterScroll = fFormerAfterScroll;
    if (fField) fField->OnMoveToServer = fFormerMoveToServer;
    Application->OnIdle = fFormerIdle;
}

AnsiString TFImageMan::PictureFile() const {
    // Covers a missing field, a closed or empty dataset and a null field value. A name returned
    // here does not prove that the file exists; HavePicture checks that as well.
    if (!fField || !fDataSet || !fDataSet->Active() || fDataSet->IsEmpty() || fField->IsNull()) return AnsiString();
    return fField->GetFileName();
}

bool TFImageMan::HavePicture() const {
    const AnsiString file = PictureFile();
    // A record that names a file which is no longer on disk gets the same warning as a record
    // without a picture.
    if (!file.empty() && FileExists(file)) return true;
    Warning("There is no image for this record");
    return false;
}

void TFImageMan::SetNameBoxWidth() {
    // The box is placed whole: its own position is inside the frame it draws.
    RecordCombo->SetBounds(52, 6, std::min(PanTop->ClientWidth() - PanNav->Width() - 60, kNameWidth), 22);
}

bool TFImageMan::NeedsTransmissionChange(int width, int height, const AnsiString& extension) {
    // A 500 x 500 "JPG" passes as it is, while 501 x 300 "jpg" and 400 x 300 "bmp" need
    // converting. The text is compared whole, so "jpeg" is converted too.
    return width > kTransmissionSide || height > kTransmissionSide || LowerCase(extension) != "jpg";
}

void TFImageMan::ShowImage() {
    TAutoBusy hourglass;
    const AnsiString file = PictureFile();
    int w = 0, h = 0;
    const bool known = PictureSize(file, w, h);
    bool landscape = true;
    double ratio = 1.5;
    Int64 bytes = 0;
    if (known) {
        // The ratio is the longer side over the shorter, so it is never below 1: 800 x 600 gives
        // landscape and 1.33, 600 x 800 gives portrait and 1.33. A square picture counts as
        // portrait with ratio 1.
        landscape = h < w;
        ratio = landscape ? double(w) / h : double(h) / w;
        bytes = std::max<Int64>(0, FileSize(file));
    } else
        w = h = 0;

    // The picture area keeps the picture's proportions inside the panel, a margin all round.
    const int margin = Image1->Left();
    const int panelW = Panel1->ClientWidth(), panelH = Panel1->ClientHeight();
    // A control standing the other way round is turned first.
    int width = Image1->Width(), height = Image1->Height();
    if ((landscape && height > width) || (!landscape && width > height)) std::swap(width, height);
    FitRect(width, height, panelW, panelH, margin, ratio, landscape);
    // The sides are kept between 32 and 2048 whatever the panel's size, so a very small window
    // still leaves a control with a visible area.
    width = std::clamp(width, 32, 2048);
    height = std::clamp(height, 32, 2048);
    Image1->SetBounds(margin, Image1->Top(), width, height);
    SetImageAfterScroll(file, Image1, FrameColor());

    SBar->Panels(0)->SetText(Format("Image Size: %d x %d pixels", {Image1->Width(), Image1->Height()}));
    SBar->Panels(1)->SetText(Format("Actual Size: %d x %d pixels", {w, h}));
    SBar->Panels(2)->SetText(Format("File Size: %s bytes", {FormatNumber(bytes)}));
    SBar->Panels(3)->SetText("File Name: " + (fField && fDataSet && fDataSet->Active() ? fField->DisplayText() : AnsiString()));
    if (fDataSet && fDataSet->Active() && !fDataSet->IsEmpty())
        RecordCombo->SetText(Trim(fDataSet->FieldByName("Name1")->AsString() + " " + fDataSet->FieldByName("Name2")->AsString()));
    else
        RecordCombo->SetText(AnsiString());
    // What is shown now comes from the file, so nothing is unsaved. Code that shows a picture and
    // wants it saved must set the flag after this call, as bSetSizeClick does.
    fModified = false;
}

void TFImageMan::DataSetAfterScroll(TDataSet* dataSet) {
    // ShowImage replaces the shown picture and clears fModified, so the question about saving has
    // to come before the move, as in NavigateByKey.
    ShowImage();
    if (fFormerAfterScroll) fFormerAfterScroll(dataSet);
}

void TFImageMan::FormResize(TObject*) {
    // Resizing before the first idle is ignored, and later steps of one drag change nothing more.
    // The picture is not refitted here: the flag leaves that to AppIdle, which spares a reload of
    // the file at each step.
    if (!fIdleSeen || fResizing) return;
    RecordCombo->SetVisible(false);
    Label1->SetVisible(false);
    PanTop->SetCaption("  Resizing Image");
    fResizing = true;
}

void TFImageMan::AppIdle(TObject* sender, bool& done) {
    // The former handler runs first, but its answer in done is overwritten below. The first idle
    // only sets fIdleSeen, which lets FormResize start working.
    if (fFormerIdle) fFormerIdle(sender, done);
    if (fIdleSeen && fResizing) FitNow();
    done = true;
    fIdleSeen = true;
}

void TFImageMan::FitNow() {
    // This undoes what FormResize hid or wrote in the top panel, and is harmless when FormResize
    // never ran. Clearing fResizing here also keeps the next idle from fitting a second time.
    ShowImage();
    PanTop->SetCaption(AnsiString());
    RecordCombo->SetVisible(true);
    Label1->SetVisible(true);
    SetNameBoxWidth();
    fResizing = false;
}

void TFImageMan::SetImageAreaSize(int pixels) {
    const int frameW = Width() - ClientWidth(), frameH = Height() - ClientHeight();
    // With the constructor's measures, 500 pixels give a client width of 2 * 8 + 500 + 221 = 737
    // and a height of 2 * 8 + 500 + 34 + 22 = 572. For 400 the height would be 472, so kMinHeight,
    // 492, applies.
    const int width = 2 * Image1->Left() + pixels + Panel2->Width() + frameW;
    const int height = std::max(kMinHeight + frameH, frameH + 2 * Image1->Top() + pixels + PanTop->Height() + SBar->Height());
    TRect rect(Left(), Top(), Left() + width, Top() + height);
    // When no screen size function is set, the wanted size stands in for the screen and nothing is
    // cut.
    const TSize screen = PrimaryScreenSize ? PrimaryScreenSize() : TSize{width, height};
    if (screen.cx < width || screen.cy < height) {
        Inform("The image is too large. The size is reduced.");
        rect.Right = rect.Left + std::min(width, int(screen.cx));
        rect.Bottom = rect.Top + std::min(height, int(screen.cy));
    }
    RectInScreen(rect);
    SetBounds(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
    // The picture is fitted at the next idle, unless the caller does it at once with FitNow.
    fResizing = true;
}

bool TFImageMan::SaveImage() {
    TAutoBusy hourglass;
    if (!fField || !fDataSet || !fDataSet->Active() || fDataSet->IsEmpty()) return false;
    const AnsiString base = fField->GetFileNameOnly();
    // In a remote session the picture is written to the local image cache, otherwise to the
    // field's own image folder.
    AnsiString folder;
    if (RemoteSesn)
        Dat::GetCacheImagesDir(folder);
    else
        folder = fField->GetImagePath();
    if (base.empty() || folder.empty()) return false;
    // The former name is taken before the field is changed below, since PictureFile asks the field
    // for it.
    const AnsiString former = PictureFile();
    const AnsiString target = AddSlash(folder) + base + ".jpg";
    // The picture is written beside its place first: a failed write leaves the record and the former
    // picture as they were.
    const AnsiString temporary = AddSlash(folder) + base + "-saving.jpg";
    ForceDirectories(folder);
    try {
        Image1->Picture()->Bitmap()->SaveToFile(temporary);
    } catch (const std::exception& e) {
        DeleteFile(temporary);
        ErrorMsg(AnsiString(e.what()));
        return false;
    }
    if (!Dat::Edit(fDataSet)) {
        DeleteFile(temporary);
        return false;
    }
    // The field holds just the extension; the base name came from GetFileNameOnly above.
    // NeedsTransmissionChange is later given this text.
    fField->SetAsString("jpg");
    if (TField* stamp = fField->ImgStampField()) {
        // The stamp is the new file's time, which the rename below keeps.
        const TDateTime when = GetFileD4(temporary);
        // A zero time means that none could be read, so the stamp is emptied instead of holding a
        // meaningless date.
        if (when == 0)
            stamp->Clear();
        else
            stamp->SetAsDateTime(when);
    }
    // The new picture takes the place of the former one only once the record is written: a refused post
    // leaves the record and its picture as they were.
    if (!Dat::Post(fDataSet)) {
        DeleteFile(temporary);
        return false;
    }
    if (std::rename(ToOSPath(temporary).c_str(), ToOSPath(target).c_str()) != 0) {
        // The reason is read before DeleteFile, which could change errno.
        const AnsiString reason = std::strerror(errno);
        DeleteFile(temporary);
        ErrorMsg("Cannot save the picture " + target + "\r" + reason);
        return false;
    }
    // A former "12.bmp" is removed once "12.jpg" is in place. When both names are the same apart
    // from case, the rename has already replaced the file and deleting it would lose the new
    // picture.
    if (!former.empty() && !SameText(former, target)) DeleteFile(former);
    // The new picture has still to travel to the other computers; a server diary gets it at once.
    FileSetAttr(target, faArchive);
    if (SESN) SESN->UploadImage(target, ExtractFileName(target));
    fModified = false;
    ShowImage();
    return true;
}

bool TFImageMan::AskSaveChanges() {
    if (!fModified) return true;
    const int answer = AskYNC("The image was modified. Would you like to save it?");
    // Cancel leaves the flag set, so the question comes again at the next move. After No the flag
    // is cleared, and the step that follows does not ask twice.
    if (answer == idCancel) return false;
    if (answer == idYes) SaveImage();
    fModified = false;
    return true;
}

bool TFImageMan::NavigateByKey(Word key) {
    // The question comes before the move, because the scroll replaces the shown picture. A move
    // that meets the end of the records still returns true; SearchImage finds the end through Bof
    // and Eof.
    if (!fDataSet || !fDataSet->Active() || !AskSaveChanges()) return false;
    switch (key) {
    case VK_F5: fDataSet->First(); break;
    case VK_F6: fDataSet->Prior(); break;
    case VK_F7: fDataSet->Next(); break;
    case VK_F8: fDataSet->Last(); break;
    default: return false;
    }
    return true;
}

void TFImageMan::FormCloseQuery(TObject* sender, bool& canClose) {
    TFBaseWinCpp::FormCloseQuery(sender, canClose);
    // The base class decides first. During a run the window refuses to close, so the loop does not
    // lose the object it works on; the user has to cancel the run before leaving.
    if (canClose) canClose = !fBusy && AskSaveChanges();
}

void TFImageMan::FormKeyDown(TObject* sender, Word& key, TShiftState shift) {
    if (key == VK_F5 || key == VK_F6 || key == VK_F7 || key == VK_F8) {
        NavigateByKey(key);
        // A zero key marks the stroke as handled, and the base class does not see these four keys.
        key = 0;
        return;
    }
    TFBaseWinCpp::FormKeyDown(sender, key, shift);
}

void TFImageMan::BtnOKClick(TObject*) {
    // During a run the button reads "Cancel" and just clears the flag; the loop notices it after
    // its next ProcessMessages. The progress window of "Resize All" calls this method for the same
    // purpose.
    if (fBusy) {
        fBusy = false;
        BtnOK->SetCaption("Exit");
        return;
    }
    SetModalResult(mrOk);
}

void TFImageMan::RecordComboKnopkaClick(TObject*) {
    if (!AskSaveChanges() || !fDataSet) return;
    if (IsInstructors(fDataSet)) {
        // The picker starts from the current record's key, and the move is made only when the user
        // confirms a choice. The scroll hook then shows the picture.
        int ovu = TbOvu->OvuID->AsInteger();
        if (PickOvuID(ovu)) TbOvu->SelectInstructor(ovu);
    } else if (TbPup) {
        AnsiString pupil = TbPup->SIDField->AsString();
        if (PickPupilSID(pupil)) TbPup->SelectPupil(pupil);
    }
}

void TFImageMan::BtnSelectClick(TObject*) {
    if (DbUsers && DbUsers->rAccessDenied()) return;
    if (fField && fField->SelectImage()) ShowImage();
}

void TFImageMan::BtnDeleteClick(TObject*) {
    if (DbUsers && DbUsers->rAccessDenied()) return;
    // The test is on the name and not on the file, unlike HavePicture, so a record whose picture
    // file has vanished can still be cleared.
    if (PictureFile().empty()) {
        Warning("There is no image for this record");
        return;
    }
    if (!Dat::Edit(fDataSet)) return;
    fField->Clear();
    Dat::Post(fDataSet);
    ShowImage();
}

void TFImageMan::BtnEditClick(TObject*) {
    if (DbUsers && DbUsers->rAccessDenied()) return;
    if (HavePicture()) DoShellExecute(seoOpen, PictureFile());
}

void TFImageMan::BtnExplorerClick(TObject*) {
    if (HavePicture()) DoShellExecute(seoExplore, fField->GetImagePath());
}

void TFImageMan::BtnEmailClick(TObject*) {
    if (!HavePicture()) return;
    // The position and the file name are taken before the recipients are picked, so the attachment
    // belongs to the record on view. The position is put back afterwards if it is still valid.
    const TBookmark mark = fDataSet->GetBookmark();
    const AnsiString file = PictureFile();
    TMailList list;
    if (PickEmailRecipients(list, AnsiString())) {
        TStringList attachments;
        attachments.Add(file);
        SendEmailToList(list, AnsiString(), AnsiString(), &attachments);
    }
    if (fDataSet->BookmarkValid(mark)) fDataSet->GotoBookmark(mark);
}

void TFImageMan::bImageFrameClick(TObject*) {
    TColor color = DM ? DM->ImgFrame : TColor(0x00C0C0C0);
    // Without the data module there is nowhere to keep the colour, so the choice is dropped.
    if (!SelectColor(color) || !DM) return;
    DM->ImgFrame = color;
    SetImageAfterScroll(PictureFile(), Image1, FrameColor());
}

void TFImageMan::ClampImageToPanel() {
    // The 16 pixels are a margin of 8 on either side. In a panel of 600 x 436 a control of 300 x
    // 500 becomes 300 x 420; the bitmap is not touched, and the proportional setting keeps its
    // shape inside the control.
    Image1->SetWidth(std::min(Image1->Width(), Panel1->ClientWidth() - 16));
    Image1->SetHeight(std::min(Image1->Height(), Panel1->ClientHeight() - 16));
}

namespace {
// The control takes the turned or mirrored picture at the picture's new size.
void Transform(TImage* image, void (*how)(TBitmap&, TBitmap&)) {
    // The result is built in a bitmap of its own, because the source is still being read. A 300 x
    // 200 bitmap turned by 90 degrees gives a control of 200 x 300, which the callers that rotate
    // then clamp to the panel.
    TBitmap result;
    how(*image->Picture()->Bitmap(), result);
    image->SetBounds(image->Left(), image->Top(), result.Width(), result.Height());
    image->Picture()->Bitmap()->Assign(result);
    image->Invalidate();
}
} // namespace

void TFImageMan::bRotateRightClick(TObject*) {
    Transform(Image1, &RotateRight);
    ClampImageToPanel();
    fModified = true;
}

void TFImageMan::bRotateLeftClick(TObject*) {
    Transform(Image1, &RotateLeft);
    ClampImageToPanel();
    fModified = true;
}

void TFImageMan::bFlipHorzClick(TObject*) {
    Transform(Image1, &FlipHorz);
    // Mirroring does not swap the sides, so no clamp follows as it does after a rotation.
    fModified = true;
}

void TFImageMan::bFlipVertClick(TObject*) {
    Transform(Image1, &FlipVert);
    fModified = true;
}

void TFImageMan::ResetBtnClick(TObject*) {
    // Reloading the file throws away unsaved turns and mirrorings, and clears fModified without
    // asking.
    ShowImage();
}

void TFImageMan::SaveBtnClick(TObject*) {
    if (Ask(Format("Save the image\nImage Size: %d x %d pixels", {Image1->Width(), Image1->Height()}))) SaveImage();
}

void TFImageMan::bOriginalSizeClick(TObject*) {
    int w = 0, h = 0;
    if (!PictureSize(PictureFile(), w, h)) {
        ErrorMsg("Image Format Error");
        return;
    }
    // The picture area is made square, so the longer side decides: 640 x 480 asks for 640. The fit
    // itself waits for the next idle.
    SetImageAreaSize(std::max(w, h));
}

void TFImageMan::bSetSizeClick(TObject*) {
    int value = 1024;
    if (!InputNumber(value, "Image size", kHelp, true, 1024, 100)) return;
    SetImageAreaSize(value);
    FitNow();
    // The flag must be set after FitNow, whose ShowImage clears it.
    fModified = true;
}

void TFImageMan::bTransmissionSizeClick(TObject*) {
    int w = 0, h = 0;
    if (!PictureSize(PictureFile(), w, h)) {
        ErrorMsg("Image Format Error");
        return;
    }
    // The field cannot be null here: without one PictureFile is empty and PictureSize has already
    // failed.
    if (!NeedsTransmissionChange(w, h, fField->AsString())) {
        Inform("The image is in the correct format for the transmission");
        return;
    }
    if (!Ask(Format("The image will be converted to the format which can be transmitted over the Internet\r\r"
                    "The maximum size of either side: %d pixels\rFile format: jpg",
                    {kTransmissionSide})))
        return;
    // A picture within the limit but in another format skips the resizing and is just saved as
    // jpg.
    if (w > kTransmissionSide || h > kTransmissionSide) {
        SetImageAreaSize(kTransmissionSide);
        FitNow();
    }
    SaveImage();
}

void TFImageMan::EndRun() {
    // The window's hook is put back and then called by hand, because the moves made during the
    // scan did not load a picture and the record reached has still to be shown.
    if (fDataSet) fDataSet->AfterScroll = [this](TDataSet* ds) { DataSetAfterScroll(ds); };
    if (fDataSet) DataSetAfterScroll(fDataSet);
    fBusy = false;
    BtnOK->SetCaption("Exit");
}

void TFImageMan::SearchImage(int direction, Word key) {
    if (fBusy || !fDataSet || !fDataSet->Active()) return;
    TAutoBusy hourglass;
    fBusy = true;
    BtnOK->SetCaption("Cancel");
    // No picture is loaded while the records are scanned.
    fDataSet->AfterScroll = fFormerAfterScroll;
    // The user may cancel at the question about unsaved changes. EndRun is needed on this path
    // too, or the window would stay busy and without its scroll hook.
    if (!NavigateByKey(key)) {
        EndRun();
        return;
    }
    // The choice is read once, so changing the radio during the scan has no effect on it.
    const bool wantEmpty = FindEmpty->Selected();
    while (fBusy) {
        // This lets the Cancel click through; the flag is tested again straight away, before the
        // next record is looked at.
        Application->ProcessMessages();
        if (!fBusy) break;
        const AnsiString file = fField->IsNull() ? AnsiString() : fField->GetFileName();
        const bool has = !file.empty() && FileExists(file);
        // With "Images" wantEmpty is false and a record with a file matches; with "No Images" it
        // is true and a record without one matches. The record is tested before the end is, so the
        // one standing at the end is not missed.
        if (has != wantEmpty && !fDataSet->IsEmpty()) {
            fLastFound = fDataSet->GetBookmark();
            break;
        }
        if ((direction < 0 && fDataSet->Bof()) || (direction > 0 && fDataSet->Eof()) || fDataSet->IsEmpty()) {
            // A search without a result goes back to the last record found in this window, if
            // there is one and its bookmark still holds; otherwise it stays at the end reached.
            if (!fLastFound.empty() && fDataSet->BookmarkValid(fLastFound)) fDataSet->GotoBookmark(fLastFound);
            Inform("End of records reached");
            break;
        }
        if (direction > 0)
            fDataSet->Next();
        else
            fDataSet->Prior();
    }
    EndRun();
}

void TFImageMan::bResizeAllClick(TObject*) {
    if (fBusy || !fDataSet || !fDataSet->Active()) return;
    if (!Ask("Resize all images? This can take several minutes")) return;
    TAutoBusy hourglass;
    fBusy = true;
    Converted = 0;
    const int count = fDataSet->RecordCount();
    // The total is larger than the number of steps: 100 records give 133, and 6 records give 6 + 3
    // = 9. The loop alone does not fill the bar, and EndProgress closes it.
    MakeProgress("Resizing", "Resizing images", count + std::max(3, count / 3), [this] { BtnOKClick(nullptr); });
    BtnOK->SetCaption("Cancel");
    // The scroll hook stays in place here, unlike in SearchImage, because SaveImage writes the
    // picture that the control shows and each record must therefore be loaded.
    for (fDataSet->First(); !fDataSet->Eof(); fDataSet->Next()) {
        Application->ProcessMessages();
        // Stopping keeps the pictures already converted; there is no way back for them.
        if (!fBusy) break;
        int w = 0, h = 0;
        if (PictureSize(PictureFile(), w, h) && NeedsTransmissionChange(w, h, fField->AsString())) {
            if (w > kTransmissionSide || h > kTransmissionSide) {
                // FitNow follows at once, since SaveImage below cannot wait for the idle fit.
                SetImageAreaSize(kTransmissionSide);
                FitNow();
            }
            if (SaveImage()) ++Converted;
        }
        StepProgress(1, false);
    }
    EndProgress(250);
    // The flag must be down before SearchImage, which returns at once while it is set. The search
    // for "Images" then leaves the window on the first record with a picture.
    fBusy = false;
    BtnOK->SetCaption("Exit");
    FindImage->SetRadioIndex(0);
    SearchImage(+1, VK_F5);
    Inform(Format("%d images converted", {Converted}));
}

void ShowImageManager(TImageField* field) {
    // A field without a dataset has no records to walk, so no window opens.
    if (!field || !field->DataSet()) return;
    TCustomForm* main = Application->MainForm();
    // The window is destroyed on return from the modal run, and its destructor then gives back the
    // borrowed handlers. Without a main form the application is the owner.
    std::unique_ptr<TFImageMan> window(new TFImageMan(main ? static_cast<TComponent*>(main) : Application, field));
    window->ShowModal();
}
