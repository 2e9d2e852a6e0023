# Writes OUT: a C++ source defining `std::string_view NAMESPACE::FUNCTION()`
# that returns the text of file IN, so the program carries it without an
# installed copy. Variables: IN, OUT, NAMESPACE, FUNCTION.
file(READ "${IN}" text)
string(FIND "${text}" ")tavtext\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the text )tavtext\"")
endif()
set(content "// Generated from ${IN} by cmake/EmbedText.cmake; do not edit.\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n\nstd::string_view ${FUNCTION}() {\n    return R\"tavtext(${text})tavtext\";\n}\n\n} // namespace ${NAMESPACE}\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${content}")
