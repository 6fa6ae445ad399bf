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
  "duilib platform/duilib -> appui ui/windows"
  "excel platform/sdk/excel -> pellium camera/stream"
  "pellium camera/stream -> CommonTools CommonTools"
  "CommonTools CommonTools -> webapi webapi"
  "webapi webapi -> appsession session"
  "appui ui/windows -> fakeplatform testing/fakeplatform"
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
# The sources' own arrows: an include of a higher layer, an include between pages kept apart,
# and circles between folders of one floor (between their targets, or only between the
# top-level folders), each refused; the same folders pointing one way pass.
set(targets "${sound}hosts hosts -> webapi webapi
hostwindows hosts/windows -> hosts hosts
livecell live/cell -> webapi webapi
livepatrol live/patrol -> livecell live/cell
monitorpage monitor/page -> livecell live/cell
playbackpage playback/page -> hosts hosts
")
function(write_sources)
  file(REMOVE_RECURSE ${WORK}/floors)
  foreach(pair IN LISTS ARGN)
    string(REPLACE ">" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    file(APPEND ${WORK}/floors/${from} "#include \"${to}\"\n")
    if(NOT EXISTS ${WORK}/floors/${to})
      file(WRITE ${WORK}/floors/${to} "#pragma once\n")
    endif()
  endforeach()
endfunction()
write_sources("hosts/windows/a.cpp>live/cell/b.h" "monitor/page/p.cpp>live/cell/b.h" "playback/page/q.cpp>hosts/c.h")
run_check("${targets}" ${WORK}/floors TRUE "none upward")
write_sources("webapi/w.cpp>hosts/c.h")
run_check("${targets}" ${WORK}/floors FALSE "upward include: webapi/w.cpp (layer 21) includes hosts/c.h (layer 33)")
write_sources("playback/page/q.cpp>monitor/page/m.h")
run_check("${targets}" ${WORK}/floors FALSE "playback/page reaches monitor/page: playback and monitor are kept apart")
write_sources("hosts/c.cpp>live/cell/b.h" "live/cell/b.cpp>hosts/c.h")
run_check("${targets}" ${WORK}/floors FALSE "live/cell -> hosts")
write_sources("hosts/windows/a.cpp>live/cell/b.h" "live/patrol/s.cpp>hosts/c.h")
run_check("${targets}" ${WORK}/floors FALSE "top-level folders in a circle: ")
message(STATUS "the layer checker refused every fault")
