# Fails when a command `karvel-cli --help` lists is missing from the manual page's synopsis.
# Run as: cmake -DCLI=<karvel-cli> -DMANUAL=<karvel-cli.1.in> -P CheckManualPage.cmake

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${CLI}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "karvel-cli --help ended with ${status}")
endif()
file(READ "${MANUAL}" manual)
string(REPLACE "\\-" "-" manual "${manual}")

string(REGEX MATCHALL "\n  karvel-cli [^\n]+" commands "${help}")
list(LENGTH commands count)
if(count LESS 10)
  message(FATAL_ERROR "karvel-cli --help lists only ${count} commands")
endif()
set(missing "")
foreach(command IN LISTS commands)
  string(STRIP "${command}" command)
  string(FIND "${manual}" "\n${command}\n" at)
  if(at EQUAL -1)
    string(APPEND missing "  ${command}\n")
  endif()
endforeach()
if(missing)
  message(NOTICE "${missing}")
  message(FATAL_ERROR "The commands above are missing from ${MANUAL}")
endif()
