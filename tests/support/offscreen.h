#pragma once
// The offscreen platform the tests run Qt on: one screen of a real desktop's size (1600×1000 at 96 dpi,
// the size the desktop roads use), so that windows kept inside the screen's work area open at the size a
// user sees. Test programs learn its platform string from TARVELIX_TEST_QPA, set before main().

#include <cstdlib>

namespace test_support {

inline const char* OffscreenPlatform() {
    const char* platform = std::getenv("TARVELIX_TEST_QPA");
    return platform && *platform ? platform : "offscreen";
}

} // namespace test_support
