# Configures the made-up tree once per case and holds the layer rule to what
# ARCHITECTURE.md promises: the sound tree configures, each broken link stops
# the configure with a message naming it.
# cmake -DTAV_SOURCE_DIR=... -DWORK=... -P layer_check.cmake
cmake_minimum_required(VERSION 3.25)
set(cases
  "sound|"
  "core-links-widgets|tav_engine (core) links tav_widgets (widgets), a layer above its own"
  "core-links-qt-widgets|tav_format (core) links Qt6::Widgets"
  "db-links-core|tav_db (db) links tav_format (core), a layer above its own"
  "circle|libraries link each other in a circle: tav_"
  "no-layer|tav_stray has no layer")
set(failures "")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" parts "${entry}|")
  list(GET parts 0 name)
  list(GET parts 1 expected)
  set(build ${WORK}/layers-${name})
  file(REMOVE_RECURSE ${build})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${TAV_SOURCE_DIR}/tests/cmake/layers -B ${build}
            -DTAV_SOURCE_DIR=${TAV_SOURCE_DIR} -DCASE=${name}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " err "${err}")
  if(name STREQUAL "sound")
    if(NOT result EQUAL 0)
      list(APPEND failures "the sound tree did not configure: ${err}")
    endif()
  elseif(result EQUAL 0)
    list(APPEND failures "${name}: configured, should have stopped")
  elseif(NOT err MATCHES "The layer rule")
    list(APPEND failures "${name}: stopped for another reason: ${err}")
  else()
    string(FIND "${err}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "${name}: the message does not say \"${expected}\": ${err}")
    endif()
  endif()
  file(REMOVE_RECURSE ${build})
endforeach()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
