# SPDX-License-Identifier: AGPL-3.0-or-later
# Run after the framework has written an LV2 bundle's metadata: it names the
# maintainer's e-mail even when the build gives none, as "foaf:mbox <>", which
# hosts read as a relative file path. Korvane publishes no e-mail address, so
# the empty entry goes.
#   cmake -DTTL_FILE=<bundle>/dsp.ttl -P DropEmptyLv2Mailbox.cmake
file(READ "${TTL_FILE}" ttl)
string(REGEX REPLACE "[ \t]*foaf:mbox <> ;\n" "" ttl "${ttl}")
file(WRITE "${TTL_FILE}" "${ttl}")
