#pragma once
// The subject selector ("Subject Selector"): the courses of the diary with their lesson subjects as a
// tree, from which the user picks one course and subject.

#include "platform/vcl/forms.h"

class TfcButton;
class TTreeView;

class TFSubjectSelector : public TForm {
public:
    explicit TFSubjectSelector(TComponent* owner);
    void OKClick(TObject* sender);

    TTreeView* TreeView1 = nullptr;
    TfcButton* OK = nullptr;
    TfcButton* Cancel = nullptr;
    AnsiString Course;
    AnsiString Subject;
};

// True when the user chose a subject; then both texts are set.
bool SelectSubject(AnsiString& course, AnsiString& subject);
