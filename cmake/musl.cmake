# Builds the programs against musl (Debian's musl-tools) as static PIEs.
# gcc's C driver links them, so that any use of libstdc++, which is built
# for glibc, fails to link instead of pulling glibc's code in.  Debian's own
# musl-gcc.specs turns -static-pie into a dynamic link against musl's
# loader; the rules in musl-static-pie.gcc beside this file link statically.
# The rules go with the compiler, in musl-cc, and not in the flags, which a
# preset's CMAKE_CXX_FLAGS would replace.
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/musl-cc)
set(STORESTEP_TABLEWALK_LIBC musl)
