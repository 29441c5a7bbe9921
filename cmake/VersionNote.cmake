# tvl_stamp_version(target): puts the product version into the program as an ELF note
# (platform/version_note.h reads it back without running the program).
set(TVL_VERSION_NOTE_SOURCE ${CMAKE_BINARY_DIR}/generated/version_note.cpp)
file(CONFIGURE OUTPUT ${TVL_VERSION_NOTE_SOURCE} CONTENT
"// Generated: the version note of every program.
__asm__(\".pushsection .note.tavrinnet.version,\\\"a\\\",@note\\n\"
        \".balign 4\\n\"
        \".long 7\\n\"
        \".long 2f - 1f\\n\"
        \".long 1\\n\"
        \".asciz \\\"Tavrin\\\"\\n\"
        \".balign 4\\n\"
        \"1: .asciz \\\"@PROJECT_VERSION@\\\"\\n\"
        \"2: .balign 4\\n\"
        \".popsection\\n\");
" @ONLY)

function(tvl_stamp_version target)
    target_sources(${target} PRIVATE ${TVL_VERSION_NOTE_SOURCE})
endfunction()
