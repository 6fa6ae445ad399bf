# The views refuse an include of a folder the target does not link: each probe links only
# win32; the sound one compiles, the others stop at the include.
#   cmake -DBUILD=<build folder> -P probes_test.cmake
cmake_minimum_required(VERSION 3.20)
function(build_probe target out_rc out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${target}
    RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

build_probe(layer_probe_sound rc text)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the sound probe did not build:\n${text}")
endif()
set(probes layer_probe_com layer_probe_product)
set(headers platform/com/hresult.h session/global_singleton.h)
foreach(probe header IN ZIP_LISTS probes headers)
  build_probe(${probe} rc text)
  string(FIND "${text}" "${header}: No such file or directory" at)
  if(rc EQUAL 0 OR at LESS 0)
    message(FATAL_ERROR "${probe} was not stopped at ${header}:\n${text}")
  endif()
endforeach()
message(STATUS "the views refused both probes")
