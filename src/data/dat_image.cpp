// The image field: the extension of a picture file kept under the record's name in "Images" beside the
// database (or in the local image cache for a diary on a database server).

#include "data/dat.h"
#include "data/dat_fields.h"
#include "foundation/filethumb.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "foundation/thumbs.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"
#include "shell/codeprint.h"

// Keeps only a picture's extension in the record and builds the file name afresh on each request
// from Prefix, the text of the linked name field and that extension. SelectImage copies the chosen
// file first, then edits the record, stores extension and stamp, and posts. Storing an extension
// marks the shown image as out of date, and SetImageAfterPost uses up that mark. While RemoteSesn
// is set, the copy goes to the image cache folder and OnCacheImage, if assigned, supplies the path
// for reading.
TImageField::TImageField(TComponent* owner) : TStringField(owner) {}

// Unlinking through the setters withdraws the free notifications. If one field serves both links,
// the first call leaves its notification alone and the second, finding the other link already
// null, removes it.
TImageField::~TImageField() {
    WFileNameField(nullptr);
    WImgStampField(nullptr);
}

void TImageField::WFileNameField(TField* field) {
    if (fFileNameField == field) return;
    // The notification is shared when both links name the same field, so it is withdrawn only if
    // the other link does not still need it.
    if (fFileNameField && fFileNameField != fImgStampField) fFileNameField->RemoveFreeNotification(this);
    fFileNameField = field;
    if (field) field->FreeNotification(this);
}

void TImageField::WImgStampField(TField* field) {
    if (fImgStampField == field) return;
    if (fImgStampField && fImgStampField != fFileNameField) fImgStampField->RemoveFreeNotification(this);
    fImgStampField = field;
    if (field) field->FreeNotification(this);
}

void TImageField::Notification(TComponent* component, TOperation operation) {
    TStringField::Notification(component, operation);
    if (operation != opRemove) return;
    // Both links are tested, since the field being freed may be held by either or by both.
    if (component == fFileNameField) fFileNameField = nullptr;
    if (component == fImgStampField) fImgStampField = nullptr;
}

AnsiString TImageField::GetImagePath() const {
    return ImageFieldPath(Dat::GetDatabaseDirectory(DataSet()));
}

AnsiString TImageField::GetFileNameOnly() const {
    if (!fFileNameField) return AnsiString();
    const AnsiString name = fFileNameField->AsString();
    return name.empty() ? AnsiString() : Prefix + name;
}

AnsiString TImageField::GetFileName() const {
    const AnsiString extension = AsString();
    const AnsiString base = GetFileNameOnly();
    if (extension.empty() || base.empty()) return AnsiString();
    const AnsiString shortName = base + "." + extension;
    if (RemoteSesn && OnCacheImage) {
        // Stays empty unless the handler fills it in, and callers take an empty name as no file.
        AnsiString cacheFileName;
        OnCacheImage(const_cast<TImageField*>(this), shortName, cacheFileName);
        return cacheFileName;
    }
    return AddSlash(GetImagePath()) + shortName;
}

void TImageField::GetText(AnsiString& text, bool) const {
    text = IsNull() ? AnsiString() : GetFileNameOnly() + "." + AsString();
}

void TImageField::SetAsStringValue(const AnsiString& v) {
    // Set even when the same extension is assigned again, because the picture behind it may have
    // been replaced.
    fImageOutOfDate = true;
    TStringField::SetAsStringValue(v);
}

void TImageField::Clear() {
    // The name has to be taken before the value is cleared, as it cannot be built without the
    // extension.
    const AnsiString fileName = GetFileName();
    if (!fileName.empty()) DeleteFile(fileName);
    TStringField::Clear();
}

bool TImageField::SelectImage() {
    const AnsiString base = GetFileNameOnly();
    AnsiString folder;
    if (RemoteSesn)
        Dat::GetCacheImagesDir(folder);
    else
        folder = GetImagePath();
    if (base.empty() || folder.empty()) return false;

    AnsiString chosen;
    if (!OpenPic(chosen, Lif ? Lif->rStr("user", "img", AnsiString()) : AnsiString())) return false;
    if (Lif) Lif->wStr("user", "img", ExtractFilePath(chosen));

    TAutoBusy busy(crHourGlass);
    AnsiString extension = ExtractFileExt(chosen);
    // GetFileName puts the dot in itself, so ".jpg" is stored as "jpg".
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    const AnsiString target = AddSlash(folder) + base + "." + extension;
    ForceDirectories(folder);
    if (!CopyFile(chosen, target, false)) {
        ShowLastError();
        return false;
    }
    // The copy has still to travel to the other computers.
    FileSetAttr(target, faArchive);

    TDataSet* ds = DataSet();
    if (!Dat::Edit(ds)) return false;
    SetAsString(extension);
    if (fImgStampField) {
        const TDateTime stamp = GetFileD4(target);
        // A stamp of 0 counts as no file time and leaves the stamp field null.
        if (stamp == 0)
            fImgStampField->Clear();
        else
            fImgStampField->SetAsDateTime(stamp);
    }
    if (Dat::Post(ds) && OnMoveToServer) OnMoveToServer(this, target, ExtractFileName(target));
    return true;
}

bool TImageField::SetImageAfterPost(const AnsiString&, TImage* image, TColor color) {
    if (!fImageOutOfDate) return false;
    const bool shown = SetImageAfterScroll(GetFileName(), image, color);
    // Dropped even when nothing could be shown, so the next attempt waits for a new assignment.
    fImageOutOfDate = false;
    return shown;
}

void TImageField::NeedNetUpdate(bool needed) {
    if (IsNull()) return;
    const AnsiString fileName = GetFileName();
    if (!fileName.empty()) FileSetAttr(fileName, needed ? faArchive : faNormal);
}
