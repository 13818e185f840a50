#pragma once
// The part of an SQL statement that its database sees: a statement registers itself with the database
// that it was made on, which resets it with itself, rebinds its callbacks and frees it when the database
// goes first. The SQL layer's statement derives from it.

class TDataDirectory;

class TDirectoryStatement {
public:
    explicit TDirectoryStatement(TDataDirectory& database);
    virtual ~TDirectoryStatement();
    TDirectoryStatement(const TDirectoryStatement&) = delete;
    TDirectoryStatement& operator=(const TDirectoryStatement&) = delete;

    TDataDirectory& Database() const { return *fDatabase; }
    virtual void Reset() {}
    // Replaces the user data of the statement's callbacks.
    virtual void CheckCallbacks(void* userData) { (void)userData; }

private:
    TDataDirectory* fDatabase;
};
