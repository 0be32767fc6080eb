# The manual page, the licence as Debian's machine-readable copyright file, and a changelog, where
# Debian's packages keep them; compressed as lintian expects.
configure_file(packaging/merivault-console.1.in ${CMAKE_CURRENT_BINARY_DIR}/merivault-console.1 @ONLY)
configure_file(packaging/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
set(docs_dir share/doc/${PROJECT_NAME})
foreach(doc merivault-console.1 changelog)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${doc}.gz
                     COMMAND gzip -9nkf ${CMAKE_CURRENT_BINARY_DIR}/${doc}
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${doc})
endforeach()
add_custom_target(docs ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/merivault-console.1.gz
                                   ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/merivault-console.1.gz DESTINATION share/man/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${docs_dir})
install(FILES packaging/copyright DESTINATION ${docs_dir})
# The manual page refers to them for what lies beyond one page; the README links the others.
install(FILES README.md DESTINATION ${docs_dir})
install(FILES docs/behaviour.md docs/testing.md docs/releasing.md docs/performance.md
        DESTINATION ${docs_dir}/docs)
