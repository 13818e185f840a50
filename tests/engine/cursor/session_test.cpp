/*
 * Checks a data session's settings, passwords and list of open databases, and how an engine makes
 * and frees sessions. The fixture swaps a fake directory store in for each case and puts the
 * former one back afterwards. Local cases open folders through that store, while remote cases hand
 * the session a counting link and read from it what would have been sent. Such a case keeps a
 * plain pointer to the link, because the session takes over its ownership.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "fake_store.h"
#include "platform/rtl/files.h"

namespace {

class SessionTest : public ::testing::Test {
protected:
    // SetDirectoryStore answers the store it replaces. It has to be kept, since the setting
    // outlives the fixture and TearDown must restore it.
    void SetUp() override { previous = SetDirectoryStore(store); }
    void TearDown() override { SetDirectoryStore(previous); }

    TDataEngine engine;
    std::shared_ptr<TFakeStore> store = std::make_shared<TFakeStore>();
    std::shared_ptr<TDirectoryStore> previous;
    // Declared after the engine it refers to, so it is destroyed first.
    TDataSession session{engine};
};

// Counts what a remote session sends; everything else answers as an empty server would.
class TCountingLink : public TRemoteLink {
public:
    int Params = 0;
    int Closes = 0;
    // When set, a close is counted and then fails, so a case can tell an attempted close from one
    // that was never sent.
    bool FailClose = false;
    // A log in order of sending: "+" and the password for an addition, "-" and the password for a
    // removal, "*" for removing all.
    std::vector<AnsiString> Passwords;
    void SetSessionParams(TDataSession&) override { ++Params; }
    void AddPassword(TDataSession&, const AnsiString& p) override { Passwords.push_back("+" + p); }
    void DeletePassword(TDataSession&, const AnsiString& p) override { Passwords.push_back("-" + p); }
    void DeleteAllPasswords(TDataSession&) override { Passwords.push_back("*"); }
    // Every open succeeds with handle 77 and the read-only mark, so a case can recognise values
    // that came from the server.
    TRemoteDatabaseInfo OpenDataDirectory(TDataSession&, const AnsiString&, bool) override { return {77, true}; }
    void CloseDataDirectory(TDataSession&, Cardinal) override {
        ++Closes;
        if (FailClose)
            throw Exception("connection reset");
    }
    void Disconnect(TDataSession&) override {}
    void ListTableNames(TDataDirectory&, TStrings&) override {}
    bool DataTableExists(TDataDirectory&, const AnsiString&) override { return false; }
    void StartTransaction(TDataDirectory&, const std::vector<AnsiString>&) override {}
    void CommitTransaction(TDataDirectory&, bool, bool) override {}
    void RollbackTransaction(TDataDirectory&) override {}
    void CheckForConnection(bool) override {}
    void BeginPack(Word) override {}
    void Pack(const void*, Integer) override {}
    void SendReceive(const TCallbackHandler&, TResend) override {}
    void SendOnly() override {}
    void SendCallbackResponse(const std::vector<AnsiString>&) override {}
    TFieldReader& Reply() override { return fReply; }
    void CopyReply(std::vector<Byte>& bytes, Integer& position) override {
        bytes.clear();
        position = 0;
    }
    Word GetResultCode() const override { return 0; }
    void CheckForException() override {}
    // Declared as never returning, which holds only because VANTORError leaves by an exception.
    [[noreturn]] void UnpackException(Word code) override { VANTORError(code); }

private:
    TFieldReader fReply;
};

TEST_F(SessionTest, DefaultsAndProgressPercent) {
    EXPECT_EQ(session.ProgressSteps(), 20);
    EXPECT_EQ(session.GetProgressPercent(), 5);
    EXPECT_EQ(session.LockRetries(), 15);
    EXPECT_EQ(session.LockWait(), 100);
    EXPECT_EQ(session.LockProtocol(), lpPessimistic);
    EXPECT_FALSE(session.ForceBufferFlush());
    EXPECT_FALSE(session.StrictChangeDetection());
    EXPECT_EQ(session.EncryptPassword(), "plumwickery");
    EXPECT_EQ(session.RemotePort, 12005u);
    EXPECT_EQ(session.StoredPrivateDirectory(), GetTempPath());
    EXPECT_EQ(session.GetRemoteLocation(), "");
    // The percentage is 100 divided by the steps in whole numbers: 3 gives 33 and 200 gives 0.
    // Zero steps cannot be divided by and count as 100.
    for (auto [steps, percent] : {std::pair<Word, Word>{0, 100}, {3, 33}, {1, 100}, {200, 0}}) {
        session.SetProgress(steps);
        EXPECT_EQ(session.GetProgressPercent(), percent) << steps;
    }
}

TEST_F(SessionTest, PrivateDirectoryIsTrimmedAndEndsInBackslash) {
    session.SetPrivateDirectory("  C:\\Temp  ");
    EXPECT_EQ(session.GetPrivateDirectory(), "C:\\Temp\\");
    session.SetPrivateDirectory("C:\\Temp\\");
    EXPECT_EQ(session.GetPrivateDirectory(), "C:\\Temp\\");
    // An empty setting is stored as it is. The fallback to the current folder happens only when
    // the directory is read, which is why the two getters differ here.
    session.SetPrivateDirectory("");
    EXPECT_EQ(session.StoredPrivateDirectory(), "");
    EXPECT_EQ(session.GetPrivateDirectory(), GetCurrentDir() + "\\");
}

TEST_F(SessionTest, RemoteSettingsAreSentOnlyWhenTheyChange) {
    auto link = std::make_unique<TCountingLink>();
    // Taken before the move below, after which `link` is empty. The pointer stays good as long as
    // the session keeps this link.
    TCountingLink* counting = link.get();
    session.Remote = std::move(link);
    session.SetIsRemote(true);
    // Set by hand, as no login takes place with the counting link.
    session.LoggedIn = true;
    session.RemoteAddress = "127.0.0.1";
    EXPECT_EQ(session.GetRemoteLocation(), "127.0.0.1");
    // With both set, the host name wins over the address.
    session.RemoteHost = "office";
    EXPECT_EQ(session.GetRemoteLocation(), "office");

    // These three repeat the defaults of 15, 100 and 20, so nothing may be sent.
    session.SetLockRetries(15);
    session.SetLockWait(100);
    session.SetProgress(20);
    EXPECT_EQ(counting->Params, 0);
    // Four settings now really change, and each is sent at once and on its own, which makes four
    // calls.
    session.SetLockRetries(3);
    session.SetLockProtocol(lpOptimistic);
    session.SetStrictChangeDetection(true);
    session.SetForceBufferFlush(true);
    EXPECT_EQ(counting->Params, 4);

    // While connected the connection settings cannot change.
    session.Connected = true;
    // The setters do not raise an error while connected. They leave the old value in place, so a
    // caller has to read it back to notice.
    session.SetIsRemote(false);
    session.SetIsEncrypted(true);
    session.SetEncryptPassword("other");
    EXPECT_TRUE(session.IsRemote());
    EXPECT_FALSE(session.IsEncrypted());
    EXPECT_EQ(session.EncryptPassword(), "plumwickery");
    session.Connected = false;
}

TEST_F(SessionTest, PasswordsAreCaseSensitiveAndParkedNotFreed) {
    // An empty password is ignored, and so is the second "Secret" below, which leaves two entries
    // that differ only in case.
    session.AddPassword("");
    EXPECT_TRUE(session.ActivePasswords().empty());
    session.AddPassword("Secret");
    session.AddPassword("secret");
    session.AddPassword("Secret");
    ASSERT_EQ(session.ActivePasswords().size(), 2u);
    EXPECT_TRUE(session.CheckForPassword("secret"));
    EXPECT_FALSE(session.CheckForPassword("SECRET"));

    TDataPassword* first = session.GetDataPassword("Secret");
    ASSERT_NE(first, nullptr);
    // The addresses of the password and its key are kept to show that deleting and adding again
    // brings back the same objects.
    TCipherData* key = first->KeyData();
    // Deleting moves the password to the parked list without freeing it, so pointers to it or to
    // its key held elsewhere stay valid.
    session.DeletePassword("Secret");
    EXPECT_FALSE(session.CheckForPassword("Secret"));
    ASSERT_EQ(session.ParkedPasswords().size(), 1u);
    EXPECT_EQ(session.ParkedPasswords()[0].get(), first);
    session.AddPassword("Secret");
    EXPECT_EQ(session.GetDataPassword("Secret"), first);
    EXPECT_EQ(first->KeyData(), key);
    EXPECT_TRUE(session.ParkedPasswords().empty());

    session.DeletePassword("absent");
    // The active list is now "secret", "Secret", since the second was added back at the end.
    // Emptying it from the end parks "Secret" first.
    session.DeleteAllPasswords();
    EXPECT_TRUE(session.ActivePasswords().empty());
    ASSERT_EQ(session.ParkedPasswords().size(), 2u);
    // Moved last to first.
    EXPECT_EQ(session.ParkedPasswords()[0]->Password(), "Secret");
    // This is where parked passwords are really freed, so `first` and `key` must not be used after
    // it.
    session.FreeAllPasswords();
    EXPECT_TRUE(session.ParkedPasswords().empty());
}

TEST_F(SessionTest, OnlyTheRightPasswordMatchesAStoredCheck) {
    session.AddPassword("alpha");
    session.AddPassword("beta");
    // A table stores the digest enciphered with the key made from that same digest.
    TDataPassword check(session);
    check.Initialize("beta");
    // A copy is needed because the next step enciphers in place, while the plain digest in `check`
    // has to stay for the comparison.
    TMD5Digest stored = check.Digest();
    engine.Encrypt(*check.KeyData(), stored.data(), Integer(stored.size()));
    EXPECT_NE(stored, check.Digest());

    // The session tries its active passwords against the stored bytes and finds the second one
    // added. Once "beta" is deleted it is only parked, and parked passwords no longer match.
    TDataPassword* found = session.CheckForDigest(stored.data());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Password(), "beta");
    session.DeletePassword("beta");
    EXPECT_EQ(session.CheckForDigest(stored.data()), nullptr);

    TDataPassword copy(session);
    // The copy shares the key data and does not own it, so the password it was copied from must
    // keep that key for as long as the copy uses it.
    copy.Copy(*session.GetDataPassword("alpha"));
    EXPECT_FALSE(copy.OwnsKeyData());
    EXPECT_EQ(copy.KeyData(), session.GetDataPassword("alpha")->KeyData());
    EXPECT_TRUE(copy.ComparePassword("alpha"));
}

TEST_F(SessionTest, AskForPasswordUsesTheCallback) {
    // Without a callback the answer is simply no. With one, the callback itself adds the password
    // and its result is passed on.
    EXPECT_FALSE(session.AskForPassword());
    session.OnPasswordRequest = [](TDataSession& s) {
        s.AddPassword("given");
        return true;
    };
    EXPECT_TRUE(session.AskForPassword());
    EXPECT_TRUE(session.CheckForPassword("given"));
}

TEST_F(SessionTest, MemoryDatabaseIsSharedAndCounted) {
    TDataDirectory* memory = session.OpenDataDirectory("memory", "", false);
    EXPECT_TRUE(memory->GetInMemory());
    EXPECT_EQ(memory->Path(), "");
    // The name is matched without regard to case and the existing entry is returned, with its use
    // count raised from 1 to 2.
    TDataDirectory* again = session.OpenDataDirectory("MEMORY", "", true);
    EXPECT_EQ(again, memory);
    EXPECT_EQ(memory->UseCount(), 2);
    EXPECT_FALSE(memory->KeepTablesOpen); // a second open keeps the first setting
    // The count falls to 1 and the database stays open. Only the second close, matching the second
    // open, removes it.
    session.CloseDataDirectory(memory);
    EXPECT_TRUE(session.GetHasOpenDirectories());
    session.CloseDataDirectory(memory);
    EXPECT_FALSE(session.GetHasOpenDirectories());
}

TEST_F(SessionTest, FoldersCompareTrimmedWithoutCaseAndMatchNameSplits) {
    TDataDirectory* a = session.OpenDataDirectory("Main", "C:\\Data", false);
    EXPECT_EQ(a->Path(), "C:\\Data\\");
    // The folder decides here and not the name: trimmed and compared without case, it equals the
    // first one, so no new entry is made.
    TDataDirectory* b = session.OpenDataDirectory("Other", "  C:\\DATA\\ ", false);
    EXPECT_EQ(b, a);
    // The last argument makes the name count as well. The open entry is called "Main", so "Other"
    // gets an entry of its own for the same folder.
    TDataDirectory* c = session.OpenDataDirectory("Other", "C:\\Data", false, false, true);
    EXPECT_NE(c, a);
    EXPECT_EQ(session.DataDirectories().size(), 2u);
    TDataDirectory* current = session.OpenDataDirectory("Here", "", false);
    EXPECT_EQ(current->Path(), GetCurrentDir() + "\\");
    // Path carries the closing backslash while the proper name leaves it off.
    EXPECT_EQ(current->GetProperDataDirectoryName(), GetCurrentDir());

    // Names are kept to 60 characters, so the last ten of these 70 are dropped.
    TDataDirectory* longName = session.OpenDataDirectory(AnsiString(70, 'n'), "D:\\x", false);
    EXPECT_EQ(longName->Name(), AnsiString(60, 'n'));
}

TEST_F(SessionTest, ClosingTwiceAfterOneOpenDoesNothing) {
    TDataDirectory* db = session.OpenDataDirectory("Main", "C:\\Data", false);
    TDataDirectory* other = session.OpenDataDirectory("Other", "C:\\Other", false);
    session.CloseDataDirectory(db);
    EXPECT_EQ(session.DataDirectories().size(), 1u);
    session.CloseDataDirectory(db); // already freed and gone from the list: ignored
    EXPECT_EQ(session.DataDirectories().size(), 1u);
    // Checking which entry is left, and not just how many, shows that the repeated close did not
    // hit another database.
    EXPECT_EQ(session.DataDirectories()[0], other);
}

TEST_F(SessionTest, UnusableLockFileMakesTheDatabaseReadOnly) {
    // Has to be set before the open, because the read-only state is already expected when the open
    // returns.
    store->LockingDisabled = true;
    TDataDirectory* db = session.OpenDataDirectory("Main", "/nonexistent/folder", false);
    EXPECT_TRUE(db->ReadOnly());
    try {
        db->DeleteDataTable("orders");
        // Without this line the case would also pass if the deletion raised no error at all.
        FAIL() << "no error";
    } catch (const EVANTOREngineError& e) {
        EXPECT_EQ(e.ErrorCode(), VANTOR_OSEACCES);
        EXPECT_EQ(e.ErrorTableName(), "orders");
    }
}

TEST_F(SessionTest, RemoteDatabasesAreFoundByNameAndCloseSwallowsFailures) {
    auto link = std::make_unique<TCountingLink>();
    TCountingLink* counting = link.get();
    session.Remote = std::move(link);
    session.SetIsRemote(true);
    TDataDirectory* db = session.OpenDataDirectory("Accounts", "", true);
    EXPECT_EQ(db->ServerHandle(), 77u);
    EXPECT_TRUE(db->ReadOnly());
    EXPECT_EQ(db->GetProperDataDirectoryName(), "Accounts");
    // A remote database is found by its trimmed name without regard to case. This second open
    // means that two closes are needed below.
    EXPECT_EQ(session.OpenDataDirectory(" accounts ", "", false), db);
    // The fourth argument keeps the database away from the server: its handle is 0, not 77, and
    // closing it later sends nothing.
    TDataDirectory* results = session.OpenDataDirectory("Results", "", false, true);
    EXPECT_EQ(results->ServerHandle(), 0u);

    counting->FailClose = true;
    // The first close only lowers the use count. The second reaches the link, which throws; the
    // error is swallowed and the database still leaves the list.
    session.CloseDataDirectory(db);
    session.CloseDataDirectory(db);
    EXPECT_EQ(counting->Closes, 1);
    session.CloseDataDirectory(results, true);
    EXPECT_EQ(counting->Closes, 1);
    EXPECT_FALSE(session.GetHasOpenDirectories());

    session.AddPassword("pw");
    session.DeleteAllPasswords();
    // Deleting all passwords is sent as one "*" and not as a removal for each, and the local list
    // is emptied too.
    EXPECT_EQ(counting->Passwords, (std::vector<AnsiString>{"+pw", "*"}));
    EXPECT_TRUE(session.ActivePasswords().empty());
}

TEST_F(SessionTest, RemoteWithoutServerLinkRaisesConnectionLost) {
    session.SetIsRemote(true);
    session.RemoteAddress = "127.0.0.1";
    // No link was given to the session, so the open itself must fail with the lost-connection code
    // instead of using a null pointer.
    try {
        session.OpenDataDirectory("Accounts", "", false);
        FAIL() << "no error";
    } catch (const EVANTOREngineError& e) {
        EXPECT_EQ(e.ErrorCode(), VANTOR_REMOTECOMMLOST);
    }
    session.SetIsRemote(false);
}

TEST(SessionEngine, EngineMakesAndFreesSessionsAndMarksHooks) {
    InstallDataSessions();
    TDataEngine engine;
    TDataSession* session = nullptr;
    // The engine fills the pointer passed in and keeps the session in its own list.
    engine.StartDataSession(session);
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->GetIsServer());
    // The result is the state before the call, false here, which lets a caller restore it later.
    EXPECT_FALSE(session->SetInsideEngine(true));
    EXPECT_TRUE(session->InsideEngine());
    // The session is freed by the engine, not by the caller, and must not be used or deleted after
    // this.
    engine.CloseDataSession(session);
    EXPECT_TRUE(engine.DataSessions().empty());
}

} // namespace
