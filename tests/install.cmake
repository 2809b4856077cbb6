# usage: cmake -D BUILD=DIR -D PREFIX=DIR -P install.cmake
# Installs the build BUILD into PREFIX, emptied first: a ctest stopped on a
# failure skips the cleanup fixture, and the pages or programs of an earlier
# install must not pass for this one's.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                COMMAND_ERROR_IS_FATAL ANY)
