# The Debian package (`make deb`, or cpack -G DEB in the build folder): everything
# `cmake --install` puts in place, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skyturn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package's own version, from the commit it is built from, is set as it packs.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageVersion.cmake)
set(CPACK_SKYTURN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CompressDocs.cmake)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "night sky that turns slowly on the whole screen")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Skyturn covers the screen with a borderless window that stays above all
others, hides the mouse pointer and fades in a picture of the night sky that
turns slowly about a chosen point. A key or a left click ends it; any other
mouse button opens a panel for the frame rate, the speed and centre of the
turn, and full screen or a window. It draws with OpenGL 1.1.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Its licence forbids selling it (copyright): not free by Debian's guidelines.
set(CPACK_DEBIAN_PACKAGE_SECTION non-free/graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries it links, as dpkg-shlibdeps finds them; then Mesa's GLX and its
# drivers, which are loaded at run time, so that a machine without a GPU draws.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libglx-mesa0, libgl1-mesa-dri")
# Fonts with Cyrillic letters for the panel's texts; Qt's Wayland platform and
# Mesa's EGL, without which a Wayland desktop shows the sky through Xwayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, qt6-wayland, libegl-mesa0")
include(CPack)
