# Small helpers shared by every deliverable's CMakeLists.

# Adds every immediate sub-folder of the current source folder that has a CMakeLists.txt.
function(tervio_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Our warnings on a target of ours.
function(tervio_warnings target)
  target_compile_options(${target} PRIVATE ${TERVIO_WARNINGS})
endfunction()

# Generates <binary>/<target>_version/ModuleVersion.h with the module's version block
# (InternalName, FileVersion) and adds it to the target's include path.
function(tervio_version_block target internal_name file_version)
  set(TERVIO_INTERNAL_NAME "${internal_name}")
  set(TERVIO_FILE_VERSION "${file_version}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_version/ModuleVersion.h")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/ModuleVersion.h.in ${out} @ONLY)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version)
endfunction()

# Exports only the symbols a version script names.
function(tervio_export_map target mapfile)
  target_link_options(${target} PRIVATE "-Wl,--version-script=${mapfile}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${mapfile})
endfunction()

# A GoogleTest executable registered with CTest, one CTest entry per test case.
# tervio_add_gtest(NAME name SOURCES ... LIBS ... [LABELS ...] [PROPERTIES ...])
function(tervio_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  tervio_warnings(${T_NAME})
  # Under the sanitizers a test's own code is compiled unoptimised (Clang) or at -Og (GCC): it
  # runs once, and its large case functions at -O1 took most of the build. The code under test
  # keeps the build's level.
  if(TERVIO_SANITIZE)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_compile_options(${T_NAME} PRIVATE -O0)
    else()
      target_compile_options(${T_NAME} PRIVATE -Og)
    endif()
  endif()
  # Under Clang GoogleTest and the standard headers most cases use are precompiled once for a
  # target of several files (for one or two the precompiling costs what it saves).
  list(LENGTH T_SOURCES source_count)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND source_count GREATER 3)
    target_precompile_headers(${T_NAME} PRIVATE <gtest/gtest.h> <algorithm> <cmath> <filesystem> <fstream>
      <memory> <string> <vector>)
  endif()
  # The helpers every test shares (the one bounded wait, WaitFor.h).
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${T_NAME} PRIVATE
    TERVIO_CAPTURES="${PROJECT_SOURCE_DIR}/tests/data/captures"
    TERVIO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(props "")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_PROPERTIES)
    list(APPEND props ${T_PROPERTIES})
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${props})
endfunction()

# The Qt widget headers most forms and window tests include, and any others named after the
# target, precompiled once for the target. Only under Clang, whose precompiled headers take a third
# or more off a form's compile (GCC's gain little for their size).
function(tervio_qt_pch target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${target} PRIVATE
      <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QEvent> <QGridLayout> <QGroupBox>
      <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit> <QListWidget> <QMdiArea> <QMdiSubWindow>
      <QMenu> <QMenuBar> <QMessageBox> <QMouseEvent> <QPainter> <QPlainTextEdit> <QProgressBar>
      <QPushButton> <QRadioButton> <QStatusBar> <QTabBar> <QTabWidget> <QTimer> <QVBoxLayout>
      <QWidget> <functional> <memory> <string> <vector> ${ARGN})
  endif()
endfunction()
