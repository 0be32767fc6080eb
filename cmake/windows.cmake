# What the Windows program carries beyond its sources.

enable_language(RC)
configure_file(console/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/version.rc @ONLY)
target_sources(merivault-console PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/version.rc)
# The application manifest: run as the user who starts it, on Windows 10 and 11 as they are. Its
# version is the project's, as the version resource's is.
configure_file(console/merivault-console.manifest.in
               ${CMAKE_CURRENT_BINARY_DIR}/merivault-console.manifest @ONLY)
if(MSVC)
  # MSVC's linker merges it into the manifest it writes itself.
  target_sources(merivault-console PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/merivault-console.manifest)
else()
  # Beside the manifest it names, which the resource compiler looks for next to it.
  configure_file(console/manifest.rc ${CMAKE_CURRENT_BINARY_DIR}/manifest.rc COPYONLY)
  target_sources(merivault-console PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/manifest.rc)
  # A console program, so Remote Desktop sessions need not fake a per-session Windows folder.
  target_link_options(merivault-console PRIVATE -Wl,--tsaware)
  # No link time in the header: the same sources make the same program.
  target_link_options(merivault-console PRIVATE -Wl,--no-insert-timestamp)
endif()
# timeBeginPeriod and timeEndPeriod.
target_link_libraries(merivault-console PRIVATE winmm)

# The MSI, from the program as built: `cmake --build --preset windows --target msi`.
set(msi_file ${CMAKE_CURRENT_BINARY_DIR}/merivault-console-${PROJECT_VERSION}-x64.msi)
# A new version is a new product; the same version built again is the same one.
string(UUID MSI_PRODUCT_CODE NAMESPACE AB13E7D3-A398-4817-86B8-EEF1239E2BAB
       NAME "merivault-console ${PROJECT_VERSION}" TYPE SHA1 UPPER)
configure_file(packaging/merivault-console.wxs.in ${CMAKE_CURRENT_BINARY_DIR}/merivault-console.wxs
               @ONLY)
add_custom_command(OUTPUT ${msi_file}
                   COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/build_msi.sh
                           ${CMAKE_CURRENT_BINARY_DIR}/merivault-console.wxs
                           $<TARGET_FILE:merivault-console> ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
                           ${msi_file}
                   DEPENDS merivault-console ${CMAKE_CURRENT_BINARY_DIR}/merivault-console.wxs
                           packaging/build_msi.sh)
add_custom_target(msi DEPENDS ${msi_file})
