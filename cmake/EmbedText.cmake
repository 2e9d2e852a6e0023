# Writes OUT: a C++ source defining `std::string_view NAMESPACE::FUNCTION()`
# that returns the text of file IN, so the program carries it without an
# installed copy. Variables: IN, OUT, NAMESPACE, FUNCTION.
include(${CMAKE_CURRENT_LIST_DIR}/EmbedCommon.cmake)
tav_raw_literal(literal "${IN}")
tav_write_if_changed("${OUT}" "// Generated from ${IN} by cmake/EmbedText.cmake; do not edit.\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n\nstd::string_view ${FUNCTION}() {\n    return ${literal};\n}\n\n} // namespace ${NAMESPACE}\n")
