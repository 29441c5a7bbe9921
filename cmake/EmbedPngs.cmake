# tvl_embed_pngs(target NAME file [NAME file ...]): embeds each file as the named resource that
# tvl::controls::FindResource / PngImage::FromResource look up. A file ending in ".svg" is
# rendered to PNG at build time with rsvg-convert, at 1x as NAME and at 2x as NAME@2x (the HiDPI
# companion PngImage picks up). The generated sources go into `target` itself
# (an executable), so the registrations are never dropped by the linker.
set(TVL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resource.cmake)
find_program(RSVG_CONVERT rsvg-convert)

function(tvl_embed_pngs target)
    set(args ${ARGN})
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
    while(args)
        list(POP_FRONT args name file)
        get_filename_component(file ${file} ABSOLUTE)
        set(pngs ${name} ${file})
        if(file MATCHES "\\.svg$")
            if(NOT RSVG_CONVERT)
                message(FATAL_ERROR "rsvg-convert is needed to render ${file} (librsvg2-bin)")
            endif()
            set(pngs)
            foreach(zoom 1 2)
                set(resource ${name})
                if(zoom EQUAL 2)
                    set(resource ${name}@2x)
                endif()
                set(png ${dir}/${resource}.png)
                add_custom_command(OUTPUT ${png}
                    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                    COMMAND ${RSVG_CONVERT} --format=png --zoom=${zoom} --output=${png} ${file}
                    DEPENDS ${file}
                    COMMENT "Rendering ${resource} from SVG")
                list(APPEND pngs ${resource} ${png})
            endforeach()
        endif()
        while(pngs)
            list(POP_FRONT pngs resource png)
            string(MAKE_C_IDENTIFIER "${resource}" stem)
            set(source ${dir}/${stem}.cpp)
            add_custom_command(OUTPUT ${source}
                COMMAND ${CMAKE_COMMAND} -DNAME=${resource} -DINPUT=${png} -DOUTPUT=${source}
                        -P ${TVL_EMBED_SCRIPT}
                DEPENDS ${png} ${TVL_EMBED_SCRIPT}
                COMMENT "Embedding ${resource}")
            target_sources(${target} PRIVATE ${source})
        endwhile()
    endwhile()
endfunction()
