# What the embedding scripts share: a file as a C++ raw string literal, and a
# generated source rewritten only when its text changes (so nothing rebuilds
# for a configure that changed nothing).

# Sets OUT_VAR to R"tavsql(<text of FILE>)tavsql".
function(tav_raw_literal OUT_VAR FILE)
  file(READ "${FILE}" text)
  string(FIND "${text}" ")tavsql\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${FILE} holds the text )tavsql\"")
  endif()
  set(${OUT_VAR} "R\"tavsql(${text})tavsql\"" PARENT_SCOPE)
endfunction()

function(tav_write_if_changed OUT CONTENT)
  if(EXISTS "${OUT}")
    file(READ "${OUT}" old)
    if(old STREQUAL CONTENT)
      return()
    endif()
  endif()
  file(WRITE "${OUT}" "${CONTENT}")
endfunction()
