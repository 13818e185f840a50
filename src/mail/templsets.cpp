/*
 * Unpacks the HTML template sets held as program resources into the template folder. The index
 * resource lists the resource names; they are first grouped by set, then each set whose folder is
 * absent is written out, with its subfolders made on the way.
 */
#include "mail/templsets.h"

#include <map>
#include <vector>

#include "foundation/fn_files.h"
#include "foundation/fn_paths.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/resources.h"

int WriteMissingTemplateSets() {
    const AnsiString prefix = "TEMPLSET:";
    // The registered files by set: the set's name, then the file's path inside it.
    std::map<AnsiString, std::vector<std::pair<AnsiString, AnsiString>>> sets;
    // The index keeps the names in their own letter case, which the files take.
    TStringList index;
    index.SetText(LoadResourceText("TEMPLSET-INDEX"));
    for (int i = 0; i < index.Count(); ++i) {
        const AnsiString name = index.Strings(i);
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const AnsiString rest = name.substr(prefix.size());
        const size_t slash = rest.find('/');
        if (slash == AnsiString::npos) continue;
        // Only the first slash parts the set from the path: "TEMPLSET:Pages Set1/img/a.gif" goes
        // under "Pages Set1" as "img\a.gif".
        sets[rest.substr(0, slash)].emplace_back(name, StringReplace(rest.substr(slash + 1), "/", "\\", rfReplaceAll));
    }
    int written = 0;
    for (const auto& [set, files] : sets) {
        const AnsiString folder = PathTemplSet(set);
        // Tested once per set, before its first file, because ForceDirectory below creates the
        // very folder looked for here.
        if (DirectoryExists(folder)) continue;
        for (const auto& [resource, path] : files) {
            std::string bytes;
            if (!FindResourceData(resource, bytes)) continue;
            const AnsiString target = folder + path;
            ForceDirectory(ExtractPath(target));
            SaveToFile(target, AnsiString(bytes));
        }
        ++written;
    }
    return written;
}
