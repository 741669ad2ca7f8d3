# Writes the Debian copyright file: our own stanza, then the notices of the third-party data we
# ship inside the executables, each copied from where the source keeps it.
# Usage: cmake -DSOURCE_DIR=<repository> -DOUTPUT=<file> -DCONTACT=<maintainer> -P MakeCopyright.cmake

# A licence text as a Debian copyright field body: every line indented, empty lines as " .".
# Plain string replacements: the texts hold ';' and brackets, which CMake lists would mangle.
function(as_field_body text out)
  string(REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" "\n " body " ${text}")
  string(APPEND body "\n")
  # Twice: the first pass leaves every second line of a run of empty lines.
  string(REPLACE "\n \n" "\n .\n" body "${body}")
  string(REPLACE "\n \n" "\n .\n" body "${body}")
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE_DIR}/tools/ICU-LICENSE" icu)
as_field_body("${icu}" icu_body)

# The Unicode notice is the comment block at the head of the pinyin table, up to its first empty line.
file(READ "${SOURCE_DIR}/src/platform/pinyin/ReadingTable.inc" table LIMIT 8192)
string(FIND "${table}" "\n\n" end)
string(SUBSTRING "${table}" 0 ${end} unicode)
string(REGEX REPLACE "(^|\n)// ?" "\\1" unicode "${unicode}")
if(unicode STREQUAL "" OR NOT unicode MATCHES "Permission is hereby granted")
  message(FATAL_ERROR "no Unicode notice at the head of src/platform/pinyin/ReadingTable.inc")
endif()
as_field_body("${unicode}" unicode_body)

file(WRITE "${OUTPUT}" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Quorvel
Upstream-Contact: ${CONTACT}

Files: *
Copyright: Quorvel developers
License: other
 All rights reserved by the Quorvel developers.

Files: src/text/Gb18030Table.inc
Copyright: 2016 and later Unicode, Inc. and others
Comment: The GB18030 mapping table inside the executables is generated from ICU's gb18030
 converter by tools/gen-gb18030-table.py.
License: Unicode-ICU
${icu_body}
Files: src/platform/pinyin/ReadingTable.inc
Copyright: 2022 Unicode, Inc.
Comment: The table of Mandarin readings inside the executables is derived from the Unicode Han
 Database (Unihan) and modified, as the notice below says.
License: Unicode-Data
${unicode_body}")
