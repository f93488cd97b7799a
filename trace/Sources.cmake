# Sources of trace/ in the module library.
target_sources(duzu2_module PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TraceDataWrapper.cpp
)
