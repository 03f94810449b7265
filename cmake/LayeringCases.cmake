# The layering check over the build's own areas, replayed from what the
# configure step wrote (<build>/layering/<prefix>.cmake), once as built and
# once for each crossing below, which must fail with its message.
#
#   cmake -DLAYERING=<build>/layering -DSCRATCH=<dir> -P LayeringCases.cmake
#
# Run without CASE it runs every case as a child `cmake -P` (a failed check
# ends its process) and fails when one answers otherwise.

cmake_minimum_required(VERSION 3.25)

# prefix|case|the message it must fail with (none: it must pass)
set(cases
  "drive|as-built|"
  "desktop|as-built|"
  "drive|planner-includes-store|planner/layering_probe.cpp includes \"drive/store/store.h\", outside the areas planner reaches"
  "desktop|shell-includes-sync|shell/layering_probe.cpp includes \"desktop/sync/sync_manager.h\", outside the areas shell reaches"
  "desktop|shell-sub-folder-includes-sync|shell/probe/layering_probe.cpp includes \"desktop/sync/sync_manager.h\", outside the areas shell reaches"
  "desktop|session-test-includes-sync|session/layering_probe_test.cpp includes \"desktop/sync/sync_manager.h\", outside the areas session reaches"
  "desktop|update-includes-a-session-own-header|update/layering_probe.cpp includes \"session/call_deadline.h\", a header session keeps to itself"
  "desktop|app-includes-a-sync-own-header|app/layering_probe.cpp includes \"sync/drive_steps.h\", a header sync keeps to itself"
  "desktop|context-links-sync|area context must not reach sync"
  "desktop|shell-links-the-runner|area shell must not reach drive_runner"
  "desktop|sync-links-session|area sync must not reach session"
  "desktop|sync-links-app|area sync depends on app, which does not stand below it"
  "desktop|area-outside-the-rows|area extra stands in no row of the layer order")

# An area's folder copied into the scratch folder with one more file that
# includes `header`; the area is recorded again over the copy.
function(_copy_with_include prefix area file header)
  get_property(dir GLOBAL PROPERTY LAYER_DIR_${prefix}_${area})
  get_property(deps GLOBAL PROPERTY LAYER_DEPS_${prefix}_${area})
  get_property(test_deps GLOBAL PROPERTY LAYER_TEST_DEPS_${prefix}_${area})
  set(copy ${SCRATCH}/${CASE}/${area})
  file(REMOVE_RECURSE ${copy})
  file(COPY ${dir}/ DESTINATION ${copy} FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h")
  file(WRITE ${copy}/${file} "#include \"${header}\"\n")
  drive_layer_record(${prefix} ${area} ${copy} "${deps}" "${test_deps}")
endfunction()

# An area recorded again with one more dependency.
function(_add_dep prefix area dep)
  get_property(dir GLOBAL PROPERTY LAYER_DIR_${prefix}_${area})
  get_property(deps GLOBAL PROPERTY LAYER_DEPS_${prefix}_${area})
  get_property(test_deps GLOBAL PROPERTY LAYER_TEST_DEPS_${prefix}_${area})
  drive_layer_record(${prefix} ${area} ${dir} "${deps};${dep}" "${test_deps}")
endfunction()

if(CASE)
  include(${CMAKE_CURRENT_LIST_DIR}/Areas.cmake)
  include(${LAYERING}/${PREFIX}.cmake)
  if(CASE STREQUAL "planner-includes-store")
    _copy_with_include(drive planner layering_probe.cpp drive/store/store.h)
  elseif(CASE STREQUAL "shell-includes-sync")
    _copy_with_include(desktop shell layering_probe.cpp desktop/sync/sync_manager.h)
  elseif(CASE STREQUAL "shell-sub-folder-includes-sync")
    _copy_with_include(desktop shell probe/layering_probe.cpp desktop/sync/sync_manager.h)
  elseif(CASE STREQUAL "session-test-includes-sync")
    _copy_with_include(desktop session layering_probe_test.cpp desktop/sync/sync_manager.h)
  elseif(CASE STREQUAL "update-includes-a-session-own-header")
    _copy_with_include(desktop update layering_probe.cpp session/call_deadline.h)
  elseif(CASE STREQUAL "app-includes-a-sync-own-header")
    _copy_with_include(desktop app layering_probe.cpp sync/drive_steps.h)
  elseif(CASE STREQUAL "context-links-sync")
    _add_dep(desktop context desktop_sync)
  elseif(CASE STREQUAL "shell-links-the-runner")
    _add_dep(desktop shell drive_runner)
  elseif(CASE STREQUAL "sync-links-session")
    _add_dep(desktop sync desktop_session)
  elseif(CASE STREQUAL "sync-links-app")
    _add_dep(desktop sync desktop_app)
  elseif(CASE STREQUAL "area-outside-the-rows")
    file(MAKE_DIRECTORY ${SCRATCH}/${CASE}/extra)
    drive_layer_record(desktop extra ${SCRATCH}/${CASE}/extra "drive_core" "")
  endif()
  drive_check_layering(${LAYERING_ARGS})
  return()
endif()

set(failed "")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 prefix)
  list(GET parts 1 name)
  list(GET parts 2 want)
  execute_process(COMMAND ${CMAKE_COMMAND} -DCASE=${name} -DPREFIX=${prefix} -DLAYERING=${LAYERING}
    -DSCRATCH=${SCRATCH} -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \n]+" " " flat "${out}")
  if(want STREQUAL "")
    if(NOT rc EQUAL 0)
      list(APPEND failed "${prefix} ${name}: failed, but should pass:\n${out}")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND failed "${prefix} ${name}: passed, but should fail with: ${want}")
  else()
    string(FIND "${flat}" "${want}" at)
    if(at EQUAL -1)
      list(APPEND failed "${prefix} ${name}: failed without: ${want}\n${out}")
    endif()
  endif()
endforeach()
if(failed)
  list(JOIN failed "\n" text)
  message(FATAL_ERROR "${text}")
endif()
