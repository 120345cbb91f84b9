# Writes the Debian change log of the package from the project's CHANGELOG.md.
#   cmake -DSOURCE=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=name -DMAINTAINER="Name <address>"
#         -P debian-changelog.cmake
# Each "## VERSION - YYYY-MM-DD" heading opens an entry; its "- " items become "  * " items and
# their indented continuation lines follow at four spaces. Any other line before the first
# heading is the file's own preamble and is left out; one inside an entry is an error, so that
# nothing the change log says is silently dropped.
foreach(var SOURCE OUTPUT PACKAGE MAINTAINER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "debian-changelog: ${var} is not set")
  endif()
endforeach()

# The date of an entry as Debian writes it (RFC 5322), at midnight UTC.
function(zt_rfc5322_date iso_date out_var)
  execute_process(COMMAND date -u -R -d "${iso_date}"
                  OUTPUT_VARIABLE date_text OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "debian-changelog: not a date: ${iso_date}")
  endif()
  set(${out_var} "${date_text}" PARENT_SCOPE)
endfunction()

# Split into lines by hand: a list would also split at semicolons and join at brackets, so
# those stand in as control bytes until each line is taken apart.
file(READ "${SOURCE}" content)
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
string(REPLACE ";" "${semicolon}" content "${content}")
string(REPLACE "[" "${open_bracket}" content "${content}")
string(REPLACE "]" "${close_bracket}" content "${content}")
string(REPLACE "\n" ";" lines "${content}")

set(text "")
set(trailer "")
set(in_entry FALSE)
set(line_number 0)
foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  string(REPLACE "${semicolon}" ";" line "${line}")
  string(REPLACE "${open_bracket}" "[" line "${line}")
  string(REPLACE "${close_bracket}" "]" line "${line}")
  if(line MATCHES "^## ([0-9][0-9A-Za-z.+~]*) - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
    set(version "${CMAKE_MATCH_1}")
    zt_rfc5322_date("${CMAKE_MATCH_2}" date_text)
    string(APPEND text "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date_text}\n\n")
    set(in_entry TRUE)
  elseif(NOT in_entry OR line STREQUAL "")
    continue()
  elseif(line MATCHES "^- (.+)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  ([^ ].*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  else()
    message(FATAL_ERROR "${SOURCE}:${line_number}: neither an item nor its continuation: ${line}")
  endif()
endforeach()
if(NOT in_entry)
  message(FATAL_ERROR "${SOURCE}: no release heading")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE "${OUTPUT}" "${text}${trailer}")
