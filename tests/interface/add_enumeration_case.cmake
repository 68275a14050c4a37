# Copies the header INPUT to OUTPUT with a case added in front of the enumeration ENUM, as a
# developer adding a case to the core would.
file(READ "${INPUT}" text)
string(REGEX REPLACE "(enum class ${ENUM}[^{]*{)" "\\1 added_case," changed "${text}")
if(changed STREQUAL text)
  message(FATAL_ERROR "${INPUT} has no enumeration ${ENUM}")
endif()
file(WRITE "${OUTPUT}" "${changed}")
