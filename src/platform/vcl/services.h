#pragma once
// Desktop services: sounds, the bell, drawing attention to a window, the desktop's icons of file types,
// and the marker that keeps a second copy of the program from starting.

#include <memory>

#include "platform/vcl/forms.h"

// Plays a WAV resource (by resource name) or file without waiting; false when it cannot be played (no
// audio device, unknown sound). Never fails otherwise.
bool PlaySoundResource(const AnsiString& name);
bool PlaySoundFile(const AnsiString& fileName);
void Beep();
// Draws the user's attention to a form that is not active (the caption or task bar entry flashes).
void FlashForm(TCustomForm* form);
// How many times FlashForm asked the desktop to flash a shown window (tests compare the count).
int FlashesAsked();

// The desktop's icon for the type of the file (known by its name and content, looked up in the icon
// theme), size pixels square with its transparency; null when the theme has no icon of that type at
// that size.
std::unique_ptr<TBitmap> FileTypeIcon(const AnsiString& fileName, int size);

// A marker held by one running copy of the program: a lock on a file in the runtime folder, released
// when the holder ends (or crashes).
class TInstanceMarker {
public:
    explicit TInstanceMarker(const AnsiString& name);
    ~TInstanceMarker();
    TInstanceMarker(const TInstanceMarker&) = delete;
    TInstanceMarker& operator=(const TInstanceMarker&) = delete;
    // Takes the marker; false when another running copy holds it.
    bool Acquire();
    void Release();
    bool Held() const { return fFd >= 0; }
    const AnsiString& Path() const { return fPath; }

private:
    AnsiString fPath;
    int fFd = -1;
};
