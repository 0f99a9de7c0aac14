# Qt Quick Test suites, one per folder of tst_*.qml files, run offscreen with their own
# temporary XDG folders.
#
#   karvel_add_quick_test(<name> QML_DIR <folder> LIBS <module targets and their plugins>
#                         PLUGINS <plugin classes, e.g. Karvel_UiPlugin>)
set(KARVEL_QUICK_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR})

function(karvel_add_quick_test name)
  cmake_parse_arguments(ARG "" "QML_DIR" "LIBS;PLUGINS" ${ARGN})
  set(KARVEL_QUICK_TEST_NAME ${name})
  set(KARVEL_QML_PLUGIN_IMPORTS "")
  foreach(plugin IN LISTS ARG_PLUGINS)
    string(APPEND KARVEL_QML_PLUGIN_IMPORTS "Q_IMPORT_QML_PLUGIN(${plugin})\n")
  endforeach()
  configure_file(${KARVEL_QUICK_SUPPORT_DIR}/QuickTestMain.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/${name}_main.cpp @ONLY)

  add_executable(${name} ${CMAKE_CURRENT_BINARY_DIR}/${name}_main.cpp ${KARVEL_QUICK_SUPPORT_DIR}/QuickTestSetup.h)
  target_include_directories(${name} PRIVATE ${KARVEL_QUICK_SUPPORT_DIR})
  target_compile_definitions(${name} PRIVATE QUICK_TEST_SOURCE_DIR="${ARG_QML_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} karvel_test_support Qt6::QuickTest Qt6::Qml Qt6::Quick Qt6::Widgets karvel_warnings)

  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ui ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KARVEL_AUDIO=null")
endfunction()

# The library, playlist and import screens take their stores and files from C++ fixtures, given to QML
# as the context property `fixtures`.
function(karvel_add_screen_test name qml_dir)
  add_executable(${name}
    ${KARVEL_QUICK_SUPPORT_DIR}/screens/QuickTestMain.cpp
    ${KARVEL_QUICK_SUPPORT_DIR}/screens/QuickFixtures.cpp
    ${KARVEL_QUICK_SUPPORT_DIR}/screens/QuickFixtures.h
    ${KARVEL_QUICK_SUPPORT_DIR}/QuickTestSetup.h)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE ${KARVEL_QUICK_SUPPORT_DIR}/screens ${KARVEL_QUICK_SUPPORT_DIR})
  target_compile_definitions(${name} PRIVATE
    KARVEL_QUICK_TEST_NAME="${name}" QUICK_TEST_SOURCE_DIR="${qml_dir}")
  target_link_libraries(${name} PRIVATE
    karvel_ui karvel_uiplugin karvel_library_ui karvel_library_uiplugin karvel_playlists_ui karvel_playlists_uiplugin
    karvel_import_ui karvel_import_uiplugin
    karvel_test_support Qt6::QuickTest Qt6::QuickControls2 Qt6::Qml Qt6::Quick Qt6::Widgets karvel_warnings)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ui ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KARVEL_AUDIO=null")
endfunction()
