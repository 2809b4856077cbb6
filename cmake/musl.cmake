# Builds the programs against musl (Debian's musl-tools) as static PIEs.
# gcc's C driver links them, so that any use of libstdc++, which is built
# for glibc, fails to link instead of pulling glibc's code in.  Debian's own
# musl-gcc.specs turns -static-pie into a dynamic link against musl's
# loader; the rules in musl-static-pie.gcc beside this file link statically.
set(CMAKE_CXX_COMPILER gcc)
set(CMAKE_CXX_FLAGS_INIT "-specs=\"${CMAKE_CURRENT_LIST_DIR}/musl-static-pie.gcc\"")
set(LIBC musl)
