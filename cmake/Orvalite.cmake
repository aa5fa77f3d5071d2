# Build helpers shared by every folder.

if(ORV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr
                      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()
if(ORV_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# The fuzz targets can share the sanitised test build (the libraries then
# compile once for both): the libraries carry libFuzzer's coverage, whose
# callbacks the sanitizer runtime answers in programs without libFuzzer.
if(ORV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORV_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  if(NOT ORV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
  endif()
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# Deleting through a forward declaration skips the destructor: GCC and clang
# both only warn about it by default.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Werror=delete-incomplete>)

# lld links the large sanitised test programs several times faster than ld.
find_program(ORV_LLD ld.lld)
if(ORV_LLD)
  add_link_options(-fuse-ld=lld -Wl,--compress-debug-sections=zlib)
endif()
# The sanitised test programs need no address randomisation; as position
# dependent programs they shed most of their dynamic relocations, about a
# third of each program's size on disk.
if(ORV_SANITIZE)
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# add_subdirectory for every child folder of DIR that has a CMakeLists.txt.
function(orv_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(NOT child STREQUAL "." AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# Precompiled Qt and standard headers for a target; they pay off for the
# large Qt-heavy libraries.
function(orv_precompile target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QVector> <QtCore/QMap>
    <QtCore/QHash> <QtCore/QObject> <QtCore/QMutex> <QtCore/QDebug> <QtCore/QSharedPointer>
    <memory> <string> <vector> <map> <mutex> <functional>)
endfunction()

# The widget libraries parse the Qt Widgets headers in nearly every file;
# precompiled, they take about 40 % off those libraries' build.
function(orv_precompile_gui target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QVector> <QtCore/QMap>
    <QtCore/QHash> <QtCore/QObject> <QtCore/QMutex> <QtCore/QDebug> <QtCore/QSharedPointer>
    <QtCore/QDateTime> <QtCore/QVariant> <QtCore/QTimer>
    <QtGui/QPainter> <QtGui/QPixmap> <QtGui/QImage> <QtGui/QFont> <QtGui/QColor>
    <QtGui/QStandardItemModel>
    <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QLabel> <QtWidgets/QPushButton>
    <QtWidgets/QLineEdit> <QtWidgets/QComboBox> <QtWidgets/QCheckBox> <QtWidgets/QTreeView>
    <QtWidgets/QTableView> <QtWidgets/QHeaderView> <QtWidgets/QLayout> <QtWidgets/QBoxLayout>
    <QtWidgets/QGridLayout> <QtWidgets/QMenu> <QtWidgets/QScrollBar> <QtWidgets/QGraphicsView>
    <QtWidgets/QGraphicsItem> <QtWidgets/QStyledItemDelegate>
    <memory> <string> <vector> <map> <mutex> <functional>)
endfunction()

# The include root of the layer a folder belongs to (app, shared, platform,
# plugins): includes across libraries name the library's folder from there,
# as in <database/records.h> or <pdi/pdiexports.h>.
function(orv_layer_root out dir)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  string(REGEX REPLACE "/.*" "" layer "${rel}")
  set(${out} ${PROJECT_SOURCE_DIR}/${layer} PARENT_SCOPE)
endfunction()

# A file that a folder's glob finds later must re-run moc in an existing
# build folder too: with Ninja, moc's step depends only on the files listed in
# its own dependency file, so when a target's source list changes its step's
# stamp is removed and the step runs again.
function(orv_autogen_refresh name sources)
  string(SHA1 hash "${sources}")
  set(record ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen_sources.sha1)
  set(old "")
  if(EXISTS ${record})
    file(READ ${record} old)
  endif()
  if(NOT old STREQUAL hash)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    file(WRITE ${record} ${hash})
  endif()
endfunction()

# orv_static_library(NAME SOURCES ... LIBS ...): a position-independent
# static library whose folder and layer root are its public include roots.
function(orv_static_library name)
  cmake_parse_arguments(A "NOPCH;GUIPCH" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON POSITION_INDEPENDENT_CODE ON
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  orv_layer_root(layer_root ${CMAKE_CURRENT_SOURCE_DIR})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${layer_root} ${A_INCLUDES})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
  orv_autogen_refresh(${name} "${A_SOURCES}")
  if(A_GUIPCH)
    orv_precompile_gui(${name})
  elseif(NOT A_NOPCH)
    orv_precompile(${name})
  endif()
endfunction()

# orv_plugin(NAME SOURCES ... LIBS ...): a device plug-in "NAME.pdi" that
# exports only the names marked PDI_EXPORT.
function(orv_plugin name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".pdi" AUTOMOC ON
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(NOT ORV_SANITIZE AND NOT ORV_TSAN AND NOT ORV_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# orv_pdi_plugin(NAME SOURCES ... LIBS ... MAP file): a plug-in on the plug-in
# framework: the framework's export shells, the plug-in's own sources (one of
# them defines PDIPluginDefinition) and the version script MAP that names
# what it exports.
function(orv_pdi_plugin name)
  cmake_parse_arguments(A "" "MAP" "SOURCES;LIBS" ${ARGN})
  orv_plugin(${name} SOURCES ${A_SOURCES} LIBS pdiplugin_exports pdiplugin ${A_LIBS})
  # The decoder stand-in sits beside the plug-in wherever it is built.
  add_dependencies(${name} DizezarUda)
  target_link_options(${name} PRIVATE -Wl,--version-script=${A_MAP})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${A_MAP})
endfunction()

# Test sources compile without optimisation: they are small and run once,
# while optimising their template-heavy code took most of the test build.
function(orv_test_compile_flags target)
  target_compile_options(${target} PRIVATE -O0 -Winvalid-pch)
  # Nothing fuzzes the tests' own code.
  if(ORV_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

# Test programs share orv_testpch's precompiled header; their compile flags
# and Qt modules match it so that the header is used, not silently skipped.
function(orv_test_compile target)
  orv_test_compile_flags(${target})
  target_link_libraries(${target} PRIVATE Qt5::Widgets Qt5::Network Qt5::Test GTest::gtest)
  target_precompile_headers(${target} REUSE_FROM orv_testpch)
endfunction()

# orv_add_gtest(NAME SOURCES ... LIBS ... [GUI] [TIMEOUT s] [LABELS ...]): a
# GoogleTest program registered with CTest, one CTest entry per test case.
# Every case runs through tests/run-test.sh, which gives it a fresh home and
# XDG folders, a fixed TZ and the offscreen Qt platform. GUI links a main()
# that creates a QApplication instead of a QCoreApplication.
function(orv_add_gtest name)
  cmake_parse_arguments(A "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  orv_test_compile(${name})
  orv_autogen_refresh(${name} "${A_SOURCES}")
  set_target_properties(${name} PROPERTIES AUTOMOC ON
    CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/run-test.sh)
  if(A_GUI)
    target_link_libraries(${name} PRIVATE orv_testmain_gui)
  else()
    target_link_libraries(${name} PRIVATE orv_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} orv_testsupport GTest::gmock GTest::gtest)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}."
    PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
endfunction()

# orv_add_fuzz(NAME SOURCES ... LIBS ... CORPUS dir): a libFuzzer target. With
# ORV_FUZZ (clang) it links libFuzzer, otherwise a replay driver; in a test
# build CTest replays every file of the corpus and of the regression folder
# tests/fuzz/regressions/NAME through the one or the other.
function(orv_add_fuzz name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT A_CORPUS)
    set(A_CORPUS ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  endif()
  set(regress ${PROJECT_SOURCE_DIR}/tests/fuzz/regressions/${name})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(ORV_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY ORV_FUZZ_TARGETS ${name})
    set_property(GLOBAL APPEND PROPERTY ORV_FUZZ_CORPORA "${name}=${A_CORPUS}")
    set(replay ${PROJECT_SOURCE_DIR}/tests/fuzz/replay.sh $<TARGET_FILE:${name}>)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    set(replay $<TARGET_FILE:${name}>)
  endif()
  if(ORV_BUILD_TESTS)
    add_test(NAME fuzz_replay.${name}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/run-test.sh ${replay} ${A_CORPUS} ${regress})
    set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 300 LABELS fuzz)
  endif()
endfunction()
