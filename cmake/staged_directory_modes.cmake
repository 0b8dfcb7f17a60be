# SPDX-License-Identifier: MIT
# Run by cpack once it has installed a package's files into its staging directory
# (CPACK_PRE_BUILD_SCRIPTS). The directories there are made with the umask of
# whoever builds, and a package keeps their modes: under umask 077 it would
# install /usr/share/doc/qax-tools readable by root alone. Every directory is
# opened to all, as the system's own are; the files' modes come from the install
# rules already.
file(CHMOD_RECURSE ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
