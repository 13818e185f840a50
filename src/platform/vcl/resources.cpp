// The resource registry: in-memory entries first, then the program's built-in Qt resources.

#include <QDirIterator>
#include <QFile>
#include <map>
#include <mutex>

#include "platform/rtl/ansi.h"
#include "platform/vcl/resources.h"

namespace {
// Created on first use, so resources can be registered from static initialisers in other files.
std::map<AnsiString, std::string>& Registry() {
    static std::map<AnsiString, std::string> map;
    return map;
}
// Guards the registry map; the built-in Qt resources are read without it.
std::mutex gLock;
} // namespace

void RegisterResource(const AnsiString& name, const std::string& bytes) {
    std::lock_guard<std::mutex> g(gLock);
    // Keys are stored in upper case, and lookups must fold the name the same way.
    Registry()[AnsiUpperCase(name)] = bytes;
}

bool FindResourceData(const AnsiString& name, std::string& bytes) {
    {
        std::lock_guard<std::mutex> g(gLock);
        auto it = Registry().find(AnsiUpperCase(name));
        if (it != Registry().end()) {
            // Copied while the lock is held, since another thread may replace the entry
            // afterwards.
            bytes = it->second;
            return true;
        }
    }
    QFile f(QStringLiteral(":/") + QString::fromStdString(AnsiToUtf8(name)));
    // On failure bytes keeps its earlier content.
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray data = f.readAll();
    bytes.assign(data.constData(), size_t(data.size()));
    return true;
}

AnsiString LoadResourceText(const AnsiString& name) {
    std::string bytes;
    return FindResourceData(name, bytes) ? bytes : AnsiString();
}

std::vector<AnsiString> ResourceNames() {
    std::vector<AnsiString> out;
    {
        std::lock_guard<std::mutex> g(gLock);
        for (auto& [k, v] : Registry())
            out.push_back(k);
    }
    // A name both registered and built in appears twice in the list.
    QDirIterator it(QStringLiteral(":/"), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Paths start with ":/", which is cut off below: ":/icons/a.bmp" is listed as
        // "icons/a.bmp".
        QString p = it.next();
        if (!p.startsWith(QStringLiteral(":/qt-project.org")))
            out.push_back(Utf8ToAnsi(p.mid(2).toStdString()));
    }
    return out;
}
