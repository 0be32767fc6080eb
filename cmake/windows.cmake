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
  # The resource compiler reads the manifest itself; CMake must know, to embed a new version.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/manifest.rc PROPERTIES OBJECT_DEPENDS
                              ${CMAKE_CURRENT_BINARY_DIR}/merivault-console.manifest)
  # A console program, so Remote Desktop sessions need not fake a per-session Windows folder.
  target_link_options(merivault-console PRIVATE -Wl,--tsaware)
  # No link time in the header: the same sources make the same program.
  target_link_options(merivault-console PRIVATE -Wl,--no-insert-timestamp)
  # Stripped as it is linked, so that the program the tests run, the .zip and the MSI hold is one
  # and the same file, signed once: a strip after signing would take the signature off.
  target_link_options(merivault-console PRIVATE -s)
endif()
# timeBeginPeriod and timeEndPeriod.
target_link_libraries(merivault-ends PUBLIC winmm)

# Signing, off unless a key is given: the program right after linking, so that the .zip, the
# tests and the MSI all carry the signed program, and the MSI after its last edit. Only where the
# key and the password or PIN are is set here; the password and the PIN are read from their file.
set(MERIVAULT_SIGN_KEY "" CACHE STRING
    "Authenticode key: a PKCS#12 file, or a pkcs11: URI of a key in a token (empty: no signing)")
set(MERIVAULT_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the key's password or the token's PIN")
set(MERIVAULT_SIGN_CERTS "" CACHE FILEPATH "Certificate chain as PEM, for a key in a token")
set(MERIVAULT_SIGN_PKCS11_MODULE "" CACHE FILEPATH "PKCS#11 module of the token")
set(sign_settings ${CMAKE_CURRENT_BINARY_DIR}/signing.txt)
if(MERIVAULT_SIGN_KEY)
  find_program(OSSLSIGNCODE osslsigncode REQUIRED)
  file(WRITE ${sign_settings} "${MERIVAULT_SIGN_KEY}\n${MERIVAULT_SIGN_PASSWORD_FILE}\n"
                              "${MERIVAULT_SIGN_CERTS}\n${MERIVAULT_SIGN_PKCS11_MODULE}\n")
  add_custom_command(TARGET merivault-console POST_BUILD
                     COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/sign.sh ${sign_settings}
                             $<TARGET_FILE:merivault-console>
                     VERBATIM)
  set(msi_signing ${sign_settings})
else()
  file(REMOVE ${sign_settings})
  set(msi_signing "")
endif()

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
                           ${msi_file} ${msi_signing}
                   DEPENDS merivault-console ${CMAKE_CURRENT_BINARY_DIR}/merivault-console.wxs
                           packaging/build_msi.sh packaging/sign.sh ${msi_signing})
add_custom_target(msi DEPENDS ${msi_file})
