# tvl_embed_pngs(target NAME file [NAME file ...]): embeds each file as the named resource that
# tvl::controls::FindResource / PngImage::FromResource look up. A file ending in ".svg" is
# rendered to PNG at build time with rsvg-convert. The generated sources go into `target` itself
# (an executable), so the registrations are never dropped by the linker.
set(TVL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resource.cmake)
find_program(RSVG_CONVERT rsvg-convert)

function(tvl_embed_pngs target)
    set(args ${ARGN})
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
    while(args)
        list(POP_FRONT args name file)
        get_filename_component(file ${file} ABSOLUTE)
        set(png ${file})
        if(file MATCHES "\\.svg$")
            if(NOT RSVG_CONVERT)
                message(FATAL_ERROR "rsvg-convert is needed to render ${file} (librsvg2-bin)")
            endif()
            set(png ${dir}/${name}.png)
            add_custom_command(OUTPUT ${png}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                COMMAND ${RSVG_CONVERT} --format=png --output=${png} ${file}
                DEPENDS ${file}
                COMMENT "Rendering ${name} from SVG")
        endif()
        set(source ${dir}/${name}.cpp)
        add_custom_command(OUTPUT ${source}
            COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DINPUT=${png} -DOUTPUT=${source}
                    -P ${TVL_EMBED_SCRIPT}
            DEPENDS ${png} ${TVL_EMBED_SCRIPT}
            COMMENT "Embedding ${name}")
        target_sources(${target} PRIVATE ${source})
    endwhile()
endfunction()
