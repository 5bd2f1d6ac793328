# Writes the documents of the Debian package (run with cmake -P):
#   OUT_DIR/copyright      copyright.in, then the copyright files of the
#                          Debian packages whose libraries kel embeds
#   OUT_DIR/changelog.gz   CHANGELOG.md as a Debian changelog, one entry a
#                          version ("## VERSION - YYYY-MM-DD" headings, "- "
#                          items), gzip'd without a time stamp
# Variables: SOURCE_DIR, OUT_DIR, MAINTAINER, EMBEDDED (list of package
# names whose /usr/share/doc/NAME/copyright is appended).

file(READ ${SOURCE_DIR}/packaging/debian/copyright.in copyright)
foreach(package ${EMBEDDED})
  set(path /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "no copyright file for ${package} at ${path}")
  endif()
  file(READ ${path} text)
  string(APPEND copyright "\n---------------------------------------- ${package}\n\n${text}")
endforeach()
file(WRITE ${OUT_DIR}/copyright "${copyright}")

file(STRINGS ${SOURCE_DIR}/CHANGELOG.md lines)
set(changelog "")
set(entry "")
set(version "")
macro(close_entry)
  if(version)
    execute_process(COMMAND date -u -R -d "${date}" OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "CHANGELOG.md: bad date '${date}' for ${version}")
    endif()
    string(APPEND changelog "kel (${version}) unstable; urgency=medium\n\n${entry}\n -- ${MAINTAINER}  ${stamp}\n\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][0-9.]*) - ([0-9-]+)$")
    close_entry()
    set(version ${CMAKE_MATCH_1})
    set(date ${CMAKE_MATCH_2})
    set(entry "")
  elseif(version AND line MATCHES "^- (.*)$")
    string(APPEND entry "  * ${CMAKE_MATCH_1}\n")
  elseif(version AND line MATCHES "^  (.*)$" AND entry)
    string(APPEND entry "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
close_entry()
if(NOT changelog)
  message(FATAL_ERROR "CHANGELOG.md has no \"## VERSION - DATE\" entry")
endif()
string(STRIP "${changelog}" changelog)
file(WRITE ${OUT_DIR}/changelog "${changelog}\n")
execute_process(COMMAND gzip -9 -n -f ${OUT_DIR}/changelog RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUT_DIR}/changelog")
endif()
