# SPDX-License-Identifier: AGPL-3.0-or-later
# help2man fills the indented lines under "Usage:" into one paragraph; keep
# one form of the command per line, as --help prints them.
/^\.SS "Usage:"$/,/^\.PP$/{
  /^\.IP$/a\
.nf
  /^\.PP$/i\
.fi
}
