# Install rules and the Debian package (cpack -G DEB in the build directory): the window
# program, the root helper with its systemd socket and service, the polkit action, the
# desktop entry and the icon in the hicolor sizes. The package starts the helper's socket.
include(GNUInstallDirs)

set(NORVAK_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Where the systemd units are installed, relative to the prefix")

install(TARGETS norvak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The programs' modules (/usr/lib/norvak), found through their library path.
install(TARGETS norvak_pages norvak_dictionary norvak_netlink LIBRARY DESTINATION lib/norvak)
set_target_properties(norvak norvak-helper PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/norvak")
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
install(FILES ${PROJECT_SOURCE_DIR}/packaging/norvak.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Norvak VPN client (PPTP and L2TP lines of the Norvak service)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Library packages (Qt 6, OpenCC with its dictionary, libnl ...) as the linker found them;
# the rest by name: curl, OpenSSL's libcrypto and SQLite, which the program loads on first
# use, so the linker never sees them, the xcb platform plugin and the tunnel stack.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libssl3, libsqlite3-0, qt6-qpa-plugins, ppp, pptp-linux, xl2tpd")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "polkitd | policykit-1, qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
