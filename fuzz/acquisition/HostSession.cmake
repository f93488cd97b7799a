# The host session and the acquisition input format, shared by the acquisition fuzz target and
# the reliability tests (which replay its corpus). Included by both; defined once.
if(NOT TARGET duzu2_host_session)
  add_library(duzu2_host_session STATIC
    ${CMAKE_CURRENT_LIST_DIR}/AcquisitionInput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HostSession.cpp
  )
  target_link_libraries(duzu2_host_session PUBLIC duzu2_module PRIVATE duzu2_warnings)
endif()
