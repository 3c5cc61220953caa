# SPDX-License-Identifier: AGPL-3.0-or-later
# Compresses the package's changelog as Debian keeps it, after checking that
# its newest entry is the version being built.
#   cmake -DCHANGELOG=... -DVERSION=... -DOUTPUT=... -P MakeChangelog.cmake
file(STRINGS "${CHANGELOG}" first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^korvane \\(([^)]+)\\) ")
    message(FATAL_ERROR "${CHANGELOG}: the first line is not a changelog entry: ${first_line}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "${CHANGELOG}: the newest entry is ${CMAKE_MATCH_1}, the build is ${VERSION}: add an entry")
endif()
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
file(COPY_FILE "${CHANGELOG}" "${plain}")
execute_process(COMMAND gzip -9 -n -f "${plain}" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "gzip failed on ${plain}")
endif()
