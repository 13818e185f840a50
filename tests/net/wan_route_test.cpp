// Routing of Outbox updates by the installation's role, the record's table and the owner instructor's
// state: which accounts an update goes to, and the warning when it may not go.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/dat_fields.h"
#include "data/dm_tabfun.h"
#include "data/ovu_account.h"
#include "foundation/cc.h"
#include "foundation/fn_install.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "net/dm_wan.h"
#include "net/net_message.h"
#include "net/swb_fake.h"
#include "net/wan_acl.h"
#include "net_fixture.h"
#include "platform/rtl/files.h"
#include "shell/dlg_status.h"

namespace net_test {
namespace {

class WanRoute : public TNetTest {
protected:
    void SetUp() override {
        LanOn = false;
        TNetTest::SetUp();
        saved.Save();
        ASSERT_TRUE(NewDiary("Ann")) << LastJixError;
        Installation.SwitchboardHost = "www.switch.test"; // after the diary, which asks no Switchboard then
        // Instructors: 4001 connected, 4002 not connected, 4003 not active, 2500 connected but numbered
        // below the instructors with diaries of their own.
        struct {
            int number;
            bool active, connected;
        } rows[] = {{4001, true, true}, {4002, true, false}, {4003, false, true}, {2500, true, true}};
        for (const auto& row : rows) {
            AddInstructorRow(row.number, "Ins", IntToStr(row.number));
            ASSERT_TRUE(TbOvu->LocateOvuID(row.number));
            ASSERT_TRUE(TbOvu->Edit(true));
            TbOvu->OvuActive->SetAsBoolean(row.active);
            TbOvu->Con->SetAsBoolean(row.connected);
            ASSERT_TRUE(TbOvu->Post(true));
        }
        // One real update file of a pupil: the template of the crafted ones.
        const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
        Switchboard.Mode = sm_SaveNetRecord;
        ASSERT_TRUE(TbPup->LocateSID(amy) && TbPup->Edit(true));
        TbPup->AllocOVU->SetAsInteger(4001);
        ASSERT_TRUE(TbPup->Post(true));
        Switchboard.Mode = sm_None;
        for (const auto& e : std::filesystem::directory_iterator(ToOSPath(NetPath_Outbox(WAN->DiaryFolder())).c_str()))
            if (e.path().extension() == ".tvnu") pupilUpdate = ReadFile(e.path());
        ASSERT_FALSE(pupilUpdate.empty());
    }
    void TearDown() override {
        saved.Restore();
        TNetTest::TearDown();
    }
    // An Outbox update of the table letter owned by the instructor number.
    AnsiString Update(char letter, int owner) {
        std::string text = pupilUpdate;
        // The owner number is the fourth field of the net header; the table letter the second of the
        // audit header.
        std::size_t at = 0;
        for (int i = 0; i < 4; ++i) at = text.find('\t', at) + 1;
        text.replace(at, text.find('\t', at) - at, std::to_string(owner));
        const std::size_t audit = text.find(std::string("\x06" "6\x0B"));
        text[audit + 3] = letter;
        const AnsiString path = NetPath_Outbox(WAN->DiaryFolder()) + "route_" + std::string(1, letter) + ".tvnu";
        std::ofstream(ToOSPath(path), std::ios::binary) << text;
        return path;
    }

    TSavedSwitchboardSettings saved;
    std::string pupilUpdate;
};

TEST(SchoolInstructorAccount, IsTheSchoolPartAndThePaddedNumber) {
    struct {
        const char* account;
        int number;
        const char* expected;
    } cases[] = {
        {"acme_0000", 4001, "acme_4001"}, {"Acme_4001", 4002, "Acme_4002"}, {"acme_000000", 4001, "acme_004001"},
        {"acme_00", 4001, "acme_4001"}, // a longer number is not cut
        {"acme_0000", 2000, ""},        // temporary numbers have no account
        {"acme", 4001, ""},             // an independent account has no school
        {"", 4001, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SchoolInstructorAccount(c.account, c.number), AnsiString(c.expected)) << c.account << " " << c.number;
}

TEST_F(WanRoute, EachRoleSendsTheRowsItMayToTheAccountsOfItsPlace) {
    struct {
        TInstallRole role;
        const char* account;
        int own;
        char letter;
        int owner;
        const char* first;
        const char* second;
        const char* code;
    } cases[] = {
        // The school: its own account always (but for inactive instructors), the instructor's when the
        // instructor is connected, numbered 4000 or more, and the row is not money of the school.
        {irSchool, "acme_0000", 1, 'P', 4001, "own", "acme_4001", ""},
        {irSchool, "acme_0000", 1, 'L', 4001, "own", "acme_4001", ""},
        {irSchool, "acme_0000", 1, 'G', 4001, "own", "acme_4001", ""},
        {irSchool, "acme_0000", 1, 'I', 4001, "own", "acme_4001", ""},
        {irSchool, "acme_0000", 1, 'T', 4001, "own", "acme_4001", ""},
        {irSchool, "acme_0000", 1, 'E', 4001, "own", "", "ACL-342"},
        {irSchool, "acme_0000", 1, 'F', 4001, "own", "", "ACL-343"},
        {irSchool, "acme_0000", 1, 'P', 4002, "own", "", "ACL-340"},
        {irSchool, "acme_0000", 1, 'P', 4003, "", "", "ACL-312"},
        {irSchool, "acme_0000", 1, 'P', 2500, "own", "", "ACL-341"},
        // A school's instructor: the school's office and its own account; money rows only its own.
        {irInstructor, "acme_4001", 4001, 'P', 4001, "acme_0000@switch+switch.test", "own", ""},
        {irInstructor, "acme_4001", 4001, 'L', 4001, "acme_0000@switch+switch.test", "own", ""},
        {irInstructor, "acme_4001", 4001, 'E', 4001, "", "own", "ACL-332"},
        {irInstructor, "acme_4001", 4001, 'F', 4001, "", "own", "ACL-333"},
        {irInstructor, "acme_4001", 4001, 'P', 4003, "", "", "ACL-312"},
        // An independent instructor: its own account only; another instructor of its diary numbered above
        // the temporary numbers has no account to go to.
        {irInstructor, "bob", 4001, 'P', 4001, "", "own", ""},
        {irInstructor, "bob", 4001, 'E', 4001, "", "own", ""},
        {irInstructor, "bob", 4001, 'P', 4002, "", "", "ACL-311"},
    };
    TEmailBody message;
    for (const auto& c : cases) {
        Installation.Role = c.role;
        Installation.UserAccount = c.account;
        Installation.OvuID = c.own;
        const AnsiString own = Cc::Calc_Imail(c.account);
        const AnsiString path = Update(c.letter, c.owner);
        WnStat_Clear();
        TSendAccessList acl(0, own, message);
        const std::string where = std::string(c.account) + " " + c.letter + " " + std::to_string(c.owner);
        ASSERT_TRUE(acl.RouteUpdate(path)) << where << ": " << LastJixError;
        const auto expect = [&own](const char* text) { return std::string(text) == "own" ? own : AnsiString(text); };
        EXPECT_EQ(acl.FirstAccount, expect(c.first)) << where;
        EXPECT_EQ(acl.SecondAccount, expect(c.second)) << where;
        TStringList lines;
        WnStat_Get(lines);
        // Each refusal is a warning: it reads as one and is not counted as an error.
        if (*c.code)
            EXPECT_NE(lines.Text().find("[Warning: " + std::string(c.code) + "] "), std::string::npos)
                << where << "\n" << lines.Text();
        else
            EXPECT_EQ(lines.Text().find("ACL-"), std::string::npos) << where << "\n" << lines.Text();
    }
}

TEST_F(WanRoute, FranchiseAndExpensesStayHomeWhenTheSettingsSaySo) {
    Installation.Role = irSchool;
    Installation.UserAccount = "acme_0000";
    Installation.OvuID = 1;
    const AnsiString own = Cc::Calc_Imail("acme_0000");
    SetINOP(BlockFranchiseExpences, true);
    TEmailBody message;
    const AnsiString outbox = NetPath_Outbox(WAN->DiaryFolder());
    for (const AnsiString& name : ListFolder(outbox, "*.tvnu")) DeleteFile(outbox + name);
    const struct {
        char letter;
        bool withheld;
    } cases[] = {{'E', true}, {'F', true}, {'P', false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        const AnsiString path = Update(c.letter, 4001);
        WnStat_Clear();
        TSendAccessList acl(0, own, message);
        ASSERT_TRUE(acl.RouteUpdate(path)) << LastJixError;
        EXPECT_EQ(acl.Withheld, c.withheld);
        EXPECT_EQ(acl.FirstAccount, c.withheld ? AnsiString() : own);
        EXPECT_EQ(acl.SecondAccount, c.withheld ? AnsiString() : AnsiString("acme_4001"));
        EXPECT_EQ(StatusLinesWith("ACL-350"), c.withheld ? 1 : 0);
        DeleteFile(path);
    }
    // Sent: a withheld update goes nowhere and leaves the Outbox as handled.
    SetINOP(eProcessed, false); // "Place updates in processed box"
    const AnsiString path = Update('E', 4001);
    NetNeighbour().Connection().Enabled = true;
    WnStat_Clear();
    EXPECT_TRUE(WAN->SendOutbox());
    EXPECT_EQ(WAN->SentCount(), 0);
    EXPECT_EQ(StatusLinesWith("WAN-110"), 0);
    EXPECT_EQ(StatusLinesWith("[Warning: ACL-350] "), 1);
    EXPECT_EQ(StatusLinesWith("[Error: "), 0);
    EXPECT_EQ(StatusLinesWith("Errors 0"), 1) << "a warning counts no error";
    EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(FileExists(NetPath_Outbox_Processed(WAN->DiaryFolder()) + ExtractFileName(path)));
}

TEST_F(WanRoute, AnUpdateThatMayGoNowhereIsWarnedOfAndStays) {
    Installation.Role = irSchool;
    Installation.UserAccount = "acme_0000";
    Installation.OvuID = 1;
    const AnsiString outbox = NetPath_Outbox(WAN->DiaryFolder());
    for (const AnsiString& name : ListFolder(outbox, "*.tvnu")) DeleteFile(outbox + name);
    // The owner is not active: no account may have it.
    const AnsiString path = Update('P', 4003);
    NetNeighbour().Connection().Enabled = true;
    WnStat_Clear();
    EXPECT_TRUE(WAN->SendOutbox());
    EXPECT_EQ(StatusLinesWith("[Warning: ACL-312] Skipped non-active instructor No. 4003"), 1);
    EXPECT_EQ(StatusLinesWith("[Warning: WAN-110] PLEASE REVIEW YOUR Remote Network Configuration Settings"), 1);
    EXPECT_EQ(StatusLinesWith("[Error: "), 0);
    EXPECT_EQ(StatusLinesWith("Errors 0"), 1);
    EXPECT_TRUE(FileExists(path)) << "kept for a later send";
}

// A pupil's picture goes with the pupil's update when "Transfer Images" is on and the picture changed
// since it was last sent; one larger than 500 pixels stays behind with a warning.
TEST_F(WanRoute, APupilsPictureTravelsWithItsUpdate) {
    Installation.Role = irSchool;
    Installation.UserAccount = "acme_0000";
    Installation.OvuID = 1;
    SetINOP(TransferPic, true);
    const AnsiString own = Cc::Calc_Imail("acme_0000");
    TNetRecord record;
    ASSERT_TRUE(record.ReadNetString(pupilUpdate)) << record.GetNetErrorStr();
    ASSERT_TRUE(TbPup->LocateSID(record.SID) && TbPup->Edit(true));
    auto* img = dynamic_cast<TImageField*>(TbPup->DataSet()->FindField("Img"));
    ASSERT_NE(img, nullptr);
    img->SetAsString("JPG");
    ASSERT_TRUE(TbPup->Post(true)) << LastJixError;
    const AnsiString picture = img->GetFileName();
    ASSERT_FALSE(picture.empty());
    ForceDirectory(ExtractFilePath(picture));
    const struct {
        int width, height;
        int attached;
        int warned;
    } cases[] = {{400, 400, 1, 0}, {600, 400, 0, 1}};
    TEmailBody message;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The start of a baseline JPEG: its frame header carries the height and the width.
        const unsigned char head[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, Byte(c.height >> 8), Byte(c.height),
                                      Byte(c.width >> 8), Byte(c.width), 0x03, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1,
                                      0xFF, 0xD9};
        std::ofstream(ToOSPath(picture), std::ios::binary).write(reinterpret_cast<const char*>(head), sizeof head);
        const AnsiString path = Update('P', 4001);
        WnStat_Clear();
        TSendAccessList acl(0, own, message);
        ASSERT_TRUE(acl.RouteUpdate(path)) << LastJixError;
        EXPECT_EQ(acl.Pictures.Count(), c.attached);
        if (c.attached && acl.Pictures.Count() > 0) EXPECT_EQ(acl.Pictures[0], picture);
        EXPECT_EQ(StatusLinesWith("[Warning: ACL-370] "), c.warned);
        DeleteFile(path);
    }
}

} // namespace
} // namespace net_test
