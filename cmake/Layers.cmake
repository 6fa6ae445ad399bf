# The layers of the source tree, lowest first. A folder takes the layer of the longest prefix
# listed here; a target may link only targets of its own layer or of a lower one. Every folder
# that holds a target must fall under an entry (a new top-level folder is placed here first).
set(SENTRELLA_LAYERS
  "platform/win32=0"
  "platform/com=1" "platform/display=1" "platform/devsim=1"
  "platform/media=2"
  # The display example also plays a live stream through the media pipeline; nothing links it.
  "platform/display/examples=2"
  "platform=3"
  "camera=10"
  "CommonTools=20"
  "webapi=21" "login=21" "examparser=21" "startclient=21"
  "skin=30"
  # The main program, floor by floor: the session; the windows and rules every page shares;
  # what several pages use; the three pages; the frame and the program's road.
  "session=31"
  "ui=32"
  "hosts=33" "live=33" "downloads=33" "plans=33"
  "monitor=34" "playback=34" "settings=34"
  "app=35"
  "testing=40"
  "tests=50" "bench=50")

# Folders that reach each other neither by include nor by link (the three pages: they meet only
# through the page directory of ui/pages and their windows' messages).
set(SENTRELLA_APART "monitor" "playback" "settings")

# WITHIN is true when PATH is FOLDER or lies inside it (both relative to the source root).
function(sentrella_folder_within path folder within)
  string(LENGTH "${folder}" len)
  string(LENGTH "${path}/" plen)
  set(head "")
  set(next "")
  if(len LESS plen)
    string(SUBSTRING "${path}/" 0 ${len} head)
    string(SUBSTRING "${path}/" ${len} 1 next)
  endif()
  if(head STREQUAL folder AND next STREQUAL "/")
    set(${within} TRUE PARENT_SCOPE)
  else()
    set(${within} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The layer of FOLDER, or "" when no entry covers it.
function(sentrella_layer_of folder out)
  set(best_len -1)
  set(best "")
  foreach(entry IN LISTS SENTRELLA_LAYERS)
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 prefix)
    list(GET pair 1 rank)
    string(LENGTH ${prefix} len)
    sentrella_folder_within("${folder}" "${prefix}" within)
    if(within AND len GREATER best_len)
      set(best_len ${len})
      set(best ${rank})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# The group of SENTRELLA_APART that FOLDER lies in, or "".
function(sentrella_apart_group folder out)
  set(found "")
  foreach(group IN LISTS SENTRELLA_APART)
    sentrella_folder_within("${folder}" "${group}" within)
    if(within)
      set(found ${group})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
