# The C interface's exports against the command's: for each row, `duzu2 export` of the same
# acquisition with the options that row names, into a directory of its own, then every file of
# the two directories compared byte for byte (the same names, the same bytes). The C test
# (capi_test.c, test_export and test_damaged) wrote SCRATCH/<dir> with the options of the row.
#
#   cmake -DCLI=duzu2 -DFIXTURES=... -DSCRATCH=... -P CompareWithCommand.cmake
cmake_policy(SET CMP0007 NEW)  # an empty field (no options) stays a field
set(rows
  # directory | acquisition | the command's options | its exit status (1: a rescue, partial)
  "csv|demo||0"
  "all|demo|--format csv,json,mzml,andi --mzml-compression zlib --mzml-precision 32|0"
  "minutes|demo|--format json,csv --minutes --apply-offsets|0"
  "damaged|damaged|--salvage|1"
  "derived|demo|--format csv,json,mzml,andi --minutes --peaks --dead-time 0.5 --wavelength 280 --bandwidth 8 --reference 360|0"
  "derived_none|demo|--format csv,json,mzml,andi --minutes|0")
set(out ${SCRATCH}/command)
file(REMOVE_RECURSE ${out})
set(failures 0)
foreach(row ${rows})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 dir)
  list(GET fields 1 acquisition)
  list(GET fields 2 options)
  list(GET fields 3 expected)
  separate_arguments(arguments UNIX_COMMAND "${options}")
  execute_process(COMMAND ${CLI} export ${FIXTURES}/${acquisition} -o ${out}/${dir} ${arguments}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL expected)
    message(SEND_ERROR "${dir}: duzu2 export ended with ${status}, not ${expected}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  file(GLOB_RECURSE ours RELATIVE ${SCRATCH}/${dir} ${SCRATCH}/${dir}/*)
  file(GLOB_RECURSE theirs RELATIVE ${out}/${dir} ${out}/${dir}/*)
  list(SORT ours)
  list(SORT theirs)
  if(NOT ours STREQUAL theirs OR ours STREQUAL "")
    message(SEND_ERROR "${dir}: the C interface wrote [${ours}], the command [${theirs}]")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  foreach(name ${ours})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${dir}/${name}
                            ${out}/${dir}/${name} RESULT_VARIABLE different)
    if(different)
      message(SEND_ERROR "${dir}/${name}: the C interface's file differs from the command's")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} exports differ from the command's")
endif()
