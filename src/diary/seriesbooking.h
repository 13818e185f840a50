#pragma once
// The series booking panel "One Click Bookings": while the diary books with single double clicks, the
// small tool window says for whom (or that do-not-book periods are booked) and counts the hours booked.
// The diary drives it with message 0x7407: wParam 10 starts or switches the series (lParam: the series
// key, character 1 and a name; an empty key closes the panel), 11 adds lParam minutes. Closing the panel
// ends the diary's series booking mode.

#include "shell/basewincpp.h"

class TLeafs;
class TfcLabel;
class TfcLink;
class TfcParagraph;

class TFSeriesBooking : public TFBaseWinCpp {
public:
    explicit TFSeriesBooking(TComponent* owner);
    ~TFSeriesBooking() override;

    TLeafs* Leafs = nullptr;
    TfcParagraph* NoteLessons = nullptr;
    TfcLabel* LabBookings = nullptr;
    TfcLabel* LabHours = nullptr;
    TfcParagraph* NoteDNB = nullptr;
    TfcLabel* LabDNB = nullptr;
    TfcLink* LinkExit = nullptr;
    TfcLink* LinkHelp = nullptr;

    int Minutes() const { return fMinutes; }
    void AlignToScreen() override;
    void Dispatch(TMessage& message) override;

protected:
    void DoClose(TCloseAction& action) override;

private:
    void ShowHours();
    void EndSeries();
    AnsiString fBookingsFormat, fHoursFormat;
    int fMinutes = 0;
};

// Creates the panel owned by owner (the diary) and answers its name.
AnsiString CreateSeriesBookingForm(TComponent* owner);
