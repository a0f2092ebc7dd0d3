# Debian package (cpack -G DEB). Depends: the shared libraries found by dpkg-shlibdeps, plus the QML
# modules the launcher imports at run time, which shlibdeps cannot see.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvale-launcher)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvale")
set(CPACK_PACKAGE_CONTACT "Orvale Launcher team <launcher@orvale.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Install and manage software containers on an Orvale device")
set(CPACK_PACKAGE_DESCRIPTION
    "Finds Orvale devices in the local network, mirrors their state over MQTT, shows a catalog of\n\
containers from one or more registries and installs, starts, stops and configures containers\n\
on the device.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(_qml_runtime
    qml6-module-qtqml
    qml6-module-qtqml-models
    qml6-module-qtqml-workerscript
    qml6-module-qtquick
    qml6-module-qtquick-controls
    qml6-module-qtquick-templates
    qml6-module-qtquick-layouts
    qml6-module-qtquick-window
    qml6-module-qtquick-dialogs
    # The folder chooser of QtQuick.Dialogs lists folders with it.
    qml6-module-qt-labs-folderlistmodel)
list(JOIN _qml_runtime ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# ssh for the automatic reverse tunnel; the Wayland platform plugin for Wayland sessions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "openssh-client, qt6-wayland")

include(CPack)
