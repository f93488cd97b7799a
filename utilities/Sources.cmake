# Sources of utilities/ in the module library.
target_sources(duzu2_module PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TraceTypeMapping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TraceConversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnsiText.cpp
)
