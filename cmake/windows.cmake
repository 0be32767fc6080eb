# What the Windows program carries beyond its sources.

enable_language(RC)
configure_file(console/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/version.rc @ONLY)
target_sources(merivault-console PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/version.rc)
# timeBeginPeriod and timeEndPeriod.
target_link_libraries(merivault-console PRIVATE winmm)
