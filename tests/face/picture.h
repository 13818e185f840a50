#pragma once
// Pictures in the tests: where a colour's pixels lie, and the gallery files written under the build
// folder for a person to look at.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/vcl/graphics.h"

namespace picture {

// How far apart two colours are (the largest of the three channel differences).
inline int Distance(TColor a, TColor b) {
    a = ColorToRGB(a);
    b = ColorToRGB(b);
    int d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}

// The bounding box of the pixels within area that are near the colour; empty when there are none.
inline TRect InkBox(const TBitmap& bmp, const TRect& area, TColor color, int tolerance = 40) {
    TRect box{area.Right, area.Bottom, area.Left, area.Top};
    for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x)
            if (Distance(bmp.Pixel(x, y), color) <= tolerance) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    return box.IsEmpty() ? TRect{} : box;
}

inline TColor At(const TBitmap& bmp, int x, int y) {
    return bmp.Pixel(x, y) & 0xFFFFFF;
}

// Writes the picture as gallery/<name>.png in the test's working folder (inside the build folder).
inline std::string SaveGallery(const TBitmap& bmp, const std::string& name) {
    std::filesystem::create_directories("gallery");
    const std::string path = "gallery/" + name + ".png";
    bmp.SaveToFile(path);
    return path;
}

} // namespace picture
