// The images manager on the pupils' photos of a real diary: the transmission decision, the status bar of
// a record with and without a picture, turning, mirroring and resetting the shown picture, saving it as
// "<key>.jpg" in place of the former file, a save that cannot be written leaving record and picture as
// they were, the search for records without a picture, and the conversion for sending.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "data/dm_data.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "platform/rtl/format.h"
#include "foundation/filethumb.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_text.h"
#include "people/imageman.h"
#include "people/people_fixture.h"
#include "people/profileovu.h"
#include "people/profilepup.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "shell/cc_users.h"

namespace people_test {
namespace {

class ImageManager : public TPeopleTest {
protected:
    void SetUp() override {
        TPeopleTest::SetUp();
        Amy = OpenDiaryWithBob();
        Ben = TbPup->AddPupil("Ben", "Bell");
        DbUsers = new TDbUsers();
        // Amy's photo: a 600 x 400 picture, red on the left, blue on the right.
        ASSERT_TRUE(TbPup->LocateSID(Amy));
        Folder = TbPup->Img->GetImagePath();
        ForceDirectories(Folder);
        TBitmap picture;
        picture.SetSize(600, 400);
        picture.Canvas()->Brush()->SetColor(clRed);
        picture.Canvas()->FillRect(TRect(0, 0, 300, 400));
        picture.Canvas()->Brush()->SetColor(clBlue);
        picture.Canvas()->FillRect(TRect(300, 0, 600, 400));
        picture.SaveToFile(AddSlash(Folder) + TbPup->Img->GetFileNameOnly() + ".png");
        ASSERT_TRUE(TbPup->Edit(true));
        TbPup->Img->SetAsString("png");
        ASSERT_TRUE(TbPup->Post(true));
        Boxes.Shown.clear();
    }
    void TearDown() override {
        Window.reset();
        delete DbUsers;
        DbUsers = nullptr;
        TPeopleTest::TearDown();
    }
    TFImageMan* Open() {
        Window = std::make_unique<TFImageMan>(People, TbPup->Img);
        Window->Show();
        ProcessPendingEvents();
        return Window.get();
    }
    AnsiString Status(int panel) { return Window->SBar->Panels(panel)->Text(); }
    TColor Pixel(int x, int y) { return Window->Image1->Picture()->Bitmap()->Canvas()->Pixels(x, y); }
    AnsiString AmysFile(const char* ext) { return AddSlash(Folder) + TbPup->Img->GetFileNameOnly() + "." + ext; }
    AnsiString Amy, Ben, Folder;
    std::unique_ptr<TFImageMan> Window;
};

TEST(ImageTransmission, OnlyJpegFilesUpTo500PixelsNeedNoChange) {
    struct {
        int width, height;
        const char* ext;
        bool change;
    } cases[] = {{500, 500, "jpg", false}, {501, 300, "jpg", true}, {300, 501, "jpg", true},
                 {200, 200, "bmp", true},  {480, 320, "JPG", false}, {200, 200, "png", true}};
    for (const auto& c : cases)
        EXPECT_EQ(TFImageMan::NeedsTransmissionChange(c.width, c.height, c.ext), c.change)
            << c.width << "x" << c.height << " " << c.ext;
}

TEST_F(ImageManager, ShowsTurnsMirrorsAndSavesThePictureInPlaceOfTheFormerFile) {
    TFImageMan* window = Open();
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    window->ShowImage();
    EXPECT_EQ(Status(1), "Actual Size: 600 x 400 pixels");
    EXPECT_NE(Status(2), "File Size: 0 bytes");
    EXPECT_EQ(Status(3), "File Name: " + TbPup->Img->GetFileNameOnly() + ".png");
    // Landscape, in the picture's proportions.
    const int width = window->Image1->Width(), height = window->Image1->Height();
    EXPECT_GT(width, height);
    EXPECT_NEAR(double(width) / height, 1.5, 0.02);
    EXPECT_EQ(Status(0), Format("Image Size: %d x %d pixels", {width, height}));
    Shoot(window, "people-images-manager");

    // Mirrored: red comes to the right. Turned: the area stands upright. Reset: back as the file is.
    EXPECT_EQ(Pixel(10, 10), clRed);
    window->bFlipHorzClick(nullptr);
    EXPECT_EQ(Pixel(10, 10), clBlue);
    EXPECT_TRUE(window->Modified());
    window->ResetBtnClick(nullptr);
    EXPECT_FALSE(window->Modified());
    EXPECT_EQ(Pixel(10, 10), clRed);
    window->bRotateRightClick(nullptr);
    EXPECT_EQ(window->Image1->Width(), height);
    // The area is kept inside its panel; the turned picture keeps its pixels.
    EXPECT_LE(window->Image1->Height(), width);
    EXPECT_GT(window->Image1->Height(), window->Image1->Width());
    EXPECT_TRUE(window->Modified());
    Shoot(window, "people-images-manager-turned");

    // Saved: the record names "<key>.jpg", which has the shown size; the former picture is gone.
    ASSERT_TRUE(window->SaveImage());
    EXPECT_EQ(TbPup->Img->AsString(), "jpg");
    EXPECT_FALSE(FileExists(AmysFile("png")));
    Word w = 0, h = 0;
    ASSERT_TRUE(GetImageSize(AmysFile("jpg"), w, h));
    EXPECT_EQ(int(w), height);
    EXPECT_EQ(int(h), width);
    EXPECT_FALSE(window->Modified());
    EXPECT_EQ(Status(1), Format("Actual Size: %d x %d pixels", {height, width}));

    // A record without a picture: an empty 3:2 area and nothing in the status bar.
    ASSERT_TRUE(TbPup->LocateSID(Ben));
    EXPECT_EQ(Status(1), "Actual Size: 0 x 0 pixels");
    EXPECT_EQ(Status(2), "File Size: 0 bytes");
    EXPECT_NEAR(double(window->Image1->Width()) / window->Image1->Height(), 1.5, 0.02);
    window->BtnEditClick(nullptr);
    EXPECT_TRUE(Boxes.Has("There is no image for this record"));
}

TEST_F(ImageManager, ASaveThatCannotBeWrittenLeavesRecordAndPictureAsTheyWere) {
    TFImageMan* window = Open();
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    window->bRotateLeftClick(nullptr);
    // The place the new picture is written first is taken by a folder: the write fails.
    ForceDirectories(AddSlash(Folder) + TbPup->Img->GetFileNameOnly() + "-saving.jpg");
    EXPECT_FALSE(window->SaveImage());
    EXPECT_FALSE(Boxes.Shown.empty());
    TbPup->Refresh();
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    EXPECT_EQ(TbPup->Img->AsString(), "png");
    EXPECT_TRUE(FileExists(AmysFile("png")));
    EXPECT_FALSE(FileExists(AmysFile("jpg")));
}

// A picture that is a JPEG file already is replaced only once its record is written: a refused post
// keeps the former file as it was and leaves no new file behind.
TEST_F(ImageManager, ARefusedPostKeepsTheFormerJpegPicture) {
    TFImageMan* window = Open();
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    ASSERT_TRUE(window->SaveImage());
    ASSERT_EQ(TbPup->Img->AsString(), "jpg");
    const auto bytes = [this] {
        std::ifstream in(ToOSPath(AmysFile("jpg")), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string former = bytes();
    ASSERT_FALSE(former.empty());
    window->bRotateLeftClick(nullptr);
    TDataSet* ds = TbPup->DataSet();
    const auto saved = ds->BeforePost;
    ds->BeforePost = [](TDataSet*) { throw EDatabaseError("The record is locked by another user"); };
    EXPECT_FALSE(window->SaveImage());
    ds->BeforePost = saved;
    ds->Cancel();
    EXPECT_EQ(bytes(), former) << "the former picture is kept";
    EXPECT_FALSE(FileExists(AddSlash(Folder) + TbPup->Img->GetFileNameOnly() + "-saving.jpg"));
    TbPup->Refresh();
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    EXPECT_EQ(TbPup->Img->AsString(), "jpg");
}

TEST_F(ImageManager, SearchesAndConvertsForSending) {
    TFImageMan* window = Open();
    // "No Images" from the first record finds a pupil without a picture; searching back past the first
    // record returns to it and says so.
    window->FindEmpty->SetRadioIndex(1);
    window->SearchFirst->Click();
    EXPECT_TRUE(TbPup->Img->IsNull());
    const AnsiString found = TbPup->SIDField->AsString();
    EXPECT_FALSE(window->IsBusy());
    window->SearchPrev->Click();
    EXPECT_TRUE(Boxes.Has("End of records reached"));
    EXPECT_EQ(TbPup->SIDField->AsString(), found);

    // Amy's 600 x 400 PNG becomes a JPEG of at most 500 pixels a side; then it needs nothing more.
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    window->bTransmissionSizeClick(nullptr);
    EXPECT_EQ(TbPup->Img->AsString(), "jpg");
    Word w = 0, h = 0;
    ASSERT_TRUE(GetImageSize(AmysFile("jpg"), w, h));
    EXPECT_LE(int(w), 500);
    EXPECT_LE(int(h), 500);
    EXPECT_GT(int(w), int(h));
    Boxes.Shown.clear();
    window->bTransmissionSizeClick(nullptr);
    EXPECT_TRUE(Boxes.Has("The image is in the correct format for the transmission"));
}

TEST_F(ImageManager, ResizeAllConvertsEveryPictureThatNeedsIt) {
    // Ben's photo: a small bitmap, converted for its format only; Bob's record has none.
    ASSERT_TRUE(TbPup->LocateSID(Ben));
    TBitmap small;
    small.SetSize(200, 200);
    small.Canvas()->Brush()->SetColor(clGreen);
    small.Canvas()->FillRect(TRect(0, 0, 200, 200));
    small.SaveToFile(AddSlash(Folder) + TbPup->Img->GetFileNameOnly() + ".bmp");
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->Img->SetAsString("bmp");
    ASSERT_TRUE(TbPup->Post(true));
    TFImageMan* window = Open();
    // Without a readable picture the sizes are refused.
    ASSERT_TRUE(TbPup->AddPupil("Cal", "Cole").size() > 0);
    window->bOriginalSizeClick(nullptr);
    EXPECT_TRUE(Boxes.Has("Image Format Error"));
    window->bResizeAllClick(nullptr);
    EXPECT_EQ(window->Converted, 2);
    EXPECT_TRUE(Boxes.Has("2 images converted"));
    for (const AnsiString& pupil : {Amy, Ben}) {
        ASSERT_TRUE(TbPup->LocateSID(pupil));
        EXPECT_EQ(TbPup->Img->AsString(), "jpg");
        Word w = 0, h = 0;
        ASSERT_TRUE(GetImageSize(TbPup->Img->GetFileName(), w, h));
        EXPECT_LE(int(std::max(w, h)), 500);
    }
    // The search that ends the run stands on a record with a picture.
    EXPECT_FALSE(window->IsBusy());
}

TEST_F(ImageManager, TheProfilesOpenItOnTheirPictureFields) {
    std::vector<std::string> opened;
    const auto answer = [&opened](TCustomForm* form) {
        auto* images = dynamic_cast<TFImageMan*>(form);
        opened.push_back(images ? std::string(images->Field()->FieldName()) + " of " +
                                      std::string(images->Field()->DataSet() == TbPup->DataSet() ? "pupils" : "instructors")
                                : std::string(form->Name()));
        form->SetModalResult(mrOk);
    };
    {
        TFProfilePup profile(DM);
        AnswerNextModal(answer);
        profile.SetImageBtn->Click();
    }
    {
        TFProfileOvu profile(DM);
        AnswerNextModal(answer);
        profile.SetImageBtn->Click();
        AnswerNextModal(answer);
        profile.CarImage->OnDblClick(profile.CarImage);
        EXPECT_EQ(profile.Folio1->PageNumber(), 5);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"Img of pupils", "Img of instructors", "ImgCar of instructors"}));
}

} // namespace
} // namespace people_test
