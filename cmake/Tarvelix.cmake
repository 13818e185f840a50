# Helpers shared by every folder's CMakeLists.txt.

# tarvelix_library(<target> [DEPS <targets or libraries>...])
# One static library from every .cpp in the calling folder. Includes are rooted at src/, so code writes
# #include "platform/rtl/sysutils.h".
function(tarvelix_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${target} STATIC ${srcs} ${hdrs} ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# tarvelix_test(<target> LABEL <label> [DEPS ...])
# One GoogleTest program from every .cpp in the calling folder, registered with ctest under <label>.
# Qt runs on its offscreen platform with one screen of a desktop's size (tests/support/offscreen_screen.json;
# TARVELIX_TEST_QPA holds the platform string for the programs a test starts), and TARVELIX_TEST_SOURCE
# names the test's source folder (for scripts and fixtures kept beside the tests).
function(tarvelix_test target)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # The source folder is compiled into one small generated file, so the other test sources do not
  # depend on where the checkout lies.
  set(source_dir_cpp ${CMAKE_CURRENT_BINARY_DIR}/${target}_source_dir.cpp)
  set(test_qpa "offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/support/offscreen_screen.json")
  file(CONFIGURE OUTPUT ${source_dir_cpp} CONTENT
"#include <cstdlib>
#include <cstring>
namespace {
const int kSourceDirSet = setenv(\"TARVELIX_TEST_SOURCE\", \"${CMAKE_CURRENT_SOURCE_DIR}\", 0);
const int kPlatformSet = setenv(\"TARVELIX_TEST_QPA\", \"${test_qpa}\", 0);
// A plain offscreen platform, asked for or taken for want of a display, gets the desktop-sized screen.
const int kScreenSet = [] {
    const char* qpa = getenv(\"QT_QPA_PLATFORM\");
    const char* display = getenv(\"DISPLAY\");
    const bool plain = qpa ? std::strcmp(qpa, \"offscreen\") == 0 : !display || !*display;
    return plain ? setenv(\"QT_QPA_PLATFORM\", getenv(\"TARVELIX_TEST_QPA\"), 1) : 0;
}();
}
")
  add_executable(${target} ${srcs} ${source_dir_cpp})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Test bodies are large functions of assertion macros: optimising them harder costs compile time and
  # buys nothing, since the code under test is built at the project's own level in its libraries.
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" OR CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -O1)
  endif()
  # The second programs of the road and two-computer tests are entries of the same binary that their
  # test starts by name with its settings; started alone they have nothing to do, so ctest leaves them out.
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=${test_qpa}"
    TEST_FILTER "-*RoadProgram.*:*SecondProgram.*:LayoutProgram.*:KeysProgram.*:TypedProgram.*:WholeValuesProgram.*:*.RunsItsScenario"
    DISCOVERY_TIMEOUT 60)
endfunction()
