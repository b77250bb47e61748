# The definition documents under definitions/ are data; they are compiled into
# the program as string constants so a build never depends on where it runs.
set(ZENTU_DEFINITION_FILES
  grammar.json
  interpretation.json
  postprocessing.json
  parser_tables.json
  preparser.json
)
set(ZENTU_DEFINITIONS_CPP ${CMAKE_BINARY_DIR}/generated/EmbeddedDefinitions.cpp)
set(_inputs)
foreach(f IN LISTS ZENTU_DEFINITION_FILES)
  list(APPEND _inputs ${CMAKE_SOURCE_DIR}/definitions/${f})
endforeach()
add_custom_command(
  OUTPUT ${ZENTU_DEFINITIONS_CPP}
  COMMAND ${CMAKE_COMMAND}
          -DSOURCE_DIR=${CMAKE_SOURCE_DIR}/definitions
          -DOUTPUT=${ZENTU_DEFINITIONS_CPP}
          "-DFILES=${ZENTU_DEFINITION_FILES}"
          -P ${CMAKE_SOURCE_DIR}/cmake/GenerateEmbeddedDefinitions.cmake
  DEPENDS ${_inputs} ${CMAKE_SOURCE_DIR}/cmake/GenerateEmbeddedDefinitions.cmake
  COMMENT "Embedding definition documents"
  VERBATIM)
