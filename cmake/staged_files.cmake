# SPDX-License-Identifier: MIT
# Run by cpack once it has installed a package's files into its staging directory
# (CPACK_PRE_BUILD_SCRIPTS), so that the package depends on nothing but the commit.
#
# The directories there are made with the umask of whoever builds, and a package
# keeps their modes: under umask 077 it would install /usr/share/doc/qax-tools
# readable by root alone. Every directory is opened to all, as the system's own
# are; the files' modes come from the install rules already.
file(CHMOD_RECURSE ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Installed files keep the times of their sources, the times of the clone. The
# DEB and archive generators stamp every entry with SOURCE_DATE_EPOCH, but
# rpmbuild only lowers later times to it, so every staged file gets that time.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
    COMMAND_ERROR_IS_FATAL ANY)
endif()
