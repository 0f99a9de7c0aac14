# Helpers that give every folder under src/ the same shape: one static library whose consumers
# see only that folder's headers, included as "<folder>/<Header>.h".

# Exports the headers of src/<folder> (the folder of the calling CMakeLists.txt) and nothing
# else: consumers get an include root holding just that folder, so an include of a layer the
# target does not link fails to compile.
function(karvel_export_headers target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# A static library for src/<folder> that exports its headers and links LIBS publicly. With
# QML_TYPES, the QML modules that link it learn its QObject types (from moc's metatypes), so
# that a screen module can name them with QML_FOREIGN and qmllint checks every use.
#
#   karvel_add_library(<target> [QML_TYPES] SOURCES ... LIBS ... [PRIVATE_LIBS ...])
function(karvel_add_library target)
  cmake_parse_arguments(ARG "QML_TYPES" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  karvel_export_headers(${target})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS} karvel_warnings)
  if(ARG_QML_TYPES)
    qt_extract_metatypes(${target})
  endif()
endfunction()

# The same for a folder of screens: the library is also the QML module URI, its files served at
# qrc:/qt/qml/<URI as path>/<name>.qml without their qml/ folder.
#
#   karvel_add_qml_library(<target> URI <uri> SOURCES ... QML_FILES ... [SINGLETONS ...]
#                          LIBS ... [DEPENDENCIES <qml modules>])
function(karvel_add_qml_library target)
  cmake_parse_arguments(ARG "" "URI" "SOURCES;QML_FILES;SINGLETONS;LIBS;DEPENDENCIES" ${ARGN})
  add_library(${target} STATIC)
  foreach(file IN LISTS ARG_QML_FILES)
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
  endforeach()
  foreach(file IN LISTS ARG_SINGLETONS)
    set_source_files_properties(${file} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endforeach()
  string(REPLACE "." "/" uri_path ${ARG_URI})
  set(dependencies QtQuick ${ARG_DEPENDENCIES})
  qt_add_qml_module(${target}
    URI ${ARG_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path}
    DEPENDENCIES ${dependencies}
    SOURCES ${ARG_SOURCES}
    QML_FILES ${ARG_QML_FILES}
  )
  karvel_export_headers(${target})
  # The generated type registration includes the registered headers by their bare names.
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} Qt6::Core Qt6::Qml Qt6::Quick PRIVATE karvel_warnings)
endfunction()
