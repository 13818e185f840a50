/*
 * Runs a scheduled event as a list of SQL statements. Run finds the event in the configuration,
 * takes its description as the database name, loads the script and lets SplitScript cut it up,
 * then executes the pieces one by one in a session of its own. The event, database and script are
 * checked before that session opens. No progress is kept between calls, so each call starts at the
 * first statement.
 */
#include "app/dbserver_events.h"

#include <memory>

#include "engine/cursor/data_session.h"
#include "engine/server/server_config.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/engine_text.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"

std::vector<AnsiString> SplitScript(const AnsiString& script) {
    std::vector<AnsiString> statements;
    AnsiString current;
    auto finish = [&] {
        const AnsiString statement = Trim(current);
        if (!statement.empty())
            statements.push_back(statement);
        current.clear();
    };
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        const char next = i + 1 < script.size() ? script[i + 1] : '\0';
        if (c == '\'' || c == '"') {
            // A quoted text (a doubled quote stays inside it) is kept whole.
            std::size_t end = i + 1;
            // Stops at a quote that is not followed by another one and steps over a doubled pair:
            // 'a;b''c' is copied as one piece, its semicolon included. Without a closing quote the
            // rest of the script belongs to the text.
            while (end < script.size() && !(script[end] == c && (end + 1 >= script.size() || script[end + 1] != c)))
                end += script[end] == c ? 2 : 1;
            current += script.substr(i, end + 1 - i);
            i = end;
        } else if (c == '-' && next == '-') {
            while (i < script.size() && script[i] != '\n')
                ++i;
            // The line break stands in for the comment, so the words before and after it stay
            // apart.
            current += '\n';
        } else if (c == '/' && next == '*') {
            const std::size_t end = script.find("*/", i + 2);
            // Leaves i on the closing slash, which the loop then steps over. An unclosed comment
            // swallows the rest of the script.
            i = end == AnsiString::npos ? script.size() : end + 1;
            current += ' ';
        } else if (c == ';') {
            finish();
        } else {
            current += c;
        }
    }
    // The last statement needs no semicolon after it.
    finish();
    return statements;
}

TDbServerEvents::TDbServerEvents(TDataEngine& engine, const AnsiString& scriptsFolder)
    : fEngine(engine), fScriptsFolder(scriptsFolder) {}

void TDbServerEvents::Run(TConfiguration& configuration, const AnsiString& name, bool& completed) {
    // Set first, so that every exception below leaves the event not completed.
    completed = false;
    // The script lies in the scripts folder itself: a name that could reach elsewhere names no script.
    if (name.empty() || name[0] == '.' || name.find('/') != AnsiString::npos || name.find('\\') != AnsiString::npos)
        throw Exception("the event name " + name + " names no script file");
    TConfigEvent event;
    if (!configuration.GetEvent(name, event))
        throw Exception("the event " + name + " does not exist");
    const AnsiString databaseName = Trim(event.Description);
    AnsiString description, directory;
    if (databaseName.empty() || !configuration.GetDatabase(databaseName, description, directory))
        throw Exception("the event's description names no database of the server: " + databaseName);
    const AnsiString scriptName = IncludeTrailingPathDelimiter(fScriptsFolder) + name + ".sql";
    if (!FileExists(scriptName))
        throw Exception("the script " + scriptName + " does not exist");
    TStringList lines;
    lines.LoadFromFile(scriptName);
    const std::vector<AnsiString> statements = SplitScript(lines.Text());

    TDataSession session(fEngine);
    TDataDirectory* database =
        session.OpenDataDirectory(databaseName, ExpandFileName(ConvertSlashes(directory)), false);
    for (std::size_t i = 0; i < statements.size(); ++i) {
        try {
            TQueryStatement statement(*database);
            statement.PrepareStatement(statements[i]);
            TDataCursor* result = nullptr;
            statement.ExecuteStatement(result);
        } catch (const std::exception& failure) {
            // The statement object is already destroyed here, as it lives inside the try block, so
            // the database closes after it.
            session.CloseDataDirectory(database);
            throw Exception(Format("statement %d of %s: %s", {Integer(i + 1), scriptName, AnsiString(failure.what())}));
        }
    }
    session.CloseDataDirectory(database);
    completed = true;
}
