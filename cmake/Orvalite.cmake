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

# Unity build: a target of several sources compiles them in batches of
# ORV_UNITY_BATCH files, one compiler run a batch, so the Qt, standard and
# project headers and their inline code are parsed, instantiated and
# instrumented once a batch instead of once a file. Names with internal
# linkage then share a batch: a source whose local names clash with another's
# is mended by a rename or kept out of the batches, one line beside its
# target: orv_unity_skip(file.cpp ...). -DORV_UNITY=OFF builds file by file.
option(ORV_UNITY "Compile targets of several sources in batches (unity build)" ON)
set(ORV_UNITY_BATCH 16 CACHE STRING "Sources a unity batch holds")

# The number of sources of a list that compile (not headers).
function(orv_compiled_count out)
  set(n 0)
  foreach(source ${ARGN})
    if(source MATCHES "\\.(c|cc|cpp|cxx)$")
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
  set(${out} ${n} PARENT_SCOPE)
endfunction()

# orv_unity(TARGET [BATCH n]): TARGET's sources in unity batches.
function(orv_unity target)
  cmake_parse_arguments(A "" "BATCH" "" ${ARGN})
  if(NOT ORV_UNITY)
    return()
  endif()
  if(NOT A_BATCH)
    set(A_BATCH ${ORV_UNITY_BATCH})
  endif()
  get_target_property(sources ${target} SOURCES)
  orv_compiled_count(compiled ${sources})
  if(compiled LESS 2)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                        UNITY_BUILD_BATCH_SIZE ${A_BATCH})
  # A macro one source defines must not silently change the next one's.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Werror=macro-redefined>)
  endif()
endfunction()

# orv_unity_skip(FILE ...): sources of this folder compiled on their own,
# outside the unity batches.
function(orv_unity_skip)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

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
  orv_unity(${name})
  if(A_GUIPCH)
    set(pch gui)
  elseif(NOT A_NOPCH)
    set(pch core)
  else()
    return()
  endif()
  if(ORV_UNITY)
    # Decided once the folder's skips are known (orv_finish).
    set_property(TARGET ${name} PROPERTY ORV_PCH ${pch})
    set_property(GLOBAL APPEND PROPERTY ORV_PCH_TARGETS ${name})
  elseif(pch STREQUAL "gui")
    orv_precompile_gui(${name})
  else()
    orv_precompile(${name})
  endif()
endfunction()

# A precompiled header costs about what two compiles save: in a unity build
# it pays for a target of three compiles or more (its batches, the sources
# kept out of them and the moc compile).
function(orv_unity_precompile target)
  get_target_property(pch ${target} ORV_PCH)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  get_target_property(batch ${target} UNITY_BUILD_BATCH_SIZE)
  get_target_property(unity ${target} UNITY_BUILD)
  set(batched 0)
  set(alone 0)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.(c|cc|cpp|cxx)$")
      continue()
    endif()
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
    get_source_file_property(skip ${source} DIRECTORY ${dir} SKIP_UNITY_BUILD_INCLUSION)
    if(skip OR NOT unity)
      math(EXPR alone "${alone} + 1")
    else()
      math(EXPR batched "${batched} + 1")
    endif()
  endforeach()
  set(compiles ${alone})
  if(batched GREATER 0)
    math(EXPR compiles "${compiles} + (${batched} + ${batch} - 1) / ${batch}")
  endif()
  get_target_property(moc ${target} AUTOMOC)
  if(moc)
    math(EXPR compiles "${compiles} + 1")
  endif()
  if(compiles LESS 3)
    return()
  endif()
  if(pch STREQUAL "gui")
    orv_precompile_gui(${target})
  else()
    orv_precompile(${target})
  endif()
endfunction()

# orv_plugin(NAME SOURCES ... LIBS ...): a device plug-in "NAME.pdi" that
# exports only the names marked PDI_EXPORT.
function(orv_plugin name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".pdi" AUTOMOC ON
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  orv_unity(${name})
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

# OUT is ON when one of the sources, or the header of a source's own name,
# has something for moc (what AUTOMOC itself looks for).
function(orv_needs_moc out)
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE)
    set(files ${path})
    if(path MATCHES "\\.(c|cc|cpp|cxx)$")
      string(REGEX REPLACE "\\.[^.]+$" "" stem ${path})
      list(APPEND files ${stem}.h ${stem}_p.h ${stem}.hpp)
    endif()
    foreach(file ${files})
      if(EXISTS ${file})
        file(STRINGS ${file} hits LIMIT_COUNT 1
             REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#include.*([.]moc|moc_)")
        if(hits)
          set(${out} ON PARENT_SCOPE)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} OFF PARENT_SCOPE)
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
  orv_unity(${name})
  # Most test programs have nothing for moc; for them the moc step and its
  # empty compile are skipped. A test source that gains a Q_OBJECT needs
  # cmake to run again (it does whenever a CMakeLists.txt changes).
  orv_needs_moc(moc ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ${moc}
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
  # The program once more as one process, every case after the other: what
  # one case leaves in a process-wide object must not break the next. Only
  # the programs that run whole in a few seconds (tests/CMakeLists.txt).
  if(NOT name IN_LIST ORV_WHOLE_RUN_SLOW)
    add_test(NAME ${name}.whole COMMAND ${PROJECT_SOURCE_DIR}/tests/run-test.sh $<TARGET_FILE:${name}>)
    set_tests_properties(${name}.whole PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "whole;${A_LABELS}")
  endif()
endfunction()

# orv_add_fuzz(NAME SOURCES ... LIBS ... CORPUS dir): a libFuzzer target. With
# ORV_FUZZ (clang) it links libFuzzer, otherwise a replay driver; in a test
# build CTest replays every file of the corpus and of the regression folder
# tests/fuzz/regressions/NAME through the one or the other. NOT_IN_STEP
# keeps a target out of the test command's timed fuzzing (its replays stay).
function(orv_add_fuzz name)
  cmake_parse_arguments(A "NOT_IN_STEP" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT A_CORPUS)
    set(A_CORPUS ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  endif()
  set(regress ${PROJECT_SOURCE_DIR}/tests/fuzz/regressions/${name})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY ORV_FUZZ_ALL ${name})
  if(ORV_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY ORV_FUZZ_TARGETS ${name})
    if(NOT A_NOT_IN_STEP)
      set_property(GLOBAL APPEND PROPERTY ORV_FUZZ_CORPORA "${name}=${A_CORPUS}")
    endif()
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

# Every target of DIR and of its folders below.
function(orv_targets_below out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    orv_targets_below(below ${child})
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets TARGET links, loads or takes its precompiled header from, and
# whether Qt is among them.
function(orv_reach out_targets out_qt)
  set(queue ${ARGN})
  set(reached "")
  set(qt OFF)
  while(queue)
    list(POP_FRONT queue target)
    if(target MATCHES "^Qt5::")
      set(qt ON)
    endif()
    if(NOT TARGET ${target} OR target IN_LIST reached)
      continue()
    endif()
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      continue()
    endif()
    list(APPEND reached ${target})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES MANUALLY_ADDED_DEPENDENCIES
                     PRECOMPILE_HEADERS_REUSE_FROM)
      get_target_property(deps ${target} ${property})
      if(NOT deps)
        continue()
      endif()
      foreach(dep ${deps})
        # $<LINK_ONLY:x>, $<LINK_LIBRARY:FEATURE,x> and the like name x last.
        string(REGEX REPLACE "^\\$<[A-Z_]+:(.*,)?([^,>]+)>$" "\\2" dep "${dep}")
        list(APPEND queue ${dep})
      endforeach()
    endforeach()
  endwhile()
  set(${out_targets} ${reached} PARENT_SCOPE)
  set(${out_qt} ${qt} PARENT_SCOPE)
endfunction()

# Called last, once every target and skip is known:
# - the libraries' precompiled headers in a unity build (orv_unity_precompile);
# - the fuzz targets that use Qt take the Qt header of orv_fuzzpch (the others
#   keep Qt's keyword macros out of their sources);
# - libFuzzer's coverage only in what a fuzz target reaches: the shell, the
#   panels, the plug-in modules, the build's tools and the tests' own
#   libraries and peers compile without it (about a tenth of their compile
#   time); the sanitizers stay.
function(orv_finish)
  get_property(targets GLOBAL PROPERTY ORV_PCH_TARGETS)
  foreach(target ${targets})
    orv_unity_precompile(${target})
  endforeach()
  get_property(fuzz GLOBAL PROPERTY ORV_FUZZ_ALL)
  set(fuzzed "")
  foreach(target ${fuzz})
    orv_reach(reached qt ${target})
    if(qt AND TARGET orv_fuzzpch)
      target_compile_options(${target} PRIVATE -Winvalid-pch)
      target_precompile_headers(${target} REUSE_FROM orv_fuzzpch)
      list(APPEND reached orv_fuzzpch)
    endif()
    list(APPEND fuzzed ${reached})
  endforeach()
  if(NOT ORV_FUZZ)
    return()
  endif()
  orv_targets_below(all ${PROJECT_SOURCE_DIR})
  foreach(target ${all})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       AND NOT target IN_LIST fuzzed)
      target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
  endforeach()
endfunction()
