# The exports check refuses each kind of difference.
#   cmake -DNM=<nm> -DCHECK=<check_exports.cmake> -DWORK=<scratch> -DLISTED=<probe built with
#         its list> -DOPEN=<the same probe built without one> -P check_exports_test.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(expect library list_text ok fragment)
  file(WRITE ${WORK}/exports.txt "${list_text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DNM=${NM} -DLIBRARY=${library} -DLIST=${WORK}/exports.txt -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if((ok AND NOT rc EQUAL 0) OR (NOT ok AND rc EQUAL 0))
    message(FATAL_ERROR "wrong verdict for ${library} against:\n${list_text}\n${out}")
  endif()
  string(FIND "${out}" "${fragment}" at)
  if(at LESS 0)
    message(FATAL_ERROR "expected \"${fragment}\" for ${library} against:\n${list_text}\nbut got:\n${out}")
  endif()
endfunction()

expect(${LISTED} "# comment\nprobe_name\n\nprobe_sum\n" TRUE "exactly the 2 listed exports")
expect(${LISTED} "probe_sum\n" FALSE "exported, not listed: probe_name")
expect(${LISTED} "probe_sum\nprobe_name\nprobe_product\n" FALSE "listed, not exported: probe_product")
# Without the list the C++ helper and the standard library's template code leave the library.
expect(${OPEN} "probe_sum\nprobe_name\n" FALSE "_Z9ProbeJoin")
expect(${WORK}/none.so "probe_sum\n" FALSE "no library at")
message(STATUS "the exports check refused every difference")
