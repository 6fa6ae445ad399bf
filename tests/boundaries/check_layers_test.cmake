# The layer checker refuses each kind of fault and accepts a sound graph.
#   cmake -DCHECK_LAYERS=<cmake/check_layers.cmake> -DWORK=<scratch folder> -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run_check links sources expect_ok fragment)
  file(WRITE ${WORK}/links.txt "${links}")
  set(args -DLINKS=${WORK}/links.txt)
  if(sources)
    list(APPEND args -DSOURCES=${sources})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} ${args} -P ${CHECK_LAYERS}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "a sound graph was refused:\n${links}\n${out}")
  elseif(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "a faulty graph passed:\n${links}\n${out}")
  endif()
  string(FIND "${out}" "${fragment}" at)
  if(at LESS 0)
    message(FATAL_ERROR "expected \"${fragment}\" for:\n${links}\nbut got:\n${out}")
  endif()
endfunction()

set(sound "com platform/com -> win32 platform/win32
duilib platform/duilib -> win32 platform/win32
pellium camera/stream -> recfile platform/sdk/recfile
webapi webapi -> CommonTools CommonTools
gatewell login/gatewell -> CommonTools CommonTools
appcore app/core -> webapi webapi
appcore app/core -> gatewell login/gatewell
fakeplatform testing/fakeplatform -> CommonTools CommonTools
webapi_test tests/webapi -> fakeplatform testing/fakeplatform
")
run_check("${sound}" "" TRUE "none upward")

# One upward link each, from the lowest layers to the highest.
set(upward
  "win32 platform/win32 -> com platform/com"
  "display platform/display -> media platform/media"
  "duilib platform/duilib -> appui app/ui"
  "excel platform/sdk/excel -> pellium camera/stream"
  "pellium camera/stream -> CommonTools CommonTools"
  "CommonTools CommonTools -> webapi webapi"
  "webapi webapi -> appsession app/session"
  "appui app/ui -> fakeplatform testing/fakeplatform"
  "fakeplatform testing/fakeplatform -> testsupport_test tests/testing")
foreach(edge IN LISTS upward)
  string(REGEX MATCH "^[^ ]+" from "${edge}")
  run_check("${sound}${edge}\n" "" FALSE "layer violation: ${from} ")
endforeach()

# A folder no layer covers, on either end.
run_check("${sound}stray newfolder -> win32 platform/win32\n" "" FALSE "no layer covers newfolder")
run_check("${sound}win32 platform/win32 -> stray newfolder\n" "" FALSE "no layer covers platform/win32 or newfolder")

# An include that climbs out of its folder walks around the views.
file(WRITE ${WORK}/src/lib/a.cpp "#include \"lib/a.h\"\n  #  include \"../app/b.h\"\n")
file(WRITE ${WORK}/src/lib/a.h "#pragma once\n")
run_check("${sound}" ${WORK}/src FALSE "include climbs out of its folder in lib/a.cpp")
file(WRITE ${WORK}/src/lib/a.cpp "#include \"lib/a.h\"\n")
run_check("${sound}" ${WORK}/src TRUE "none upward")
message(STATUS "the layer checker refused every fault")
