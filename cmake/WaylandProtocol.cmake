# wayland_protocol(<target> <xml>): generates the client header and glue code of a
# Wayland protocol description with wayland-scanner into the build tree and adds
# them to <target>, whose sources then include "<name>-client-protocol.h".
function(wayland_protocol target xml)
    get_filename_component(_name ${xml} NAME_WE)
    set(_dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
    set(_header ${_dir}/${_name}-client-protocol.h)
    set(_code ${_dir}/${_name}-protocol.c)
    add_custom_command(OUTPUT ${_header}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
        COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${_header}
        DEPENDS ${xml} VERBATIM)
    add_custom_command(OUTPUT ${_code}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
        COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${_code}
        DEPENDS ${xml} VERBATIM)
    target_sources(${target} PRIVATE ${_header} ${_code})
    target_include_directories(${target} PRIVATE ${_dir})
endfunction()
