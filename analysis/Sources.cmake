# Sources of analysis/ in the module library.
target_sources(duzu2_module PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AcquisitionFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Analysis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileChecks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KwsOffsets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlPullReader.cpp
)
