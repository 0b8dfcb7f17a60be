# SPDX-License-Identifier: MIT
# bash completion for QaxInfo and QaxCheck: their argument is an archive name, so
# offer directories and the files whose names end in .qax, in any mix of capitals
# and small letters. Installed under each program's name, the file that
# bash-completion looks up for that command.
complete -o filenames -o plusdirs -f -X '!*.[Qq][Aa][Xx]' QaxInfo QaxCheck
