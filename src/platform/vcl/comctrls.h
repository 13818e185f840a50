#pragma once
// Common controls: status bar, progress bar, track bar, page control with tab sheets and the month
// calendar.

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/stdctrls.h"

class QWidget;
class TStatusBar;

enum TStatusPanelStyle { psText, psOwnerDraw };
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };

class TStatusPanel : public TPersistent {
public:
    explicit TStatusPanel(TStatusBar* owner) : fOwner(owner) {}
    const AnsiString& Text() const { return fText; }
    void SetText(const AnsiString& v);
    int Width() const { return fWidth; }
    void SetWidth(int v);
    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment v);
    TStatusPanelStyle Style() const { return fStyle; }
    void SetStyle(TStatusPanelStyle v);
    TStatusPanelBevel Bevel() const { return fBevel; }
    void SetBevel(TStatusPanelBevel v);
    int Index() const;

private:
    void Changed();
    TStatusBar* fOwner;
    AnsiString fText;
    int fWidth = 50;
    TAlignment fAlignment = taLeftJustify;
    TStatusPanelStyle fStyle = psText;
    TStatusPanelBevel fBevel = pbLowered;
};

class TStatusBar : public TCustomControl {
public:
    explicit TStatusBar(TComponent* AOwner);
    ~TStatusBar() override;
    int PanelCount() const { return int(fPanels.size()); }
    TStatusPanel* Panels(int i) const { return fPanels.at(size_t(i)).get(); }
    TStatusPanel* AddPanel();
    void DeletePanel(int i);
    void ClearPanels();
    bool SimplePanel() const { return fSimplePanel; }
    void SetSimplePanel(bool v);
    const AnsiString& SimpleText() const { return fSimpleText; }
    void SetSimpleText(const AnsiString& v);
    TRect PanelRect(int i) const;
    std::function<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)> OnDrawPanel;
    TCanvas* Canvas() { return ControlCanvas(); }

protected:
    void Paint() override;

private:
    std::vector<std::unique_ptr<TStatusPanel>> fPanels;
    bool fSimplePanel = false;
    AnsiString fSimpleText;
};

enum TProgressBarOrientation { pbHorizontal, pbVertical };

class TProgressBar : public TCustomControl {
public:
    explicit TProgressBar(TComponent* AOwner);
    int Min() const { return fMin; }
    void SetMin(int v);
    int Max() const { return fMax; }
    void SetMax(int v);
    int Position() const { return fPosition; }
    void SetPosition(int v);
    int Step() const { return fStep; }
    void SetStep(int v) { fStep = v; }
    void StepIt();
    void StepBy(int delta);
    bool Smooth() const { return fSmooth; }
    void SetSmooth(bool v);
    TProgressBarOrientation Orientation() const { return fOrientation; }
    void SetOrientation(TProgressBarOrientation v);

protected:
    void Paint() override;

private:
    int fMin = 0, fMax = 100, fPosition = 0, fStep = 10;
    bool fSmooth = false;
    TProgressBarOrientation fOrientation = pbHorizontal;
};

enum TTrackBarOrientation { trHorizontal, trVertical };

class TTrackBar : public TWinControl {
public:
    explicit TTrackBar(TComponent* AOwner);
    int Min() const { return fMin; }
    void SetMin(int v);
    int Max() const { return fMax; }
    void SetMax(int v);
    int Position() const { return fPosition; }
    void SetPosition(int v);
    int Frequency() const { return fFrequency; }
    void SetFrequency(int v);
    int PageSize() const { return fPageSize; }
    void SetPageSize(int v);
    TTrackBarOrientation Orientation() const { return fOrientation; }
    void SetOrientation(TTrackBarOrientation v);
    TNotifyEvent OnChange;

protected:
    QWidget* CreateQtWidget(QWidget* parent) override;
    void InitWidget() override;
    int DialogCode() const override { return DLGC_WANTARROWS; }

private:
    int fMin = 0, fMax = 10, fPosition = 0, fFrequency = 1, fPageSize = 2;
    TTrackBarOrientation fOrientation = trHorizontal;
    bool fSetting = false;
};

class TPageControl;

class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;
    TPageControl* PageControl() const { return fPageControl; }
    void SetPageControl(TPageControl* pc);
    int PageIndex() const;
    bool TabVisible() const { return fTabVisible; }
    void SetTabVisible(bool v);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int v) { fImageIndex = v; }
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

protected:
    friend class TPageControl;
    void TextChanged() override;

private:
    TPageControl* fPageControl = nullptr;
    bool fTabVisible = true;
    int fImageIndex = -1;
};

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

class TPageControl : public TCustomControl {
public:
    explicit TPageControl(TComponent* AOwner);
    int PageCount() const { return int(fPages.size()); }
    TTabSheet* Pages(int i) const { return fPages.at(size_t(i)); }
    TTabSheet* ActivePage() const { return fActive; }
    void SetActivePage(TTabSheet* p);
    int ActivePageIndex() const;
    void SetActivePageIndex(int i);
    // Moves to the next or previous visible page, as Ctrl+Tab does.
    void SelectNextPage(bool goForward);
    TRect DisplayRect() const;
    TRect ClientRect() const override;
    void AlignControls(TControl* aControl, TRect& rect) override;
    void Dispatch(TMessage& m) override;
    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;

protected:
    friend class TTabSheet;
    QWidget* CreateQtWidget(QWidget* parent) override;
    void InitWidget() override;
    void Paint() override;
    void Resize() override;
    void InsertPage(TTabSheet* p);
    void RemovePage(TTabSheet* p);
    void UpdateTabs();
    void LayOutTabs();
    int FrameTop() const;
    // Changes the page as the user does: asks OnChanging, tells OnChange.
    bool ChangePage(TTabSheet* p);

private:
    std::vector<TTabSheet*> fPages;
    TTabSheet* fActive = nullptr;
    QWidget* fTabBar = nullptr;
    bool fSyncing = false;
};

// Hit-test codes of the month calendar.
enum : Cardinal {
    MCHT_NOWHERE = 0x00000000,
    MCHT_TITLE = 0x00010000,
    MCHT_CALENDAR = 0x00020000,
    MCHT_TODAYLINK = 0x00030000,
    MCHT_TITLEBK = 0x00010000,
    MCHT_TITLEMONTH = 0x00010001,
    MCHT_TITLEYEAR = 0x00010002,
    MCHT_TITLEBTNNEXT = 0x01010003,
    MCHT_TITLEBTNPREV = 0x02010003,
    MCHT_CALENDARBK = 0x00020000,
    MCHT_CALENDARDATE = 0x00020001,
    MCHT_CALENDARDATENEXT = 0x01020001,
    MCHT_CALENDARDATEPREV = 0x02020001,
    MCHT_CALENDARDAY = 0x00020002,
    MCHT_CALENDARWEEKNUM = 0x00020003,
};

enum TCalDayOfWeek {
    dowMonday,
    dowTuesday,
    dowWednesday,
    dowThursday,
    dowFriday,
    dowSaturday,
    dowSunday,
    dowLocaleDefault
};

struct TMonthCalColors {
    TColor BackColor = clWindow;
    TColor TextColor = clWindowText;
    TColor TitleBackColor = clActiveCaption;
    TColor TitleTextColor = clWhite;
    TColor MonthBackColor = clWindow;
    TColor TrailingTextColor = clGrayText;
};

// One month's bold days: bit n-1 set for a bold day n.
using TMonthDayState = Cardinal;

// Month calendar drawn by our own code: as many months as fit, trailing days of the neighbouring months,
// bold days supplied month by month, and the platform's hit-test codes.
class TMonthCalendar : public TCustomControl {
public:
    explicit TMonthCalendar(TComponent* AOwner);
    TDateTime Date() const { return fDate; }
    void SetDate(TDateTime d);
    TDateTime MinDate() const { return fMinDate; }
    void SetMinDate(TDateTime d) { fMinDate = d; }
    TDateTime MaxDate() const { return fMaxDate; }
    void SetMaxDate(TDateTime d) { fMaxDate = d; }
    TCalDayOfWeek FirstDayOfWeek() const { return fFirstDayOfWeek; }
    void SetFirstDayOfWeek(TCalDayOfWeek v);
    TMonthCalColors& CalColors() { return fColors; }
    bool ShowToday() const { return fShowToday; }
    void SetShowToday(bool v);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool v);
    // The first day of the first month shown and how many months show (a partly visible month counts).
    TDateTime FirstVisibleMonth() const;
    int VisibleMonthCount() const;
    // Sets the bold days of the months on screen, starting with the first visible month.
    void SetDayStates(const std::vector<TMonthDayState>& states);
    // Asks for fresh day states (GetDayStates) and shows them.
    void UpdateBoldDays();
    bool IsBold(TDateTime d) const;
    // The platform's hit-test code of a client point; the date under it when on a date.
    Cardinal HitTest(int x, int y, TDateTime* date = nullptr) const;
    // Size of one month block.
    TSize MonthSize() const;
    TNotifyEvent OnChange;
    // Asked for the bold days of one month (the first day and the last moment of the month).
    std::function<void(TObject* Sender, TDateTime startOfMonth, TDateTime endOfMonth, TMonthDayState& state)>
        OnGetMonthInfo;

protected:
    void Paint() override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void KeyDown(Word& key, TShiftState s) override;
    void Resize() override;
    int DialogCode() const override { return DLGC_WANTARROWS; }
    virtual void GetDayStates(TDateTime firstMonth, int count, std::vector<TMonthDayState>& states);
    void ChangeDate(TDateTime d);

private:
    struct Layout;
    Layout Measure() const;
    TDateTime fDate = 0;
    TDateTime fMinDate = -53688;  // 1753-01-01
    TDateTime fMaxDate = 2958465; // 9999-12-31
    TDateTime fFirstMonth = 0;    // first day of the first visible month
    TCalDayOfWeek fFirstDayOfWeek = dowMonday;
    TMonthCalColors fColors;
    bool fShowToday = true;
    bool fAutoSize = false;
    std::vector<TMonthDayState> fStates;
};
