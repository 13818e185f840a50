// Conversions between the program's types and Qt's, and the Qt application bootstrap.

#include <QApplication>
#include <QKeyEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/rtl/ansi.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_private.inl"

namespace detail {

// Sets up the one Qt application object the first time it is needed; later calls return at once.
// The order matters: Qt reads the environment variables and the rounding policy when the
// application object is constructed, so they come before NewQtApplication, while the font and
// effect settings come after it.
void EnsureApp() {
    // An application object made elsewhere is taken as it is: none of the settings below are
    // applied to it.
    if (QCoreApplication::instance()) return;
    // Layout and drawing assume 96 dpi pixels: no scaling by the display.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_SCALE_FACTOR", "1");
    // With no display and no platform chosen by the user, Qt would fail to start on a machine
    // without a desktop; the offscreen platform lets it run there. An explicit QT_QPA_PLATFORM
    // wins.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty() && qgetenv("DISPLAY").isEmpty() &&
        qgetenv("WAYLAND_DISPLAY").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    // Qt keeps referring to argc and argv for as long as the application lives, so they are static
    // and not locals of this call.
    static int argc = 1;
    static char arg0[] = "tarvelix";
    static char* argv[] = {arg0, nullptr};
    auto* app = NewQtApplication(argc, argv);
    // Closing the last window does not end the event loop; the program has to quit it explicitly.
    app->setQuitOnLastWindowClosed(false);
    // A steady caret keeps pictures of the screen the same from run to run.
    QApplication::setCursorFlashTime(0);
    QApplication::setDesktopSettingsAware(false);
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false);
    QApplication::setEffectEnabled(Qt::UI_FadeMenu, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
    // Fonts need a living application object, so the default font is converted only here.
    QFont f = ToQFont(TFont());
    QApplication::setFont(f);
}

QString ToQ(const AnsiString& s) {
    // The code page is Latin-1 outside 0x80-0x9F: a text without those bytes converts as Latin-1 at once.
    if (std::none_of(s.begin(), s.end(),
                     [](char ch) { return (static_cast<unsigned char>(ch) & 0xE0) == 0x80; }))
        return QString::fromLatin1(s.data(), qsizetype(s.size()));
    // Slow path, one UTF-16 unit per byte, so positions in the text stay the same as in the source
    // string.
    QString out;
    out.reserve(int(s.size()));
    for (char ch : s)
        out.append(QChar(char16_t(CharToUnicode(ch))));
    return out;
}

AnsiString FromQ(const QString& s) {
    AnsiString out;
    out.reserve(s.size());
    // Going through UCS-4 joins surrogate pairs first: a character beyond U+FFFF becomes one
    // output char, not two. The result can thus be shorter than s.size().
    for (uint cp : s.toUcs4())
        out.push_back(UnicodeToChar(char32_t(cp)));
    return out;
}

QColor ToQColor(TColor c) {
    // System colours are turned into real ones first. A TColor holds red in its lowest byte, then
    // green, then blue, so 0x0000FF comes out as red 255, green 0, blue 0.
    TColor rgb = ColorToRGB(c);
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

// The inverse for plain colours. Alpha is dropped and the top byte stays 0, so the result is never
// a system colour index.
TColor FromQColor(const QColor& c) {
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

namespace {
// Builds the font from scratch, without the cache. A property of TFont newly read here must also
// go into FontKey, or ToQFont would hand out a font made for another value.
QFont MakeQFont(const TFont& f) {
    QFont q(ToQ(f.Name()));
    // Negative heights are character heights in pixels; positive ones are cell heights, of which the
    // character takes about four fifths.
    int h = f.Height();
    // Qt needs a pixel size above 0. Height -13 gives 13, 16 gives 16 * 4 / 5 = 12, 1 would round
    // down to 0 and is raised to 1, and 0 means the default of 11.
    q.setPixelSize(h < 0 ? -h : (h > 0 ? std::max(1, h * 4 / 5) : 11));
    // 1 to 1000 is the range of weights Qt accepts.
    q.setWeight(QFont::Weight(std::clamp(f.Weight(), 1, 1000)));
    q.setItalic(f.Style() & fsItalic);
    q.setUnderline(f.Style() & fsUnderline);
    q.setStrikeOut(f.Style() & fsStrikeOut);
    if (f.Pitch() == fpFixed) q.setFixedPitch(true);
    q.setStyleStrategy(QFont::NoAntialias);
    q.setHintingPreference(QFont::PreferFullHinting);
    // This step comes last because it measures the font with the size, weight and style already
    // set. A width of 0 or less keeps the font's own proportions.
    if (f.CharWidth() > 0) {
        // A character width is the font's average one (over the letters of the alphabet, as the program
        // measures it) stretched or narrowed to it.
        const double natural =
            QFontMetrics(q).horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")) /
            52.0;
        // The stretch is a percentage: a wanted width of 8 on a natural average of 6.4 gives 125.
        // A font that measures 0 is left alone, which avoids the division, and the clamp keeps to
        // Qt's range of 1 to 4000.
        if (natural > 0)
            q.setStretch(std::clamp(int(std::lround(f.CharWidth() * 100.0 / natural)), 1, 4000));
    }
    return q;
}

// The few fonts a window draws with are made once: a cell grid asks for the same font for every cell.
struct FontKey {
    AnsiString Name;
    int Height;
    TFontStyles Style;
    TFontPitch Pitch;
    int Weight;
    int CharWidth;
    // Compares field by field, so two fonts share an entry only if they agree in everything
    // MakeQFont reads.
    bool operator==(const FontKey&) const = default;
};
struct CachedFont {
    FontKey Key;
    QFont Font;
};
// Lookup is a linear search, which stays cheap only while this number is small.
constexpr size_t kFontCacheSize = 16;
} // namespace

// Looks the font up by its properties and builds it with MakeQFont on a miss. The list is kept in
// order of use, so a font asked for again and again is found at the first comparison.
QFont ToQFont(const TFont& f) {
    // One cache per thread, so no lock is needed.
    thread_local std::vector<CachedFont> cache;
    const FontKey key{f.Name(), f.Height(), f.Style(), f.Pitch(), f.Weight(), f.CharWidth()};
    for (size_t i = 0; i < cache.size(); ++i)
        if (cache[i].Key == key) {
            // Most recently used first.
            if (i > 0) std::rotate(cache.begin(), cache.begin() + long(i), cache.begin() + long(i) + 1);
            // After the rotation the entry found is at the front, and for i == 0 it already was.
            return cache.front().Font;
        }
    QFont q = MakeQFont(f);
    // The back holds the font unused for longest; dropping it before the insert keeps the list at
    // kFontCacheSize entries at most.
    if (cache.size() == kFontCacheSize) cache.pop_back();
    cache.insert(cache.begin(), CachedFont{key, q});
    return q;
}

// Maps a Qt key to a virtual key without knowing the physical key; 0 means there is none.
// QtKeyEventToVK uses it for letters, keypad keys and whatever its own tables do not know.
Word QtKeyToVK(int k, bool keypad) {
    // Must come before the plain digit test: Qt gives keypad digits the same key values and tells
    // them apart only by the modifier, so 5 becomes VK_NUMPAD5 here and '5' below.
    if (keypad && k >= Qt::Key_0 && k <= Qt::Key_9) return Word(VK_NUMPAD0 + (k - Qt::Key_0));
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return Word('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return Word('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return Word(VK_F1 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab; it is the same key, and the Shift is carried by the
    // modifiers.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Print:
        return VK_SNAPSHOT;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Help:
        return VK_HELP;
    case Qt::Key_Menu:
        return VK_APPS;
    case Qt::Key_Asterisk:
        // Off the keypad an asterisk is a shifted character and not a key of its own, so it has no
        // code here; VKOfCharacter gives it the 8 key.
        return keypad ? VK_MULTIPLY : 0;
    case Qt::Key_Plus:
        return keypad ? VK_ADD : 0xBB;
    case Qt::Key_Minus:
        return keypad ? VK_SUBTRACT : 0xBD;
    case Qt::Key_Period:
        return keypad ? VK_DECIMAL : 0xBE;
    case Qt::Key_Slash:
        return keypad ? VK_DIVIDE : 0xBF;
    case Qt::Key_Comma:
        return 0xBC;
    case Qt::Key_Semicolon:
        return 0xBA;
    case Qt::Key_BracketLeft:
        return 0xDB;
    case Qt::Key_BracketRight:
        return 0xDD;
    case Qt::Key_NumLock:
        return VK_NUMLOCK;
    case Qt::Key_ScrollLock:
        return VK_SCROLL;
    default:
        return 0;
    }
}

namespace {

// The virtual key of a key of the main block by its X key code (the evdev code + 8), as the key stands
// on a PC keyboard whatever the layout: the digit row gives its digit, the punctuation keys their OEM
// keys. 0 for a key outside the table.
Word VKOfKeyCode(quint32 code) {
    // Nine codes in a row: 10 gives '1', 12 gives '3', 18 gives '9'. Zero follows the nine on the
    // keyboard, so it has its own case.
    if (code >= 10 && code <= 18) return Word('1' + (code - 10));
    switch (code) {
    case 19:
        return '0';
    case 20:
        return 0xBD; // - _
    case 21:
        return 0xBB; // = +
    case 34:
        return 0xDB; // [ {
    case 35:
        return 0xDD; // ] }
    case 47:
        return 0xBA; // ; :
    case 48:
        return 0xDE; // ' " (' @ on a UK keyboard)
    case 49:
        return 0xC0; // ` ~
    case 51:
        return 0xDC; // \ | (# ~ on a UK keyboard)
    case 59:
        return 0xBC; // , <
    case 60:
        return 0xBE; // . >
    case 61:
        return 0xBF; // / ?
    case 94:
        return 0xE2; // the key beside the left Shift (\ | on a UK keyboard)
    default:
        return 0;
    }
}

// The virtual key of a character key when the key code is not known: a digit or punctuation character,
// shifted or not, gives the key that types it on a US keyboard (and the pound sign its digit).
Word VKOfCharacter(int k) {
    // Unshifted digits stand for themselves; the switch then brings each shifted character back to
    // its key, so "%" gives '5'.
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return Word('0' + (k - Qt::Key_0));
    switch (k) {
    case Qt::Key_Exclam:
        return '1';
    case Qt::Key_At:
        return '2';
    case Qt::Key_NumberSign:
    case Qt::Key_sterling:
        return '3';
    case Qt::Key_Dollar:
        return '4';
    case Qt::Key_Percent:
        return '5';
    case Qt::Key_AsciiCircum:
        return '6';
    case Qt::Key_Ampersand:
        return '7';
    case Qt::Key_Asterisk:
        return '8';
    case Qt::Key_ParenLeft:
        return '9';
    case Qt::Key_ParenRight:
        return '0';
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return 0xBD;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return 0xBB;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return 0xDB;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return 0xDD;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return 0xBA;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return 0xDE;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return 0xC0;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return 0xDC;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return 0xBC;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return 0xBE;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return 0xBF;
    default:
        return 0;
    }
}

} // namespace

// Tries three sources from the surest to the vaguest: the physical key code, the character, then
// the general table. Letters skip the first two and so follow the user's layout.
Word QtKeyEventToVK(const QKeyEvent& e) {
    const int k = e.key();
    const bool keypad = e.modifiers() & Qt::KeypadModifier;
    // With Shift held the event names the shifted character ("!" for the 1 key, ")" for the 0 key): a
    // shortcut names the key itself, so a character key is known by the key that was pressed, the Shift
    // staying in the shift state.
    const bool character = k >= 0x20 && k <= 0xFF && !(k >= Qt::Key_A && k <= Qt::Key_Z);
    // Keypad keys go straight to QtKeyToVK, since the character tables would turn the keypad's "-"
    // into the main block's 0xBD.
    if (character && !keypad) {
        // Shift+1 on a US keyboard arrives as "!" with code 10 and gives '1'. An event without a
        // usable code gives 0 and falls through to the character.
        if (const Word vk = VKOfKeyCode(e.nativeScanCode())) return vk;
        if (const Word vk = VKOfCharacter(k)) return vk;
    }
    // Also reached by characters neither table knows, such as the space, which becomes VK_SPACE
    // here.
    return QtKeyToVK(k, keypad);
}

// Goes the other way for the keys listed; any other code gives 0. It is not a strict inverse: '5'
// and VK_NUMPAD5 both give Key_5, so the keypad modifier is lost.
int VKToQtKey(Word vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return Qt::Key_0 + (vk - VK_NUMPAD0);
    if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_TAB:
        return Qt::Key_Tab;
    case VK_RETURN:
        return Qt::Key_Return;
    case VK_SHIFT:
        return Qt::Key_Shift;
    case VK_CONTROL:
        return Qt::Key_Control;
    case VK_MENU:
        return Qt::Key_Alt;
    case VK_ESCAPE:
        return Qt::Key_Escape;
    case VK_SPACE:
        return Qt::Key_Space;
    case VK_PRIOR:
        return Qt::Key_PageUp;
    case VK_NEXT:
        return Qt::Key_PageDown;
    case VK_END:
        return Qt::Key_End;
    case VK_HOME:
        return Qt::Key_Home;
    case VK_LEFT:
        return Qt::Key_Left;
    case VK_UP:
        return Qt::Key_Up;
    case VK_RIGHT:
        return Qt::Key_Right;
    case VK_DOWN:
        return Qt::Key_Down;
    case VK_INSERT:
        return Qt::Key_Insert;
    case VK_DELETE:
        return Qt::Key_Delete;
    case 0xDB:
        return Qt::Key_BracketLeft;
    case 0xDD:
        return Qt::Key_BracketRight;
    case VK_APPS:
        return Qt::Key_Menu;
    default:
        return 0;
    }
}

// Only Shift, Alt and Ctrl carry over; other modifiers, such as Meta or the keypad flag, are
// dropped.
TShiftState QtModifiersToShift(Qt::KeyboardModifiers m) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    return s;
}

// Mouse button bits in the state are ignored, as they have no keyboard modifier.
Qt::KeyboardModifiers ShiftToQtModifiers(TShiftState s) {
    Qt::KeyboardModifiers m;
    if (s & ssShift) m |= Qt::ShiftModifier;
    if (s & ssAlt) m |= Qt::AltModifier;
    if (s & ssCtrl) m |= Qt::ControlModifier;
    return m;
}

TShiftState QtButtonsToShift(Qt::MouseButtons b) {
    TShiftState s = 0;
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Several cursors share one Qt shape, and an unlisted one becomes the arrow.
Qt::CursorShape CursorShape(TCursor c) {
    switch (c) {
    case crNone:
        return Qt::BlankCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
    // The splitter cursors are named for the way the pane splits, the Qt shapes for the direction
    // of movement: crVSplit moves up and down.
    case crVSplit:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
    case crHSplit:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag:
        return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

QCursor MakeCursor(TCursor c) {
    // An image registered with Screen wins over the standard shape; with no Screen or no image the
    // shape is used.
    if (const TBitmap* image = Screen ? Screen->CursorImage(c) : nullptr) {
        const TPoint hot = Screen->CursorHotSpot(c);
        return QCursor(QPixmap::fromImage(*image->Image()), hot.X, hot.Y);
    }
    return QCursor(CursorShape(c));
}

} // namespace detail

bool PtInRect(const TRect& r, TPoint p) {
    return r.Contains(p);
}

bool IntersectRect(TRect& dst, const TRect& a, const TRect& b) {
    // The new rectangle is complete before it is assigned, so dst may be the same object as a or
    // b.
    dst = TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                std::min(a.Bottom, b.Bottom)};
    // Rectangles that do not meet leave crossed edges: 0..10 and 20..30 give Left 20 and Right 10.
    // The result is reset so that callers never see such values.
    if (dst.IsEmpty()) {
        dst = TRect{};
        return false;
    }
    return true;
}

bool UnionRect(TRect& dst, const TRect& a, const TRect& b) {
    // An empty rectangle is left out; otherwise its position would stretch the union. If both are
    // empty the result is false.
    if (a.IsEmpty())
        dst = b;
    else if (b.IsEmpty())
        dst = a;
    else
        dst = TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                    std::max(a.Bottom, b.Bottom)};
    return !dst.IsEmpty();
}

// Each side moves by the full amount: 10..20 with dx 3 becomes 7..23, so the width grows by 6.
// Negative values shrink, with no check that the edges cross.
void InflateRect(TRect& r, int dx, int dy) {
    r.Left -= dx;
    r.Right += dx;
    r.Top -= dy;
    r.Bottom += dy;
}

void OffsetRect(TRect& r, int dx, int dy) {
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

namespace {
struct KeyName {
    Word Key;
    const char* Name;
};
// Serves both directions: ShortCutToText writes these names and TextToShortCut finds them through
// it, so a new entry extends both.
const KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},  {VK_TAB, "Tab"},     {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},   {VK_END, "End"},      {VK_HOME, "Home"},  {VK_LEFT, "Left"},
    {VK_UP, "Up"},      {VK_RIGHT, "Right"}, {VK_DOWN, "Down"},    {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
    {0xDB, "["},        {0xDD, "]"},
};
} // namespace

// The low byte is the key and the modifiers lie above it, so scCtrl | 'S' gives "Ctrl+S". The
// prefixes always come in the order Shift, Ctrl, Alt.
AnsiString ShortCutToText(TShortCut sc) {
    Word key = sc & 0xFF;
    AnsiString name;
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        name = AnsiString(1, char(key));
    else if (key >= VK_F1 && key <= VK_F12)
        name = "F" + std::to_string(key - VK_F1 + 1);
    else
        for (const auto& k : kKeyNames)
            if (k.Key == key) name = k.Name;
    // A key without a name gives an empty text even with modifiers; TextToShortCut relies on this
    // to skip such codes.
    if (name.empty()) return "";
    AnsiString prefix;
    if (sc & scShift) prefix += "Shift+";
    if (sc & scCtrl) prefix += "Ctrl+";
    if (sc & scAlt) prefix += "Alt+";
    return prefix + name;
}

// Strips the modifiers from the front, then looks for the key whose name is left. "ctrl+pgup"
// leaves "pgup" and gives VK_PRIOR | scCtrl. An unknown name gives 0.
TShortCut TextToShortCut(const AnsiString& text) {
    TShortCut mods = 0;
    AnsiString rest = text;
    auto eat = [&](const char* p, TShortCut bit) {
        size_t n = std::char_traits<char>::length(p);
        // Strictly longer, so that something remains for the key: "Ctrl+" alone is not eaten and
        // matches no name.
        if (rest.size() > n) {
            bool same = true;
            for (size_t i = 0; i < n; ++i)
                if (std::tolower((unsigned char)rest[i]) != std::tolower((unsigned char)p[i])) same = false;
            if (same) {
                mods |= bit;
                rest.erase(0, n);
                return true;
            }
        }
        return false;
    };
    // Prefixes may come in any order or be repeated. Each success shortens the rest, so the loop
    // ends.
    while (eat("Shift+", scShift) || eat("Ctrl+", scCtrl) || eat("Alt+", scAlt)) {
    }
    // Trying every key code through ShortCutToText keeps the two functions in step without a
    // second table.
    for (int k = 1; k < 256; ++k)
        if (!ShortCutToText(TShortCut(k)).empty()) {
            AnsiString n = ShortCutToText(TShortCut(k));
            // The length test comes first, since std::equal reads as many characters of rest as n
            // has.
            if (n.size() == rest.size() && std::equal(n.begin(), n.end(), rest.begin(), [](char a, char b) {
                    return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
                }))
                return TShortCut(k | mods);
        }
    return 0;
}
