/*
 * Lets the user pick a lesson subject from a modal tree of courses. The constructor fills the tree
 * from the diary; a double click and the OK button both end in OKClick, which accepts only a node
 * that has a parent and stores the two texts before it closes the form. SelectSubject runs the
 * dialog and copies the texts to the caller's strings on OK alone, so a cancelled pick leaves them
 * as they were.
 */
#include "people/subjectselector.h"

#include "data/dm_data.h"
#include "data/dm_seam.h"
#include "face/fcctrl_buttons.h"
#include "face/fcedit_value.h"
#include "foundation/fn_messages.h"
#include "people/people_util.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/treeview.h"

using people_detail::Place;

TFSubjectSelector::TFSubjectSelector(TComponent* owner) : TForm(owner) {
    SetName("FSubjectSelector");
    SetCaption("Subject Selector");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(697);
    SetClientHeight(521);
    SetColor(0xEEF5F7);
    TreeView1 = Place<TTreeView>(this, this, "TreeView1", 0, 8, 8, 560, 505);
    TreeView1->SetColor(clWindow);
    TreeView1->OnDblClick = [this](TObject* s) { OKClick(s); };
    OK = Place<TfcButton>(this, this, "OK", 0, 584, 8, 97, 33);
    OK->SetCaption("OK");
    OK->SetDefault(true);
    OK->OnClick = [this](TObject* s) { OKClick(s); };
    Cancel = Place<TfcButton>(this, this, "Cancel", 0, 584, 48, 97, 33);
    Cancel->SetCaption("Cancel");
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);

    // Courses are the top nodes and their subjects the children, built directly so that a subject
    // beginning with blanks stays under its own course.
    TMiniDiary* diary = DM ? DM->Diary : nullptr;
    TStrings* courses = diary ? diary->RCourseList() : nullptr;
    // Without a diary or a course list the tree stays empty, and OK can then do no more than warn.
    if (!courses) return;
    for (int i = 0; i < courses->Count(); ++i) {
        const AnsiString course = courses->Strings(i);
        TTreeNode* node = TreeView1->AddChild(nullptr, course);
        if (TStrings* subjects = diary->GetSubjects(course))
            for (int j = 0; j < subjects->Count(); ++j) {
                // Outer blanks are cut off and blank entries make no node, so the Subject handed
                // back can differ from the stored text by those blanks.
                const AnsiString subject = Trim(subjects->Strings(j));
                if (!subject.empty()) TreeView1->AddChild(node, subject);
            }
    }
    TreeView1->FullExpand();
}

void TFSubjectSelector::OKClick(TObject*) {
    TTreeNode* node = TreeView1->Selected();
    if (!node) {
        Warning("Please select an item");
        FocusRefusedBox(TreeView1);
        return;
    }
    // A node without a parent is a course, which is no full answer, so the form stays open.
    if (!node->Parent()) {
        Warning("Subject Required. The format is Course - Subject");
        FocusRefusedBox(TreeView1);
        return;
    }
    Course = node->Parent()->Text();
    Subject = node->Text();
    SetModalResult(mrOk);
}

bool SelectSubject(AnsiString& course, AnsiString& subject) {
        TFSubjectSelector selector(people_detail::ModalOwner());
    if (selector.ShowModal() != mrOk) return false;
    course = selector.Course;
    subject = selector.Subject;
    return true;
}
