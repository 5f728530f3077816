# cmake -DFILE=<file> -DCOMMENT=<comment start> -P SpdxComment.cmake
# Puts the licence's SPDX line into a file that the build writes, after its
# first line (the generator's own "do not edit" comment).
file(READ "${FILE}" text)
string(FIND "${text}" "\n" end_of_first)
math(EXPR rest_start "${end_of_first} + 1")
string(SUBSTRING "${text}" 0 ${rest_start} first)
string(SUBSTRING "${text}" ${rest_start} -1 rest)
file(WRITE "${FILE}" "${first}${COMMENT} SPDX-License-Identifier: MIT\n${rest}")
