// The main menu's commands between File and View and the Help menu: their items, captions, shortcuts
// and keywords. The keywords decide when an item is enabled ("db": only with a diary open) and which
// popups it appears in ("ovu", "pup1" to "pup3" for the bars, "lsn1", "lsn2" for the lesson popup,
// "emp1", "emp2" for the empty-cell popup, "moto" for the vehicle categories).

#include "face/fcmenu.h"
#include "foundation/fn_help.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/menus.h"
#include "shell/dm_seam.h"
#include "shell/main_form.h"
#include "shell/main_logo.h"
#include "shell/money_seam.h"
#include "shell/net_seam.h"
#include "shell/people_seam.h"
#include "shell/reports_seam.h"
#include "shell/startpage.h"
#include "shell/welcome.h"
#include "shell/admin_seam.h"
#include "shell/mail_seam.h"
#include "shell/dlg_choosers.h"

namespace {

// These are Windows virtual key codes, not characters. They name the bracket keys of the US
// layout; on other layouts the same codes can belong to keys that carry other signs.
constexpr Word kBracketOpen = 0xDB;  // "["
constexpr Word kBracketClose = 0xDD; // "]"

// The "How to..." items: name, caption and the help page each opens.
struct THowTo {
    // The name and the caption serve twice: BuildHelpMenu creates the item from them, and
    // HowTo1Click finds the page by them. Both should therefore stay unique within the table.
    const char* name;
    const char* caption;
    const char* page;
};
constexpr THowTo kHowTo[] = {
    {"HowToNewLesson1", "Insert a new lesson", "Q_2000-Insert_New_Lesson.htm"},
    {"HowToDNB1", "Insert DNB", "Q_2040-Insert_DNB.htm"},
    {"HowToTest1", "Book a Test", "Q_2030-Book_Test.htm"},
    {"HowToTime1", "Change lesson time", "Q_2070-Change_Lesson_Time.htm"},
    {"HowToDelete1", "Delete a lesson", "Q_2080-Delete_Lesson.htm"},
    {"HowToInvoice1", "Create an Invoice", "Q_4000-Create_Invoice.htm"},
    {"HowToPrepaid1", "Book prepaid lessons", "Q_4020-Book_Prepaid_Lessons.htm"},
    {"HowToMUA1", "Reset Multi User Access", "Q_6111-Reset_MUA.htm"},
    {"HowToConnect1", "Setup connection to remote computer", "Q_8012-Connection_process.htm"},
    {"HowToReceive1", "Receive from and send data to remote computer",
     "Q_8014-receive_send_to_remote_computer.htm"},
};

// The position in this list is also the picture number and the offset of the tag in
// BuildSearchMenus, so reordering the names would pair them with the wrong pictures. The loop
// there runs to a fixed 7, the size of this array.
const char* const kCategories[7] = {"Theory", "Manual", "Automatic", "Motorcycle", "HGV", "PCV", "Pass Plus"};

} // namespace

// "&How to..." items: the item's help page, turned into its address.
void TFMain::HowTo1Click(TObject* sender) {
    // A sender that is not a menu item has no name or caption to look up, so it is ignored.
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item) return;
    // A match on either name or caption is enough, so an item with another name but the same
    // caption opens the same page. The loop does not stop at a match: an item that fitted two rows
    // would open two pages.
    for (const THowTo& h : kHowTo)
        if (item->Name() == h.name || item->Caption() == h.caption) GotoHelp(GetTopicAddr(h.page));
}

// The items between File and View, built in the order of the menu bar.

void TFMain::BuildSearchMenus(TMenuItem* root) {

    // Each AddItem call gives the parent, the component name, the caption, the keywords, the
    // shortcut (0 for none) and the click handler. The new item is returned, so it can serve as
    // the parent of the next ones or be adjusted in the same statement.
    TOPMENU_Search = AddItem(root, "TOPMENU_Search", "&Search", "", 0, Handler(&TFMain::TOPMENU_SearchClick));
    TMenuItem* s = TOPMENU_Search;
    AddItem(s, "Find_available_ovu1", "&Find available instructor", "db;ovu;emp1", ShortCut('I', ssCtrl),
            Handler(&TFMain::Find_available_ovu1Click));
    // A heading for a submenu: it has no handler and no keywords of its own, and the four items
    // below it carry them instead.
    TMenuItem* lesson = AddItem(s, "SearchPupilLesson1", "&Search for a pupil's lesson", "", 0, nullptr);
    // The step numbers do not follow the order on the menu: Next is 2 and Previous is 1. They must
    // not be renumbered by position when rows are moved.
    struct TStep {
        const char* name;
        const char* caption;
        Word key;
        int step;
    } steps[] = {{"LocateLessonFirst1", "&First", VK_UP, 0},
                 {"LocateLessonNext1", "&Next", VK_RIGHT, 2},
                 {"LocateLessonPrev1", "&Previous", VK_LEFT, 1},
                 {"LocateLessonLast1", "&Last", VK_DOWN, 3}};
    // All four items share one handler, and the tag is what tells them apart. "&Last", for
    // example, gets Ctrl+Down and tag 3.
    for (const TStep& step : steps)
        AddItem(lesson, step.name, step.caption, "db;pup1", ShortCut(step.key, ssCtrl), Handler(&TFMain::LocateLessonClick))
            ->SetTag(step.step);
    AddSeparator(s);
    AddItem(s, "Search_Memo1", "Search &Reminders", "db", ShortCut('R', ssCtrl | ssAlt), Handler(&TFMain::Search_Memo1Click));

    TOPMENU_Filter = AddItem(root, "TOPMENU_Filter", "Fi&lter", "", 0, Handler(&TFMain::TOPMENU_FilterClick));
    TMenuItem* f = TOPMENU_Filter;
    AddItem(f, "ShowFilterList1", "&Show Filter List", "db", ShortCut(VK_F4, 0), Handler(&TFMain::ShowFilterList1Click));
    SortOrder1 = AddItem(f, "SortOrder1", "Sort Order", "", 0, Handler(&TFMain::PARENT_SortOrderClick));
    // The argument is the order itself, 0 for first name and 1 for last name. The data module is
    // asked for at the click, not while the menu is being built.
    byFirstName1 = AddItem(SortOrder1, "byFirstName1", "by First Name", "db", 0,
                           [](TObject*) { DmNeighbour().SetNameOrder(0); });
    byLastName1 = AddItem(SortOrder1, "byLastName1", "by Last Name", "db", 0,
                          [](TObject*) { DmNeighbour().SetNameOrder(1); });
    // Radio items show their check mark as a bullet, which suits two orders that exclude each
    // other.
    byFirstName1->SetRadioItem(true);
    byLastName1->SetRadioItem(true);
    AddSeparator(f);
    // The numbers tell ApplyFilterClick which filter is meant: 4 for instructors, 5 for pupils and
    // 6 for an instructor's lessons. The menu lists 4, 6, 5, so they can't be derived from the
    // position. The shortcuts are all variants of F4, whose plain form shows the filter list.
    AddItem(f, "ApplyFilterOvu1", "Apply &Instructors Filter", "db;ovu", ShortCut(VK_F4, ssShift),
            [this](TObject*) { ApplyFilterClick(4); });
    AddItem(f, "ApplyFilterLsn1", "Apply Instructor &Lessons Filter", "db;ovu", ShortCut(VK_F4, ssShift | ssCtrl),
            [this](TObject*) { ApplyFilterClick(6); });
    AddItem(f, "ApplyFilterPup1", "Apply &Pupils Filter", "db;pup1", ShortCut(VK_F4, ssCtrl),
            [this](TObject*) { ApplyFilterClick(5); });
    AddSeparator(f);
    AddItem(f, "ClearAllFilters1", "&Clear All", "db", 0, Handler(&TFMain::ClearAllFilters1Click));

    TOPMENU_Profiles = AddItem(root, "TOPMENU_Profiles", "&Profiles", "", 0, Handler(&TFMain::TOPMENU_ProfilesClick));
    TMenuItem* p = TOPMENU_Profiles;
    // Pupils use F3 and instructors F2 with the same pattern: Shift for a new profile, Ctrl for
    // the current profile and the plain key for selecting. A change to one group should keep the
    // other in step.
    AddItem(p, "Pup_New_Pupil1", "&New Pupil", "db;pup1", ShortCut(VK_F3, ssShift), Handler(&TFMain::Pup_New_Pupil1Click));
    AddItem(p, "Pup_Edit1", "&Pupil's Profile", "db;pup3;lsn2", ShortCut(VK_F3, ssCtrl), Handler(&TFMain::Pup_Edit1Click));
    AddItem(p, "Pup_Drop1", "&Select Pupil", "db", ShortCut(VK_F3, 0), Handler(&TFMain::Pup_Drop1Click));
    AddSeparator(p);
    AddItem(p, "Instr_New_ovu1", "Ne&w Instructor", "db;ovu", ShortCut(VK_F2, ssShift),
            Handler(&TFMain::Instr_New_ovu1Click));
    AddItem(p, "Instr_Edit1", "&Instructor's Profile", "db;ovu", ShortCut(VK_F2, ssCtrl), Handler(&TFMain::Instr_Edit1Click));
    AddItem(p, "Instr_Drop1", "Se&lect Instructor", "db", ShortCut(VK_F2, 0), Handler(&TFMain::Instr_Drop1Click));
    // The parent of the category items built in the loop below. It carries "db" itself, while its
    // children carry "moto", so the two are switched by different keywords.
    VehicleCategory1 = AddItem(p, "VehicleCategory1", "Quick vew - Instructor's Vehicle Categories", "db", 0,
                               Handler(&TFMain::VehicleCategory1Click));
    for (int i = 0; i < 7; ++i) {
        // Names count from 1 while the list and the pictures count from 0: the first pass makes
        // Motocat1 with "Theory", picture 0 and tag 32100, the last makes Motocat7 with "Pass
        // Plus", picture 6 and tag 32106. The text from Format lives only until the end of this
        // statement, so its pointer can't be used afterwards.
        TfcMenuItem* item = AddItem(VehicleCategory1, Format("Motocat%d", {i + 1}).c_str(), kCategories[i], "moto", 0,
                                    Handler(&TFMain::MotocatClick));
        item->SetTag(32100 + i);
        // The picture belongs to this pass of the loop and is freed at its end. That is why the
        // item's own bitmap takes over the contents with Assign and no pointer to the picture is
        // kept.
        std::unique_ptr<TBitmap> picture = MakeCategoryPicture(i, true);
        item->Bitmap()->Assign(*picture);
        // The item measures and paints itself through these two handlers. They capture the form
        // and not the loop's variables, which are gone by the time the menu opens; the item
        // concerned arrives as the sender. The form must outlive the items, since the handlers
        // call into it.
        item->OnMeasureItem = [this](TObject* sender, TCanvas* c, int& w, int& h) { MotocatMeasureItem(sender, c, w, h); };
        item->OnAdvancedDrawItem = [this](TObject* sender, TCanvas* c, const TRect& r, unsigned state) {
            motoAdvancedDrawItem(sender, c, r, state);
        };
    }
    AddSeparator(p);
    AddItem(p, "AvatarOvu1", "Instructor Avatar", "db", ShortCut('H', ssCtrl), Handler(&TFMain::AvatarOvu1Click));
    AddItem(p, "AvatarPup1", "Pupil Avatar", "db", ShortCut('F', ssCtrl), Handler(&TFMain::AvatarPup1Click));
}

// Adds its top items to the same root as the other builders, so the order in which the builders
// are called also decides the order on the menu bar.
void TFMain::BuildBookingMenus(TMenuItem* root) {

    TOPMENU_Booking = AddItem(root, "TOPMENU_Booking", "&Bookings", "", 0, Handler(&TFMain::TOPMENU_BookingClick));
    TMenuItem* b = TOPMENU_Booking;
    // Shares its handler with EditLesson1 below. The keywords separate the two: "emp1" puts this
    // one in the empty-cell popup, and "lsn1" puts the other in the lesson popup.
    NewLesson1 = AddItem(b, "NewLesson1", "New booking (empty time slot)", "db;emp1", ShortCut(VK_RETURN, ssCtrl),
                         Handler(&TFMain::NewLesson1Click));
    EditLesson1 = AddItem(b, "EditLesson1", "&Edit selected booking", "db;lsn1", 0, Handler(&TFMain::NewLesson1Click));
    CopyBooking1 = AddItem(b, "CopyBooking1", "Copy selected booking to the next week", "db;lsn1", 0,
                           Handler(&TFMain::CopyBooking1Click));
    // Works on the whole week and not on one booking, so it has no "lsn1" and stays out of the
    // lesson popup.
    AddItem(b, "CopyWeek1", "Copy all bookings in this week to the next", "db", 0, Handler(&TFMain::CopyWeek1Click));
    DeleteLesson1 = AddItem(b, "DeleteLesson1", "&Delete booking", "db;lsn1", ShortCut(VK_DELETE, ssCtrl),
                            Handler(&TFMain::DeleteLesson1Click));
    CancelBooking1 = AddItem(b, "CancelBooking1", "&Cancel booking", "db;lsn1", ShortCut('C', ssCtrl),
                             Handler(&TFMain::CancelBooking1Click));
    AddSeparator(b);
    // The three bookings from here on carry "pup2" and "emp2", so they are offered for a pupil as
    // well as for an empty cell. DNB needs no pupil and therefore has "emp2" alone.
    AddItem(b, "SeriesBook1", "One Click Bookings", "db;pup2;emp2", ShortCut('B', ssCtrl), Handler(&TFMain::SeriesBook1Click));
    AddItem(b, "QuickTest1", "One Click Practical Test", "db;pup2;emp2", ShortCut('Q', ssCtrl),
            Handler(&TFMain::QuickTest1Click));
    AddItem(b, "BookTest1", "Book a Practical Test", "db;pup2;emp2", ShortCut('T', ssCtrl), Handler(&TFMain::BookTest1Click));
    AddItem(b, "DNB1", "D&NB (Do Not Book)", "db;emp2", ShortCut('D', ssCtrl), Handler(&TFMain::DNB1Click));
    // The caption "-" makes the item a separator. It is added with AddItem and not with
    // AddSeparator because the returned item is needed for setting the title shown on the line.
    AddItem(b, "DataTransmission1", "-", "", 0, nullptr)->SetCaptionTitle("Data Transmission");
    Locked1 = AddItem(b, "Locked1", "Loc&k selected lesson", "db;lsn1", ShortCut('L', ssCtrl), Handler(&TFMain::Locked1Click));
    AddItem(b, "LockLessons1", "&Lock multiple lessons", "db", 0, Handler(&TFMain::LockLessons1Click));
    AddItem(b, "UnlockLessons1", "Unl&ock lessons", "db", 0, Handler(&TFMain::UnlockLessons1Click));

    TOPMENU_Payments = AddItem(root, "TOPMENU_Payments", "P&ayments", "", 0, Handler(&TFMain::TOPMENU_PaymentsClick));
    TMenuItem* m = TOPMENU_Payments;
    // Invoices use F6 throughout: plain for a new invoice, Ctrl for the list and Shift for a cash
    // invoice on the selected lesson.
    AddItem(m, "NewInvoice1", "&New Invoice", "db;pup1;emp1", ShortCut(VK_F6, 0), Handler(&TFMain::NewInvoice1Click));
    AddItem(m, "Invoices1", "Invoices", "db", ShortCut(VK_F6, ssCtrl), Handler(&TFMain::Invoices1Click));
    // The filter list's record menu finds this item by its help context.
    AddItem(m, "PupilsInvoices1", "Show invoices for selected pupil", "db;pup1;lsn1", 0,
            Handler(&TFMain::PupilsInvoices1Click))
        ->SetHelpContext(999999);
    AddSeparator(m);
    InvoiceThis1 = AddItem(m, "InvoiceThis1", "Create cash invoice for selected lesson", "db;lsn1",
                           ShortCut(VK_F6, ssShift), Handler(&TFMain::InvoiceThis1Click));
    RefundThis1 = AddItem(m, "RefundThis1", "Refund", "db;lsn1", 0, Handler(&TFMain::RefundThis1Click));
    // Has no "db", so the rule that switches items with the open diary leaves this option alone.
    BackdateInvoice1 = AddItem(m, "BackdateInvoice1", "Backdate Invoice Option", "", 0,
                               Handler(&TFMain::BackdateInvoice1Click));
    AddSeparator(m);
    // The report lambdas capture nothing and ask for the reports module at each click, so building
    // the menu does not depend on that module being ready.
    AddItem(m, "Franchise1", "Franchise and Rental", "db;ovu", ShortCut(VK_F7, 0),
            [](TObject*) { ReportsNeighbour().ShowFranchise(0, ""); });
    AddItem(m, "Expenses1", "&Expenses", "db", ShortCut(VK_F8, 0), [](TObject*) { ReportsNeighbour().ShowExpenses(""); });
    AddItem(m, "CashFlow1", "Cash Flow", "db", ShortCut(VK_F7, ssShift), [](TObject*) { ReportsNeighbour().ShowCashFlow(); });

    MTools = AddItem(root, "MTools", "&Tools", "", 0, Handler(&TFMain::MToolsClick));
    TMenuItem* t = MTools;
    AddItem(t, "Set_Subjects1", "&Courses and Subjects", "db", 0,
            [](TObject*) { PeopleNeighbour().EditCourseSubjects(); });
    AddItem(t, "Set_TestCentres1", "&Test Centres", "db", 0, [](TObject*) { PeopleNeighbour().EditTestCentreList(); });
    // The item is kept in a member because TOPMENU_NavigateClick sets its check mark, according to
    // whether a year calendar is found, although the item sits in the Tools menu. Without "db" it
    // does not depend on an open diary.
    ShowYearCalendar1 = AddItem(t, "ShowYearCalendar1", "Show &Year Calendar", "", ShortCut('Y', ssCtrl),
                                Handler(&TFMain::ShowYearCalendar1Click));
    AddSeparator(t);
    // This item and the progress report carry the same keywords as the pupil's profile, "pup3" and
    // "lsn2", so all three turn up together in the pupil and lesson popups.
    AddItem(t, "BalanceSheet1", "Pupil's Balance Sheet", "db;pup3;lsn2", ShortCut(VK_F7, ssCtrl),
            Handler(&TFMain::BalanceSheet1Click));
    AddItem(t, "ProgressReport1", "Pupil's Progress &Report", "db;pup3;lsn2", ShortCut(VK_F8, ssCtrl),
            Handler(&TFMain::ProgressReport1Click));
    AddItem(t, "PupPaySummary1", "Pupil's Payments Calculator", "", 0,
            [](TObject*) { ReportsNeighbour().ShowPaymentsReport("", nullptr); });
    AddItem(t, "Marketing1", "Marketing", "", 0, Handler(&TFMain::Marketing1Click));
    AddItem(t, "Summary1", "Diary Summary", "db;ovu", 0, [](TObject*) { ReportsNeighbour().ShowPaymentsSummary(); });
    AddItem(t, "DataAnalysis1", "&Data Analysis", "db", 0, [](TObject*) { ReportsNeighbour().ShowDataAnalysis(""); });
    AddSeparator(t);
    AddItem(t, "PostCodes1", "Postcodes", "db", 0, [](TObject*) { AdminNeighbour().ShowPostCodes(""); });
    // The date is read when the item is clicked, so the reminders open on the date the diary shows
    // then and not on the one it had when the menu was built.
    AddItem(t, "Reminder1", "Re&minders", "db", 0,
            [](TObject*) { DiaryNeighbour().EditMemos(0, DiaryNeighbour().GetDate()); });
    AddItem(t, "PaymentsSchedule1", "Payments Schedule", "db", 0,
            [](TObject*) { ReportsNeighbour().ShowPaymentSchedules(); });
    TMenuItem* images = AddItem(t, "Images1", "Images", "", 0, nullptr);
    // The three items share ImagesClick and differ only in the kind of profile they pass, which is
    // why each needs a lambda that holds the form instead of a plain handler.
    AddItem(images, "PupImages1", "Pupils", "db", 0, [this](TObject* s) { ImagesClick(pfPupil, s); });
    AddItem(images, "OvuImages1", "Instructors", "db", 0, [this](TObject* s) { ImagesClick(pfOvu, s); });
    AddItem(images, "CarImages1", "Vehicle", "db", 0, [this](TObject* s) { ImagesClick(pfVehicle, s); });
    AddItem(t, "WebBrowser1", "Web Browser", "", 0, nullptr)->SetVisible(false);
}

void TFMain::BuildNetMenus(TMenuItem* root) {

    TOPMENU_Network = AddItem(root, "TOPMENU_Network", "&Network", "", 0, Handler(&TFMain::TOPMENU_NetworkClick));
    TMenuItem* n = TOPMENU_Network;
    // The first argument picks the side, 0 for incoming and 3 for outgoing. The second is 0 for
    // just showing the box and 2 for the Receive and Send commands. F9 goes with incoming and F10
    // with outgoing, and Ctrl is added for the command: Ctrl+F10 calls ShowWanup(3, 2).
    AddItem(n, "Inbox1", "&Inbox", "db", ShortCut(VK_F9, 0), [](TObject*) { NetNeighbour().ShowWanup(0, 0); });
    AddItem(n, "ReceiveUpdates1", "&Receive", "db", ShortCut(VK_F9, ssCtrl),
            [](TObject*) { NetNeighbour().ShowWanup(0, 2); });
    AddItem(n, "Outbox1", "O&utbox", "db", ShortCut(VK_F10, 0), [](TObject*) { NetNeighbour().ShowWanup(3, 0); });
    AddItem(n, "SendUpdates1", "&Send", "db", ShortCut(VK_F10, ssCtrl), [](TObject*) { NetNeighbour().ShowWanup(3, 2); });
    AddSeparator(n);
    AddItem(n, "DiaryChanges1", "Diary &Changes", "db", 0, [](TObject*) { NetNeighbour().ShowDiaryChanges(""); });
    AddItem(n, "Resynchronize1", "Resynchronise selected diary", "db", 0, Handler(&TFMain::Resynchronize1Click));
    // Ctrl+R is free for this item because the search for reminders uses Ctrl+Alt+R; dropping the
    // Alt there would make the two collide.
    AddItem(n, "ResynchroniseLesson1", "Resynchronise selected lesson", "db;lsn1", ShortCut('R', ssCtrl),
            Handler(&TFMain::ResynchroniseLesson1Click));
    AddSeparator(n);
    AddItem(n, "SetIOMA1", "Switchboard Account", "db", ShortCut(VK_F9, ssShift), Handler(&TFMain::SetIOMA1Click));
    AddItem(n, "RemoteNetConfig1", "Configuration", "db", ShortCut(VK_F10, ssShift), Handler(&TFMain::RemoteNetConfig1Click));
    AddItem(n, "ConfigureMOEL1", "Mirror Diary", "db", ShortCut(VK_F11, ssShift), Handler(&TFMain::ConfigureMOEL1Click));
    // The instructor's ID is fetched at the click, so the profile opened is that of whoever is
    // current at that moment.
    AddItem(n, "ConfigureONEL1", "Connect to Other Network", "db", ShortCut(VK_F12, ssShift),
            [](TObject*) { PeopleNeighbour().ShowOvuProfile(PeopleNeighbour().CurrentOvuID(), 6); });
    AddSeparator(n);
    // The host is trimmed before the test, so one that holds nothing but spaces counts as missing
    // and brings the message instead of the page. The item has no "db", as the log-in page does
    // not depend on a local diary.
    AddItem(n, "RuvoLogin1", "Online Diary Login", "", ShortCut(VK_F5, ssCtrl),
            [](TObject*) {
                // Without a Switchboard host there is no web host for the log-in page.
                if (Trim(Installation.SwitchboardHost).empty())
                    Inform("The Online Diary has no web host on this installation: no Switchboard host is "
                           "configured.");
                else
                    GotoPage(web_RuvoLogin());
            });

    MServer1 = AddItem(root, "MServer1", "Se&rver", "", 0, Handler(&TFMain::MServer1Click));
    TMenuItem* v = MServer1;
    // Plain F5 reloads the tables, while Ctrl+F5 belongs to the online log-in in the Network menu.
    AddItem(v, "RefreshLocalNetwork1", "Refresh", "db", ShortCut(VK_F5, 0),
            [](TObject*) { DmNeighbour().RefreshAllTables(); });
    AddItem(v, "LocalNetwork1", "Local Mail", "db", ShortCut('N', ssCtrl), [](TObject*) { NetNeighbour().ShowLocalNet(""); });
    AddSeparator(v);
    AddItem(v, "Set_LAN1", "Settings", "", 0, Handler(&TFMain::Set_LAN1Click));

    // Opening this menu runs Mail1Click, which enables or disables the items marked "db" by
    // whether a diary is open. An item added here without that keyword would not be touched by it.
    Mail1 = AddItem(root, "Mail1", "&Mail", "", 0, Handler(&TFMain::Mail1Click));
    TMenuItem* e = Mail1;
    // Ctrl+E starts an empty message, and Ctrl+Alt+E sends the weekly table. The difference is the
    // Alt key alone, so both shortcuts have to be changed with the other in mind.
    AddItem(e, "NewEmail1", "New E-mail", "db", ShortCut('E', ssCtrl), Handler(&TFMain::NewEmail1Click));
    AddItem(e, "Emailthisweektoinstructor1", "E-mail weekly table to instructor", "db", ShortCut('E', ssCtrl | ssAlt),
            Handler(&TFMain::Emailthisweektoinstructor1Click));
    AddItem(e, "MailingList1", "Mailing List", "db", ShortCut('M', ssCtrl), Handler(&TFMain::MailingList1Click));
    AddSeparator(e);
    AddItem(e, "DiaryMailManager1", "Outgoing Mail Manager", "db", ShortCut('G', ssCtrl),
            [](TObject*) { MailNeighbour().ShowMailFolders(); });
    AddItem(e, "EmailOptions1", "E-mail Options", "db", 0, [](TObject*) { MailNeighbour().EditEmailOptions(0); });
    AddItem(e, "SetSMTP1", "Set outgoing mail (SMTP) account", "db", 0,
            [](TObject*) { MailNeighbour().EditEmailAccounts(); });
}

void TFMain::BuildNavigateMenus(TMenuItem* root) {

    TOPMENU_Navigate = AddItem(root, "TOPMENU_Navigate", "Navi&gate", "", 0, Handler(&TFMain::TOPMENU_NavigateClick));
    // In these tables the shortcut is more than a convenience: MenuNavigationKeysClick takes it
    // apart into key and shift state and passes them to the diary grid as if they had been typed.
    // The shortcut is therefore the command itself, and an item without one does nothing when
    // clicked.
    struct TNav {
        const char* name;
        const char* caption;
        TShortCut shortCut;
        const char* keywords;
    };
    // The tool buttons for today, previous week and next week look up their items by the names
    // given here, so renaming one of those breaks its button. Set Date is the exception among the
    // keys: plain F12 posts a message to the form instead of going to the grid.
    const TNav week[] = {
        {"Navig_GoToday1", "&Go to Today", ShortCut(VK_F11, 0), "emp2"},
        {"Navig_Set_Date1", "Set &Date", ShortCut(VK_F12, 0), "emp2"},
        {"Navig_Next_Week1", "&Next Week", ShortCut(VK_NEXT, 0), "emp2"},
        {"Navig_Prev_Week1", "&Previous Week", ShortCut(VK_PRIOR, 0), "emp2"},
        {"-", "", 0, ""},
        {"Navig_First_Lesson1", "&First lesson in the week", ShortCut(VK_HOME, ssCtrl), "db"},
        {"Navig_Prev_Lesson1", "Pre&vious lesson in the week", ShortCut(kBracketOpen, ssCtrl), "db"},
        {"Navig_Next_Lesson1", "Ne&xt lesson in the week", ShortCut(kBracketClose, ssCtrl), "db"},
        {"Navig_Last_Lesson1", "&Last lesson in the week", ShortCut(VK_END, ssCtrl), "db"},
    };
    for (const TNav& nav : week) {
        // Only the first character is tested, so a name beginning with a hyphen marks a separator
        // and the rest of its row is ignored.
        if (*nav.name == '-') {
            AddSeparator(TOPMENU_Navigate);
            continue;
        }
        AddItem(TOPMENU_Navigate, nav.name, nav.caption, nav.keywords, nav.shortCut,
                Handler(&TFMain::MenuNavigationKeysClick));
    }
    AddSeparator(TOPMENU_Navigate);
    TMenuItem* cursor = AddItem(TOPMENU_Navigate, "NavigCursor1", "&Cursor Navigation", "", 0, nullptr);
    // Shift+Home, for example, reaches the grid as the Home key with ssShift, which is how the
    // start of the week differs from the start of the day on plain Home. No row has keywords, so
    // none is switched with the open diary.
    const TNav moves[] = {
        {"NavigCursor_Up1", "&Up", ShortCut(VK_UP, 0), ""},
        {"NavigCursor_Left1", "&Left", ShortCut(VK_LEFT, 0), ""},
        {"NavigCursor_Right1", "&Right", ShortCut(VK_RIGHT, 0), ""},
        {"NavigCursor_Down1", "&Down", ShortCut(VK_DOWN, 0), ""},
        {"NavigCursor_StartDay1", "&Start of day", ShortCut(VK_HOME, 0), ""},
        {"NavigCursor_EndDay1", "&End of day", ShortCut(VK_END, 0), ""},
        {"NavigCursor_StartWeek1", "Start of &week", ShortCut(VK_HOME, ssShift), ""},
        {"NavigCursor_EndWeek1", "End of wee&k", ShortCut(VK_END, ssShift), ""},
    };
    for (const TNav& nav : moves)
        AddItem(cursor, nav.name, nav.caption, nav.keywords, nav.shortCut, Handler(&TFMain::MenuNavigationKeysClick));

    TOPMENU_Bookmarks = AddItem(root, "TOPMENU_Bookmarks", "B&ookmarks", "", 0, Handler(&TFMain::TOPMENU_BookmarksClick));
    // Both bookmark submenus run BookmarkBeforeOpenClick on opening. It reads bookmark i for the
    // child at position i and sets its check mark and hint, so the children must stay in number
    // order with no separator or other item before them.
    BookmarkToggle1 = AddItem(TOPMENU_Bookmarks, "BookmarkToggle1", "&Toggle", "db", 0,
                              Handler(&TFMain::BookmarkBeforeOpenClick));
    BookmarkGoto1 = AddItem(TOPMENU_Bookmarks, "BookmarkGoto1", "&Goto", "db", 0, Handler(&TFMain::BookmarkBeforeOpenClick));
    for (int i = 0; i < 10; ++i) {
        const AnsiString caption = Format("Bookmark &%d", {i});
        // For i = 3 this makes SetBookmark3 with "Bookmark &3", Ctrl+Shift+3 and tag 3. The
        // virtual key codes of the digit keys equal the characters '0' to '9', so adding i to '0'
        // gives the key directly. The tag is the number that ASetBookmark0Execute passes on.
        AddItem(BookmarkToggle1, Format("SetBookmark%d", {i}).c_str(), caption, "db",
                ShortCut(Word('0' + i), ssShift | ssCtrl), Handler(&TFMain::ASetBookmark0Execute))
            ->SetTag(i);
        // The same digit without Shift jumps to the bookmark that Ctrl+Shift sets. The tag again
        // carries the number, since one handler serves all ten items.
        AddItem(BookmarkGoto1, Format("GotoBookmark%d", {i}).c_str(), caption, "db", ShortCut(Word('0' + i), ssCtrl),
                Handler(&TFMain::AGotoBookmark0Execute))
            ->SetTag(i);
    }

    MSettings1 = AddItem(root, "MSettings1", "S&ettings", "", 0, Handler(&TFMain::MSettings1Click));
    TMenuItem* s = MSettings1;
    AddItem(s, "Set_DefaultRates1", "Lesson duration and default &rates", "db", 0,
            [](TObject*) { MoneyNeighbour().EditDefaultRates(0); });
    AddItem(s, "Set_Preference1", "&Diary Preferences", "db", 0, [](TObject*) { DiaryNeighbour().EditPreferences(0); });
    // Opens the same preferences as the item above, with 2 instead of 0 as the argument.
    AddItem(s, "CurrencySymbols1", "&World Currency Symbols", "db", 0,
            [](TObject*) { DiaryNeighbour().EditPreferences(2); });
    AddItem(s, "Set_BookDisplayFrm1", "&Booking Display Format", "db", 0,
            [](TObject*) { DiaryNeighbour().EditBookFormat(); });
    AddSeparator(s);
    AddItem(s, "Set_ApplOptions1", "Application &Options", "db", 0, Handler(&TFMain::Set_ApplOptions1Click));
    AddItem(s, "Set_AlphaBlend1", "&Forms transparency", "db", 0, [](TObject*) { EditAlphaBlend(); });
}

void TFMain::BuildHelpMenu(TMenuItem* root) {
    // Both helpers turn an address function into a click handler. The pointer is captured by
    // value, so the handler stays valid after this method returns, and the function is called at
    // each click, so the address is worked out then and not while the menu is built. They differ
    // in the opener: GotoHelp for help pages, GotoPage for web pages.
    auto help = [](AnsiString (*address)()) { return [address](TObject*) { GotoHelp(address()); }; };
    auto web = [](AnsiString (*address)()) { return [address](TObject*) { GotoPage(address()); }; };

    MHelp = AddItem(root, "MHelp", "&Help", "", 0, Handler(&TFMain::MHelpClick));
    TMenuItem* h = MHelp;
    AddItem(h, "Contents1", "Help &Index", "", ShortCut(VK_F1, 0), help(&web_HelpIndex));
    AddItem(h, "SearchHelp1", "Search Help", "", 0, help(&web_Search));
    AddItem(h, "QuickStart1", "&Quick Start", "", 0, help(&web_QuickStart));
    AddItem(h, "News1", "News", "", 0, help(&web_Newsletter));
    AddItem(h, "FAQ1", "FAQ", "", 0, help(&web_FAQ));
    HowTo1 = AddItem(h, "HowTo1", "&How to...", "", 0, nullptr);
    // A new row in kHowTo is enough to add an item, because the shared handler finds the page
    // through the name given here.
    for (const THowTo& item : kHowTo) AddItem(HowTo1, item.name, item.caption, "", 0, Handler(&TFMain::HowTo1Click));
    AddItem(h, "LearnMode1", "&Learn Mode", "", 0, Handler(&TFMain::LearnMode1Click))->SetVisible(false);
    AddSeparator(h);
    AddItem(h, "Checkfornewupgrade1", "Check for free upgrades", "", 0, Handler(&TFMain::Checkfornewupgrade1Click));
    AddItem(h, "Upgrades1", "Free &Upgrades", "", 0, web(&web_Upgrades));
    AddItem(h, "CustomerLogin1", "&Customer Login", "", 0, web(&web_CustomerLogin));
    AddItem(h, "Downloads1", "&Downloads", "", 0, web(&web_Downloads));
    AddItem(h, "HomePage1", "Home &Page", "", 0, web(&web_HomePage));
    AddItem(h, "Support1", "&Support", "", 0, web(&web_Support));
    AddItem(h, "ReportBugs1", "&Report Bugs", "", 0, web(&web_ReportBugs));
    AddItem(h, "WishList1", "&Wish List", "", 0, web(&web_WishList));
    AddSeparator(h);
    AddItem(h, "About1", "&About...", "", 0, [](TObject*) { ShowStartPage(true); });
    AddItem(h, "WelcomePage1", "Welcome Page", "", 0, [this](TObject*) { ShowWelcomePage(this); });
    // Starts hidden and without a caption. Its handler returns at once when the plug-in offers no
    // "about" entry point, so a click without the plug-in has no effect.
    pbm_menu = AddItem(h, "pbm_menu", "", "", 0, Handler(&TFMain::pbm_menuClick));
    pbm_menu->SetVisible(false);
}
