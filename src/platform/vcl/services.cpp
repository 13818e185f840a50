// Sounds, bell, attention and the single-instance marker.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMimeDatabase>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <string>

#ifdef TARVELIX_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#endif

#include "platform/rtl/ansi.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/qt_private.inl"
#include "platform/vcl/resources.h"
#include "platform/vcl/services.h"

namespace {
bool PlayLocal(const QString& path) {
#ifdef TARVELIX_HAVE_MULTIMEDIA
    if (QMediaDevices::audioOutputs().isEmpty()) return false;
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    effect->setSource(QUrl::fromLocalFile(path));
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying()) effect->deleteLater();
    });
    effect->play();
    return true;
#else
    (void)path;
    return false;
#endif
}
} // namespace

bool PlaySoundFile(const AnsiString& fileName) {
    detail::EnsureApp();
    // The program's names use '\' as separator and may differ in letter case from the file on disk.
    QString path = QString::fromStdString(ToOSPath(FindFileCaseInsensitive(fileName)));
    if (!QFile::exists(path)) return false;
    return PlayLocal(path);
}

namespace {

// The sound effect plays files: each sound resource is written once to a temporary file that lives as
// long as the program, and every later play of it reads that file.
struct TSoundFile {
    std::string bytes;
    QTemporaryFile* file = nullptr;
};

QString SoundResourceFile(const AnsiString& name, const std::string& bytes) {
    // Kept past the program's end: the application that owns the files may go after static objects.
    static auto* files = new std::map<std::string, TSoundFile>;
    TSoundFile& sound = (*files)[std::string(UpperCase(name))];
    if (sound.file && sound.bytes == bytes && QFile::exists(sound.file->fileName())) return sound.file->fileName();
    delete sound.file;
    sound.file = new QTemporaryFile(QDir::temp().filePath(QStringLiteral("tarvelix-XXXXXX.wav")),
                                    QCoreApplication::instance());
    // A file destroyed with the application leaves its entry pointing nowhere.
    QObject::connect(sound.file, &QObject::destroyed, [&sound] { sound.file = nullptr; });
    if (!sound.file->open() || sound.file->write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) ||
        !sound.file->flush()) {
        delete sound.file;
        return QString();
    }
    sound.bytes = bytes;
    return sound.file->fileName();
}

} // namespace

bool PlaySoundResource(const AnsiString& name) {
    detail::EnsureApp();
    std::string bytes;
    if (!FindResourceData(name, bytes)) return false;
    const QString path = SoundResourceFile(name, bytes);
    return !path.isEmpty() && PlayLocal(path);
}

namespace {
int gBeeps = 0;
int gFlashes = 0;
} // namespace

void Beep() {
    ++gBeeps;
    detail::EnsureApp();
    QApplication::beep();
}

int BeepsHeard() {
    return gBeeps;
}

void FlashForm(TCustomForm* form) {
    if (!form || !form->HandleAllocated()) return;
    ++gFlashes;
    QApplication::alert(form->WidgetIfAllocated(), 0);
}

int FlashesAsked() {
    return gFlashes;
}

TInstanceMarker::TInstanceMarker(const AnsiString& name) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    fPath = Utf8ToAnsi(
        QDir(dir).filePath(QString::fromStdString(AnsiToUtf8(name)) + QStringLiteral(".lock")).toStdString());
}

TInstanceMarker::~TInstanceMarker() {
    Release();
}

bool TInstanceMarker::Acquire() {
    if (fFd >= 0) return true;
    int fd = ::open(AnsiToUtf8(fPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        return false;
    }
    fFd = fd;
    return true;
}

void TInstanceMarker::Release() {
    if (fFd < 0) return;
    ::close(fFd);
    fFd = -1;
}

std::unique_ptr<TBitmap> FileTypeIcon(const AnsiString& fileName, int size) {
    detail::EnsureApp();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(ToOSPath(fileName)));
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    // Only an icon drawn for that size: a smaller one scaled up would look blurred.
    if (icon.isNull() || icon.actualSize(QSize(size, size)) != QSize(size, size)) return nullptr;
    QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
    if (image.size() != QSize(size, size)) return nullptr;
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf32bit);
    *bitmap->MutableImage() = image.convertToFormat(QImage::Format_ARGB32);
    return bitmap;
}
