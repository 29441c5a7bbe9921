find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
if(TVL_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
if(TVL_BUILD_UI)
    pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
    pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
    pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
endif()
# cpp-httplib (tools only): Debian ships it as a compiled library; tools link it through pkg-config.
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)

# Aggregate targets for the sanitizer stages, so each builds only the binaries it runs:
# tvl_unit_tests (binaries with a "unit" test, plus the fuzz targets) and tvl_concurrency_tests.
add_custom_target(tvl_unit_tests)
add_custom_target(tvl_concurrency_tests)

# tvl_test(name SOURCES ... LIBS ... [LABELS ...]): one GoogleTest binary per library.
# Every test carries the label "unit" unless LABELS says otherwise; "concurrency" tests also run
# under ThreadSanitizer; "integration" tests talk to a server of ours on loopback.
function(tvl_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main tvl_warnings)
    # GCC's header image costs about what it saves; clang's pays for itself several times over.
    if(TVL_TEST_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS PROPERTIES TIMEOUT 300)
    # Labels are set by a script of their own that ctest runs after discovery: a list of
    # several labels does not survive the discovery's PROPERTIES.
    set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${label_script}
        "foreach(t IN LISTS ${name}_TESTS)\n"
        "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${T_LABELS}\")\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
    if("unit" IN_LIST T_LABELS)
        add_dependencies(tvl_unit_tests ${name})
    endif()
    if("concurrency" IN_LIST T_LABELS)
        add_dependencies(tvl_concurrency_tests ${name})
    endif()
endfunction()

# tvl_fuzz(name SOURCES ... LIBS ... [CORPUS dir]): a libFuzzer target, built only with TVL_FUZZ,
# registered as a short bounded ctest run labelled "fuzz" (TVL_FUZZ_SECONDS per target).
function(tvl_fuzz name)
    cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    if(NOT TVL_FUZZ)
        return()
    endif()
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS} tvl_warnings)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    set(args -max_total_time=${TVL_FUZZ_SECONDS} -rss_limit_mb=2048 ${work})
    if(F_CORPUS)
        list(APPEND args ${F_CORPUS})
    endif()
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E make_directory ${work})
    add_test(NAME ${name}_run COMMAND ${name} ${args})
    set_tests_properties(${name} PROPERTIES LABELS fuzz FIXTURES_SETUP ${name}_dir)
    set_tests_properties(${name}_run PROPERTIES LABELS fuzz FIXTURES_REQUIRED ${name}_dir TIMEOUT 120)
    add_dependencies(tvl_unit_tests ${name})
endfunction()
