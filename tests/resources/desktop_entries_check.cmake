# Validates the desktop entries; any error, warning or hint fails.
# -DVALIDATE=<desktop-file-validate or empty> -DENTRIES=<entry;entry...>
if(NOT VALIDATE)
  message(FATAL_ERROR "desktop-file-validate is not installed (scripts/install-deps.sh installs it)")
endif()
foreach(entry ${ENTRIES})
  execute_process(COMMAND ${VALIDATE} ${entry} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "${entry}: exit ${rc}\n${out}${err}")
  endif()
  message(STATUS "${entry}: valid")
endforeach()
