#pragma once
// The LAN notices: computers that work on one diary tell each other about changes with one-line UDP
// broadcast datagrams "code|host@target[date*diary]flag&text" on the refresh port. A notice never carries
// data: the receiver refreshes what it shows, reloads a shared table, or shows a text message.
//
// The module listens and sends on one socket watched by the main event loop. Receiving only filters and
// queues (own notices, other diaries' table notices and malformed datagrams are dropped); the idle handler
// of the main window works the queue. The queue is bounded, and a refresh notice equal to one already
// waiting is not queued twice; text messages are never merged.

#include <deque>
#include <map>
#include <functional>
#include <memory>

#include "platform/rtl/types.h"
#include "platform/vcl/datamodule.h"

class TUdpBroadcastSocket;

// The notice codes.
enum TLanCode {
    lcQueryOnline = 100,     // who is on line
    lcOnlineAnswer = 101,    // "name=user" to the asking computer
    lcLogOff = 200,          // a computer leaves (before a new log-on, when the module goes)
    lcLogOn = 201,           // a diary opened, a new log-on succeeded
    lcDiaryClosed = 202,     // a diary closed, a session reconnected
    lcUpdatesReceived = 203, // updates fetched from the Switchboard
    lcRefreshAll = 204,      // refresh every table
    lcMessageTo = 400,       // a text message to one computer
    lcMessageAll = 401,      // a text message to all
    lcSubjectsChanged = 500,
    lcTestCentresChanged = 501,
    lcRatesChanged = 502,
    lcLessonsChanged = 1000, // the lessons of a date (flag L or G)
    lcTableChanged = 1001,   // a row of the table of the flag's letter
};

// One received datagram cut into its seven fields at the first "|", "@", "[", "*", "]" and "&" after the
// field before. A datagram that lacks a separator or whose code is not a number gets code 0.
class TLanRequest {
public:
    explicit TLanRequest(const AnsiString& datagram);
    int Code = 0;
    AnsiString Host, Target, Date, Diary, Flag, Text;
    bool Valid() const { return Code != 0; }
    // Whether queuing the request beside the other changes nothing the receiver does: a notice other
    // than a text message with the same fields (the row text of a table notice does not count).
    bool SameRefresh(const TLanRequest& other) const;
};

// The datagram of a notice.
AnsiString FormatLanNotice(int code, const AnsiString& host, const AnsiString& target, TDateTime date,
                           const AnsiString& diary, const AnsiString& flag, const AnsiString& text);

class TLAN : public TDataModule {
public:
    // Applies the port settings (the service stays off: no diary is open yet).
    explicit TLAN(TComponent* owner);
    // Says that this computer leaves (200) and that its diary closed (202), lets waiting messages be
    // handled, stops the service and drops what is still queued.
    ~TLAN() override;

    // Stops the service and starts it again on the refresh port when it may run.
    void ApplyPortSettings();
    // Runs the service while "LAN Notification" is on and a diary is open (or force is given), else stops
    // it; whether it runs. A failure to start turns the option off with an error box.
    bool Start(bool force);
    void Stop();
    bool Active() const;

    // ---- Senders, one per code ----
    void NotifyLogOff();
    void NotifyLogOn();
    void NotifyDiaryClosed();
    void NotifyUpdatesReceived();
    void NotifySubjectsChanged();
    void NotifyTestCentresChanged();
    void NotifyRatesChanged();
    void QueryOnline();
    void NotifyLessonsChanged(char tableLetter, TDateTime date);
    void NotifyTableChanged(char tableLetter, const AnsiString& text);
    void SendMessageTo(const AnsiString& computer, const AnsiString& message);
    void BroadcastMessage(const AnsiString& message);
    // Broadcasts one notice; nothing while the service is off or muted. A failed send stops the service
    // and turns the option off with an error box.
    void SendLanNotice(int code, const AnsiString& target, const AnsiString& text, TDateTime date,
                       const AnsiString& flag);

    // The receive event: filters the datagram and queues it. The sender's address is remembered.
    void RecvUDPUDPRead(const AnsiString& datagram, const AnsiString& peerAddress = AnsiString());
    // The address the last notice of the computer came from; empty when none came.
    AnsiString AddressOf(const AnsiString& computer) const;
    // Works the queue, acting on each notice; a nested call returns at once.
    void DrainLanQueue();
    std::size_t QueueCount() const { return fQueue.size(); }
    const TLanRequest& Queued(std::size_t index) const { return *fQueue.at(index); }
    // The most notices waiting in the queue; further datagrams are dropped until it is worked.
    static constexpr std::size_t MaxQueue = 500;

    // The user named in messages and answers: the signed-on user of the system while the database has no
    // user accounts in force, else the current database user.
    static AnsiString GetMessageUserName();
    // "<user> says: <message>".
    static AnsiString FormatSaysText(const AnsiString& message);

    // While set nothing is sent; a caller that changes many rows sets it and puts its old value back.
    // It is the data layer's flag, which the table operations set.
    bool Mute() const;
    void SetMute(bool mute);

    // Told each online answer (101) besides the messages and deploy windows: the computer list's scan.
    std::function<void(const AnsiString& text)> OnOnlineAnswer;

    // The socket that listens and sends.
    TUdpBroadcastSocket& UDP() { return *fUDP; }

private:
    void Act(const TLanRequest& request);
    void ReloadCommonTables(const TLanRequest& request);
    void Fail(const AnsiString& message);

    std::unique_ptr<TUdpBroadcastSocket> fUDP;
    std::deque<std::unique_ptr<TLanRequest>> fQueue;
    std::map<AnsiString, AnsiString> fAddresses; // upper-case computer name -> address
    bool fDraining = false;
};

// The LAN module while the main data module exists.
extern TLAN* LAN;

// The network.ini [sesn] key of the address LAN notices are broadcast to; empty means the directed
// broadcast address of every network interface that is up.
inline constexpr const char* BroadcastAddressKey = "BroadcastAddress";
