# Warnings apply to our own targets through this interface library.
add_library(tvl_warnings INTERFACE)
target_compile_options(tvl_warnings INTERFACE
    -Wall -Wextra -Wnon-virtual-dtor
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    $<$<BOOL:${TVL_WERROR}>:-Werror>)
