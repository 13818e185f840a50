#pragma once
// What the data-layer benchmarks share: the program started on a fresh home folder with a session on the
// Bench database and the counter file, a table filled in one transaction, and the shutdown that removes
// the folder again.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "data/dat.h"
#include "data/dat_fields.h"
#include "data/dm_seam.h"
#include "data/dm_session.h"
#include "data/druid.h"
#include "data/net_seam.h"
#include "engine/access/vantor_table.h"
#include "face/face_theme.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/ini.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/cc_users.h"

namespace bench_data {

// The application, its settings and folders on the home folder, with the data layer's neighbour.
inline void StartDataLayer(const std::string& home, TDataDmNeighbour* neighbour) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TARVELIX_HOME", home.c_str(), 1);
    Application->Initialize();
    InitUtilities(false);
    InitFace();
    Lif->wBool("sntp", "auto", false);
    ForceDirectory(PathDatabase + "\\Bench");
    ForceDirectory(CommonTables);
    DbUsers = new TDbUsers();
    InstallDataDmNeighbour(neighbour);
}

// The session on the Bench database and the counter file; fail is told the step that did not work.
inline void ConnectBench(void (*fail)(const char*)) {
    SESN = new TSESN();
    if (!SESN->Connect("", "Bench", "")) fail("connect");
    Druid = new TDruid();
    if (!Druid->OpenCounterFile()) fail("counter file");
}

// Undoes StartDataLayer and ConnectBench once the benchmark's own tables are closed, and removes the
// home folder.
inline void StopDataLayer(const std::string& home) {
    delete Druid;
    Druid = nullptr;
    delete SESN;
    SESN = nullptr;
    InstallDataDmNeighbour(nullptr);
    InstallDataNetNeighbour(nullptr);
    DatShutdown();
    DoneFace();
    DoneUtilities();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

// Appends count rows to the session's table of that name in one transaction; row(table, i) sets the
// fields of the i-th.
inline void FillTable(const AnsiString& name, const std::function<void(TVANTORTable&, std::size_t)>& row,
                      std::size_t count) {
    TVANTORTable table;
    table.SetSessionName(SESN->GetSessionName());
    table.SetDatabaseName(SESN->GetDatabaseName());
    table.SetTableName(name);
    table.Open();
    Dat::StartTransaction(&table);
    for (std::size_t i = 0; i < count; ++i) {
        table.Append();
        row(table, i);
        table.Post();
    }
    Dat::CommitTransaction(&table);
}

} // namespace bench_data
