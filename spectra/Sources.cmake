# Sources of spectra/ in the module library.
target_sources(duzu2_module PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Spectrum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpectrumCollection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpectrumSourceDeclaration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UvDataWrapper.cpp
)
