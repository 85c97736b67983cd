# The Debian package a support technician installs (scripts/package).
#
# The program reads QxECF.ini beside its executable, so the program and the
# tools live in /usr/lib/fpopular, with links in /usr/bin. The settings file
# is /etc/fpopular/QxECF.ini, a configuration file the package keeps on
# upgrade; /usr/lib/fpopular/QxECF.ini links to it.
include(GNUInstallDirs)
set(QX_PROGRAM_DIR lib/fpopular)
set(QX_TOOLS fpopular xbase-tool sql-tool ecf-sim autorizador-sim demo-shop)
set(QX_PACKAGE_DIR ${PROJECT_SOURCE_DIR}/cmake/package)
set(QX_PACKAGE_STAGE ${PROJECT_BINARY_DIR}/package-stage)

# The package holds the programs only; scripts/package builds them first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS ${QX_TOOLS} RUNTIME DESTINATION ${QX_PROGRAM_DIR})
install(TARGETS qx_ecf_simulador LIBRARY DESTINATION ${QX_PROGRAM_DIR})

file(MAKE_DIRECTORY ${QX_PACKAGE_STAGE}/bin)
foreach(tool ${QX_TOOLS})
  file(CREATE_LINK ../lib/fpopular/${tool} ${QX_PACKAGE_STAGE}/bin/${tool} SYMBOLIC)
  install(FILES ${QX_PACKAGE_STAGE}/bin/${tool} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
file(CREATE_LINK /etc/fpopular/QxECF.ini ${QX_PACKAGE_STAGE}/QxECF.ini SYMBOLIC)
install(FILES ${QX_PACKAGE_STAGE}/QxECF.ini DESTINATION ${QX_PROGRAM_DIR})
install(FILES ${QX_PACKAGE_DIR}/QxECF.ini DESTINATION /etc/fpopular)

install(FILES ${QX_PACKAGE_DIR}/fpopular.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QX_PACKAGE_DIR}/fpopular.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

configure_file(${QX_PACKAGE_DIR}/changelog.in ${QX_PACKAGE_STAGE}/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${QX_PACKAGE_STAGE}/changelog)
install(FILES ${QX_PACKAGE_STAGE}/changelog.gz ${QX_PACKAGE_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(WRITE ${QX_PACKAGE_STAGE}/conffiles "/etc/fpopular/QxECF.ini\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fpopular)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "fpopular <suporte@fpopular.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Farmácia Popular client for the pharmacy's point of sale")
set(CPACK_PACKAGE_DESCRIPTION
    "Pre-authorizes, confirms and cancels sales of the Farmácia Popular\n\
programme through the authorizer's exchange directory, over the shop's\n\
DBF/CDX tables and the fiscal printer. Includes the support tools\n\
(xbase-tool, sql-tool, ecf-sim, autorizador-sim, demo-shop) and a\n\
simulated fiscal printer library.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries found: Qt's own texts on the windows in Portuguese.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
# The windows were laid out for Tahoma; without it they open in another font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-wine)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${QX_PACKAGE_STAGE}/conffiles)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

# Builds the package from this build tree, unpacks it, checks a demo shop with
# the unpacked program and runs lintian on it.
add_test(NAME package_deb
         COMMAND ${PROJECT_SOURCE_DIR}/cmake/package/package_test.sh ${PROJECT_BINARY_DIR})
set_tests_properties(package_deb PROPERTIES LABELS package TIMEOUT 600)
