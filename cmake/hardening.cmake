# The program reads outside input into fixed buffers on its stack: it is built with the guards
# that Debian's hardening=+all gives, and the two newer ones (stack-clash, control-flow).
if(MSVC)
  return()
endif()
# Fortified functions need optimisation; the sanitizer build has none.
set(guards -fstack-protector-strong "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
if(NOT WIN32)
  list(APPEND guards -fstack-clash-protection -fcf-protection -fPIE)
endif()
foreach(target merivault-console ${product_libraries})
  target_compile_options(${target} PRIVATE ${guards})
endforeach()
if(WIN32)
  # mingw-w64 links the guards' support statically; DYNAMIC_BASE, NX_COMPAT and HIGH_ENTROPY_VA
  # are already its defaults. Whatever links the product's libraries links that support too.
  target_link_options(merivault-console PRIVATE -fstack-protector-strong)
  foreach(target ${product_libraries})
    target_link_options(${target} INTERFACE -fstack-protector-strong)
  endforeach()
else()
  target_link_options(merivault-console PRIVATE -pie -Wl,-z,relro -Wl,-z,now)
endif()
