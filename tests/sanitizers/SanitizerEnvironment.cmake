# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# The environment a sanitizer build's tests run in. scripts/test.sh prints it
# with -P so that the test discovery (which runs the test programs) gets it too.
set(_supp ${CMAKE_CURRENT_LIST_DIR})
set(PARCELON_SANITIZER_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:abort_on_error=0"
  "LSAN_OPTIONS=suppressions=${_supp}/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=suppressions=${_supp}/ubsan.supp:print_stacktrace=1:halt_on_error=1")
if(CMAKE_SCRIPT_MODE_FILE)
  foreach(_entry IN LISTS PARCELON_SANITIZER_ENVIRONMENT)
    message("${_entry}")
  endforeach()
endif()
