# Install rules and the Debian package (cpack -G DEB in the build directory): the window
# program, the root helper with its systemd socket and service and its init script, the
# polkit action, the desktop entry, the AppStream metadata, the icon in the hicolor sizes,
# the manual pages, the copyright and the changelog. The package makes the group norvak
# and starts the helper's socket (or its init script where systemd does not run).
include(GNUInstallDirs)

set(NORVAK_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Where the systemd units are installed, relative to the prefix")

install(TARGETS norvak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The HTTP module (/usr/lib/norvak), found through the window program's library path.
install(TARGETS norvak_http LIBRARY DESTINATION lib/norvak)
set_target_properties(norvak PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/norvak")
install(TARGETS norvak-helper RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
# The unit names the helper where this installation puts it: the prefix is known only when
# installing (the package installs under /usr whatever the build's prefix).
install(CODE "
    set(NORVAK_HELPER_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SBINDIR}/norvak-helper\")
    configure_file(${PROJECT_SOURCE_DIR}/packaging/norvak-helper.service.in
                   ${CMAKE_BINARY_DIR}/packaging/norvak-helper.service @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/packaging/norvak-helper.service
              ${PROJECT_SOURCE_DIR}/packaging/norvak-helper.socket
        DESTINATION ${NORVAK_SYSTEMD_UNIT_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.norvak.helper.policy
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
# Without systemd the init script starts the helper (a conffile: /etc whatever the prefix).
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/norvak-helper.init
        DESTINATION /etc/init.d RENAME norvak-helper)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.norvak.Norvak.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.norvak.Norvak.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual pages and the changelog, compressed as Debian wants them (no time stamp).
set(norvak_compressed)
foreach(source man/norvak.1 man/norvak-helper.8 debian/changelog)
    get_filename_component(name ${source} NAME)
    set(compressed ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/${source} > ${compressed}
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${source} VERBATIM)
    list(APPEND norvak_compressed ${compressed})
endforeach()
add_custom_target(norvak_package_documents ALL DEPENDS ${norvak_compressed})
install(FILES ${CMAKE_BINARY_DIR}/packaging/norvak.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/norvak-helper.8.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
              ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/norvak)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/norvak-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME norvak.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/norvak.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvak)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Norvak client maintainers <client@norvak.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VPN client of the Norvak service (PPTP and L2TP lines)")
# The extended description; CPack puts the summary above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The desktop client of the Norvak VPN service. A subscriber logs in,
picks one of the service's lines, grouped by country or region, measures
their latency and connects through a PPTP or L2TP tunnel. While connected
the client shows traffic and online time, can change the line at an
interval or on a key to change the public IP address, and puts the
computer's routes and DNS back when the tunnel ends. Every text is shown
in Simplified Chinese, English or Traditional Chinese.

The network work is done by norvak-helper, a root service started on
demand, which serves root, the members of the group norvak (made by this
package) and, through polkit, the user of the active local session.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://norvak.invalid/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Library packages (Qt 6, curl in the HTTP module, OpenSSL, SQLite, OpenCC with its
# dictionary, libnl ...) as the linker found them; the rest by name: the xcb platform
# plugin, the tunnel stack, a font with the interface's three languages (without it every
# Chinese text is boxes) and groupadd for the group norvak. polkit lets the active local
# user in without the group; Qt's Wayland plugin runs the window natively on a Wayland
# desktop.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, ppp, pptp-linux, xl2tpd, fonts-wqy-microhei | fonts-noto-cjk, passwd")
# invoke-rc.d --skip-systemd-native in the maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_PREDEPENDS "init-system-helpers (>= 1.54~)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "polkitd, qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm
    ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
