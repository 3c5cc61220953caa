# SPDX-License-Identifier: AGPL-3.0-or-later
# Writes the package's copyright file (Debian's machine-readable format) from
# its template, with the full texts of the project's licence and the fonts'
# put in as the format wants them: each line indented by one space, an empty
# line as " .".
#   cmake -DTEMPLATE=... -DLICENSE=... -DFONT_LICENCE=... -DMAINTAINER=... -DVENDOR_URL=... -DOUTPUT=... -P MakeCopyright.cmake
function(as_paragraph_text file variable)
    file(STRINGS "${file}" lines ENCODING UTF-8)
    set(text "")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" stripped)
        if(stripped STREQUAL "")
            string(APPEND text " .\n")
        else()
            string(APPEND text " ${line}\n")
        endif()
    endforeach()
    string(REGEX REPLACE "\n$" "" text "${text}")
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()

as_paragraph_text("${LICENSE}" AGPL_TEXT)
as_paragraph_text("${FONT_LICENCE}" OFL_TEXT)
set(KORVANE_PACKAGE_MAINTAINER "${MAINTAINER}")
set(KORVANE_VENDOR_URL "${VENDOR_URL}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
