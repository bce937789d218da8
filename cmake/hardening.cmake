# The hardening Debian 12 builds its packages with (dpkg-buildflags, hardening=+all),
# for every build of the game and not only the package: stack protector, stack-clash
# and control-flow protection, format checks, fortified libc calls, PIE, full RELRO.
#
# The sanitizer and fuzz builds leave out _FORTIFY_SOURCE: the checked libc calls
# (__memcpy_chk, ...) bypass the sanitizers' own interceptors, so they would see less.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(PELINVORT_HARDENING "Compile and link with Debian's hardening flags" ON)
if(NOT PELINVORT_HARDENING)
  return()
endif()

# Windows (mingw-w64): a PE program has no PIE, RELRO or BIND_NOW, which are
# ELF's; the linker's marks for ASLR (also above 4 GB) and for DEP stand
# instead. The stack protector's and the fortified calls' checks are in
# libssp, which the compiler links when told at link time too.
if(WIN32)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-fstack-protector-strong
    LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat)
  return()
endif()

# PIE through CMake's own means: -fPIE for the objects, -pie for the executables.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported(OUTPUT_VARIABLE _pelinvort_pie_message LANGUAGES CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
  message(WARNING "pelinvort: the linker cannot make PIE executables: ${_pelinvort_pie_message}")
endif()

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# Where the compiler has them (g++ 12 and clang on x86-64 both do).
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "PELINVORT_HAS${flag}" _pelinvort_var)
  check_cxx_compiler_flag("${flag}" ${_pelinvort_var})
  if(${_pelinvort_var})
    add_compile_options("${flag}")
  endif()
endforeach()

# _FORTIFY_SOURCE does nothing without optimisation, and glibc warns about it then
# (fatal with -Werror): so only in the optimised configurations.
if(NOT PELINVORT_SANITIZE AND NOT PELINVORT_FUZZ)
  add_compile_options(
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()

check_linker_flag(CXX "LINKER:-z,relro" PELINVORT_HAS_RELRO)
check_linker_flag(CXX "LINKER:-z,now" PELINVORT_HAS_BINDNOW)
if(PELINVORT_HAS_RELRO AND PELINVORT_HAS_BINDNOW)
  add_link_options("LINKER:-z,relro" "LINKER:-z,now")
endif()
