# Fails when a quoted text under src/ (QML or C++) names a service or place this system does
# not have, so that no screen or error sends a user to it. Run as:
# cmake -DSOURCE_DIR=<src> -P CheckPlatformTexts.cmake

cmake_minimum_required(VERSION 3.25)

set(absent_words "iCloud" "Apple" "設定アプリ" "iPhone" "iPad" "キーチェーン")

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.qml")
list(SORT sources)
set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS "${SOURCE_DIR}/${source}" lines ENCODING UTF-8)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#include" OR line MATCHES "^[ \t]*//")
      continue()
    endif()
    string(REGEX MATCHALL "\"[^\"]*\"" quoted "${line}")
    foreach(text IN LISTS quoted)
      foreach(word IN LISTS absent_words)
        string(FIND "${text}" "${word}" at)
        if(NOT at EQUAL -1)
          string(APPEND faults "${source}: ${text} names ${word}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(NOTICE "${faults}")
  message(FATAL_ERROR "Texts above name what this system does not have.")
endif()
