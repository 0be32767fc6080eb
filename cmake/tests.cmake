# The stand-in server and the test suites; none of it is part of the product.

find_package(Threads REQUIRED)

add_library(stand-in-server STATIC server/stand_in_server.cpp server/stand_in_server_${platform}.cpp)
target_include_directories(stand-in-server PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(stand-in-server PUBLIC Threads::Threads)

add_executable(merivault-stand-in server/main.cpp)
target_link_libraries(merivault-stand-in PRIVATE stand-in-server)

if(CMAKE_CROSSCOMPILING)
  # Debian ships GoogleTest as sources, which build for any target.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

enable_testing()

# Every suite uses the one fixed endpoint, so no two of them may run at once.
function(merivault_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE merivault-pipe stand-in-server test-support GTest::gtest_main)
  # Found when the tests run, so that under Wine they are listed in the test run's own prefix.
  # A caller may give its suite longer (`test_timeout`, in seconds).
  if(NOT DEFINED test_timeout)
    set(test_timeout 300)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES RESOURCE_LOCK merivault-endpoint
                       TIMEOUT ${test_timeout})
endfunction()

merivault_test(pipe_client_test tests/pipe_client_test.cpp)
if(WIN32)
  add_library(test-support STATIC tests/handle_count_win32.cpp)
  target_include_directories(test-support PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(test-support PUBLIC ntdll psapi)
else()
  add_library(test-support INTERFACE)
endif()

merivault_test(pipe_client_${platform}_test tests/pipe_client_${platform}_test.cpp)
if(NOT WIN32)
  # Its poll in the C library's place also takes the checked form.
  target_sources(pipe_client_posix_test PRIVATE tests/fortified_calls.cpp)
endif()
# The product's parts, as the program links them.
function(merivault_units_test name)
  merivault_test(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE merivault-units)
endfunction()
function(merivault_ends_test name)
  merivault_test(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE merivault-ends)
endfunction()

merivault_units_test(visible_text_test tests/visible_text_test.cpp)
merivault_units_test(piece_test tests/piece_test.cpp)
merivault_units_test(answer_form_test tests/answer_form_test.cpp)
merivault_units_test(ends_test tests/ends_test.cpp)
merivault_units_test(plain_line_test tests/plain_line_test.cpp)
# The plain reader's failed reads, with a wait of the test's own in place of the platform's.
merivault_test(plain_retry_test tests/plain_retry_test.cpp console/plain_line.cpp)
if(WIN32)
  merivault_units_test(wide_line_win32_test tests/wide_line_win32_test.cpp)
  merivault_ends_test(fine_timer_win32_test tests/fine_timer_win32_test.cpp)
endif()

# A suite that runs the console program as a child process.
function(merivault_console_test name)
  merivault_test(${name} ${ARGN} tests/child.cpp tests/child_${platform}.cpp)
  target_compile_definitions(${name} PRIVATE
                             MERIVAULT_CONSOLE_PATH="$<TARGET_FILE:merivault-console>")
  add_dependencies(${name} merivault-console)
endfunction()

merivault_console_test(console_test tests/console_test.cpp)
merivault_console_test(property_test tests/property_test.cpp)
merivault_console_test(footprint_test tests/footprint_test.cpp)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # A suite of the console with a library preloaded into it, whose path the suite is given as
  # `path_define`.
  function(merivault_preload_test name library path_define)
    add_library(${library} SHARED tests/${library}.cpp)
    target_include_directories(${library} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${library} PRIVATE ${CMAKE_DL_LIBS})
    merivault_console_test(${name} tests/${name}.cpp)
    target_compile_definitions(${name} PRIVATE ${path_define}="$<TARGET_FILE:${library}>")
    add_dependencies(${name} ${library})
  endfunction()

  # What is preloaded: a counting allocator, a write that takes a few bytes at a time, and a send
  # that stalls part-way.
  merivault_preload_test(footprint_linux_test count_allocations MERIVAULT_COUNT_ALLOCATIONS_PATH)
  merivault_preload_test(output_linux_test short_write MERIVAULT_SHORT_WRITE_PATH)
  merivault_preload_test(cut_write_linux_test cut_send MERIVAULT_CUT_SEND_PATH)
  # The two whose poll takes the C library's place take its checked form too.
  target_sources(short_write PRIVATE tests/fortified_calls.cpp)
  target_sources(cut_send PRIVATE tests/fortified_calls.cpp)
  # The line at a terminal: its layout, and the line as terminals show it.
  merivault_units_test(line_layout_test tests/line_layout_test.cpp)
  # Under valgrind its table of long lines, typed a key at a time, takes minutes.
  set(test_timeout 900)
  merivault_console_test(line_screen_posix_test tests/line_screen_posix_test.cpp tests/screen_posix.cpp)
  unset(test_timeout)
  target_link_libraries(line_screen_posix_test PRIVATE vterm util)
  # An answer's colours as a terminal emulator takes them.
  merivault_units_test(colours_shown_linux_test tests/colours_shown_linux_test.cpp)
  target_link_libraries(colours_shown_linux_test PRIVATE vterm)
  # A terminal in locales made for the test, of character sets other than UTF-8.
  merivault_console_test(locale_terminal_posix_test tests/locale_terminal_posix_test.cpp)
elseif(WIN32)
  merivault_console_test(cut_write_win32_test tests/cut_write_win32_test.cpp)
  # The pipe client's writes completed a few bytes at a time, WriteFile replaced through the
  # import table.
  merivault_test(pipe_write_cut_win32_test tests/pipe_write_cut_win32_test.cpp)
  # The console's output code, with its calls to the console replaced through the import table.
  merivault_console_test(output_win32_test tests/output_win32_test.cpp)
  target_link_libraries(output_win32_test PRIVATE merivault-ends)
  # A copy of the program whose console read fails, faked through its import table.
  add_executable(console_read_fails $<TARGET_OBJECTS:merivault-console> tests/console_read_fails_win32.cpp)
  target_include_directories(console_read_fails PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(console_read_fails PRIVATE merivault-ends merivault-pipe)
  merivault_console_test(console_read_win32_test tests/console_read_win32_test.cpp)
  add_dependencies(console_read_win32_test console_read_fails)
  # A copy of the program whose console output is faked through its import table.
  add_executable(console_mode_kept $<TARGET_OBJECTS:merivault-console> tests/console_mode_kept_win32.cpp)
  target_include_directories(console_mode_kept PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(console_mode_kept PRIVATE merivault-ends merivault-pipe)
  merivault_console_test(console_mode_win32_test tests/console_mode_win32_test.cpp)
  add_dependencies(console_mode_win32_test console_mode_kept)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # A terminal, typed at through tmux; the program's writes counted with strace; a signal landed
  # by a preloaded poll just before the wait for a key; reads of the terminal that fail.
  foreach(library signal_in_poll failing_read)
    add_library(${library} SHARED tests/${library}.cpp tests/fortified_calls.cpp)
    target_include_directories(${library} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${library} PRIVATE ${CMAKE_DL_LIBS})
  endforeach()
  # Each case of tests/terminal/ on its own. A case passes in seconds (the table of signals at
  # bash, each taken with cat too, in 20); the limits leave a failing one, whose every wait runs
  # out at 20 s, the time to say what failed.
  set(terminal_cases editing ways_out first_prompt locales not_a_terminal answer_shown
      signals_at_sh resize_stopped unknown_type piped_input one_write signals_at_bash
      interrupted_io pipes read_failures type_ahead history resized_lines signal_before_wait
      wake_failures continued editor_refused output_elsewhere)
  foreach(case ${terminal_cases})
    add_test(NAME TerminalTest.${case}
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/terminal/${case}.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(TerminalTest.${case} PROPERTIES RESOURCE_LOCK merivault-endpoint
                         TIMEOUT 180)
  endforeach()
  set_tests_properties(TerminalTest.signals_at_bash PROPERTIES TIMEOUT 600)
  # At a pseudo-terminal of their own, typed at with nothing between (tests/at_pty.py).
  foreach(suite Keys Signals Locales Hangup)
    string(TOLOWER ${suite} file)
    add_test(NAME Terminal${suite}Test
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/terminal_${file}_test.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(Terminal${suite}Test PROPERTIES RESOURCE_LOCK merivault-endpoint TIMEOUT 300)
  endforeach()
endif()

if(WIN32 AND CMAKE_CROSSCOMPILING)
  add_executable(code_page_launcher tests/code_page_launcher_win32.cpp)
  # Every way out checked on the console from a second program on it (console_modes).
  add_executable(console_modes tests/console_modes_win32.cpp)
  # A copy of the program whose console writes fail after its first prompt.
  add_executable(console_write_fails $<TARGET_OBJECTS:merivault-console> tests/console_write_fails_win32.cpp)
  target_include_directories(console_write_fails PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(console_write_fails PRIVATE merivault-ends merivault-pipe)
  add_test(NAME ConsoleModesTest
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/console_modes_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(ConsoleModesTest PROPERTIES RESOURCE_LOCK merivault-endpoint TIMEOUT 300)
  # Wine's console on a pseudo-terminal, typed at through tmux.
  add_test(NAME TypedConsoleTest
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/typed_console_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(TypedConsoleTest PROPERTIES RESOURCE_LOCK merivault-endpoint TIMEOUT 300)
endif()

# Against a server that nobody here wrote: Node.js's, on the socket or, under Wine, on the pipe.
add_test(NAME NodeServerTest
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/node_server_test.sh $<IF:$<BOOL:${WIN32}>,windows,posix>
                 ${CMAKE_BINARY_DIR})
set_tests_properties(NodeServerTest PROPERTIES RESOURCE_LOCK merivault-endpoint TIMEOUT 600)

# The product's own code calls no allocator: its objects name none.
add_test(NAME product_calls_no_allocator
         COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM}
                 "-DOBJECTS=$<TARGET_OBJECTS:merivault-console>;$<TARGET_OBJECTS:merivault-pipe>;$<TARGET_OBJECTS:merivault-units>;$<TARGET_OBJECTS:merivault-ends>"
                 -P ${CMAKE_SOURCE_DIR}/tests/no_allocator.cmake
         COMMAND_EXPAND_LISTS)

# The benchmark: figures printed, run by scripts/bench.sh, not by CTest. It measures the console
# against the fastest client of the same exchange, written for it alone.
add_executable(fastest_client bench/fastest_client_${platform}.cpp)
if(WIN32)
  target_link_libraries(fastest_client PRIVATE winmm)
endif()
add_executable(console_bench bench/console_bench.cpp tests/child.cpp tests/child_${platform}.cpp)
target_link_libraries(console_bench PRIVATE stand-in-server test-support)
if(WIN32)
  set(fastest_client $<TARGET_FILE_NAME:fastest_client>)
else()
  set(fastest_client $<TARGET_FILE:fastest_client>)
endif()
target_compile_definitions(console_bench PRIVATE
                           MERIVAULT_CONSOLE_PATH="$<TARGET_FILE:merivault-console>"
                           MERIVAULT_FASTEST_CLIENT="${fastest_client}")
add_dependencies(console_bench merivault-console fastest_client)
