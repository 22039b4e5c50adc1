# Installing and packaging, for ./release.sh: on Linux a Debian package made by
# CPack (the program in /usr/bin, its manual page, the sample picture, README
# and the docs/ pages its links lead to, licence and changelog in
# /usr/share/doc/brelvo), from the cross build a zip
# holding brelvo.exe, the sample picture, a short README.txt and the licence.
# Every version in them is the project's own (project(VERSION) in the top
# CMakeLists.txt), the one --version prints.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME brelvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The brelvo developers")
set(CPACK_PACKAGE_CONTACT "The brelvo developers <brelvo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture spinner for the desktop")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Directories as Debian and unzip users expect them, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(_packaging ${CMAKE_CURRENT_LIST_DIR})
set(_generated ${PROJECT_BINARY_DIR}/packaging)

# A text file with Windows line ends, as Notepad everywhere shows them.
function(brelvo_write_crlf input output)
    file(READ ${input} _text)
    string(REPLACE "\r\n" "\n" _text "${_text}")
    string(REPLACE "\n" "\r\n" _text "${_text}")
    file(WRITE ${output} "${_text}")
endfunction()

if(WIN32)
    # One folder: brelvo.exe runs from where it was unpacked, beside its picture.
    install(TARGETS brelvo RUNTIME DESTINATION .)
    configure_file(${_packaging}/README.txt.in ${_generated}/README.unix.txt @ONLY)
    brelvo_write_crlf(${_generated}/README.unix.txt ${_generated}/README.txt)
    brelvo_write_crlf(${PROJECT_SOURCE_DIR}/LICENSE ${_generated}/LICENSE.txt)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/brelvo.bmp ${_generated}/README.txt
                  ${_generated}/LICENSE.txt
            DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win64)
    set(CPACK_PACKAGE_FILE_NAME brelvo-${PROJECT_VERSION}-win64)
else()
    install(TARGETS brelvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
    set(BRELVO_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
    set(_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/brelvo)

    # The manual page, from the parts of the --help text.
    add_executable(man_page ${_packaging}/man_page.cpp)
    target_link_libraries(man_page PRIVATE spinner_logic brelvo_options)
    # The changelog and copyright file Debian asks of every package.
    configure_file(${_packaging}/changelog.Debian.in ${_generated}/changelog.Debian @ONLY)
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE _licence)
    string(REGEX REPLACE "\n+$" "" _licence "${_licence}")
    string(REGEX REPLACE "\n\n" "\n.\n" _licence "${_licence}")
    string(REPLACE "\n" "\n " _licence "${_licence}")
    file(WRITE ${_generated}/copyright
         "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
         "Upstream-Name: brelvo\n"
         "\n"
         "Files: *\n"
         "Copyright: 2026 The brelvo developers\n"
         "License: Zlib\n"
         " ${_licence}\n")
    # gzip -n: no name or time stamp inside, so the same sources give the same package.
    add_custom_command(
        OUTPUT ${_generated}/brelvo.1.gz ${_generated}/changelog.Debian.gz
        COMMAND man_page ${PROJECT_VERSION} ${_generated}/brelvo.1
        COMMAND gzip -9nf ${_generated}/brelvo.1
        COMMAND gzip -9nkf ${_generated}/changelog.Debian
        DEPENDS man_page ${_generated}/changelog.Debian
        COMMENT "Writing the manual page and the Debian changelog")
    add_custom_target(package_docs ALL
                      DEPENDS ${_generated}/brelvo.1.gz ${_generated}/changelog.Debian.gz)

    install(FILES ${_generated}/brelvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/assets/brelvo.bmp
                  ${_generated}/copyright ${_generated}/changelog.Debian.gz
            DESTINATION ${_doc})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${_doc}/docs)

    set(CPACK_GENERATOR DEB)
    if(CMAKE_CROSSCOMPILING)
        # CPack would name the build machine's architecture; a cross-built
        # package is for the target's (arm64 for aarch64-linux-gnu).
        execute_process(COMMAND dpkg-architecture -t${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                        OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
            message(FATAL_ERROR "dpkg-architecture (dpkg-dev) names no Debian architecture for "
                                "${CMAKE_LIBRARY_ARCHITECTURE}")
        endif()
    endif()
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)   # brelvo_<version>-1_<arch>.deb
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)    # dependencies read off the binary (libdecor's too)
    # libdecor's plugin is loaded at run time, so no dependency shows it; the
    # program runs without it, with no caption bar where the Wayland compositor
    # draws none (GNOME): recommended, as libdecor itself recommends it.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdecor-0-plugin-1-cairo | libdecor-0-plugin-1")
    set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_PACKAGE_DESCRIPTION
        "brelvo shows one picture, brelvo.bmp from the working directory, turning about
the centre of a 640 x 480 window over a solid background. The arrow keys change
its size and direction; Escape or closing the window ends it. It runs natively
on Wayland, with a caption bar drawn through libdecor where the compositor
draws none, and on X11 through SDL2. A sample picture comes in
/usr/share/doc/brelvo.")
endif()

include(CPack)
