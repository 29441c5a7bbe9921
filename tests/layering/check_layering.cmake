# cmake -DSOURCE_DIR=... -DLINKS_FILE=... -P check_layering.cmake
# Fails when a GTK, GDK, WebKit or AppIndicator header is included in product code outside a
# folder named gtk/ (programs' main files, tests and benches excepted),
# or when the configure step found a form program linking a client library (cmake/Layering.cmake).
set(failures "")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cc ${SOURCE_DIR}/*.hpp)
foreach(src IN LISTS sources)
    # Tests and benches drive the real toolkit; a program's main file may open the display
    # before handing over to its gtk/ back end.
    if(src MATCHES "^(build|\\.git|tests|bench)/" OR src MATCHES "(^|/)gtk/"
       OR src MATCHES "(^|/)([a-z_]+_)?main\\.cpp$")
        continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${src} hits
        REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](gtk/|gdk/|webkit2/|webkit/|libayatana)")
    foreach(hit IN LISTS hits)
        string(APPEND failures "${src}: ${hit}\n")
    endforeach()
endforeach()
if(EXISTS ${LINKS_FILE})
    file(READ ${LINKS_FILE} links)
    string(APPEND failures "${links}")
endif()
if(failures)
    message(FATAL_ERROR "layering rules broken:\n${failures}")
endif()
