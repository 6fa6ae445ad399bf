# Exact exports of the deliverable shared libraries.
#
# A library's exports are listed in one file beside its sources, one name a line ("#" starts a
# comment). sentrella_exports(target exports.txt) makes the version script from the list (every
# other symbol is local, the C++ runtime's template code included) and remembers the list;
# sentrella_exports_test(target) adds the test "<target>_export_list", which compares the
# whole `nm -D --defined-only` list of the built library with the file, both ways.
set(SENTRELLA_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(sentrella_exports target list)
  get_filename_component(list ${list} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(STRINGS ${list} lines)
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "${list}: \"${line}\" is not a symbol name (no patterns: every export is named)")
    endif()
    list(APPEND names ${line})
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${list} names no export")
  endif()
  set(script "{\n  global:\n")
  foreach(name IN LISTS names)
    string(APPEND script "    ${name};\n")
  endforeach()
  string(APPEND script "  local:\n    *;\n};\n")
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map)
  file(WRITE ${map}.new "${script}")
  file(COPY_FILE ${map}.new ${map} ONLY_IF_DIFFERENT)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  set_property(TARGET ${target} PROPERTY SENTRELLA_EXPORTS_LIST ${list})
endfunction()

function(sentrella_exports_test target)
  add_test(NAME ${target}_export_list
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${target}>
      -DLIST=$<TARGET_PROPERTY:${target},SENTRELLA_EXPORTS_LIST> -P ${SENTRELLA_CMAKE_DIR}/check_exports.cmake)
endfunction()
