# A Debian package made by CPack from the install rules (scripts/package). The
# libraries the programs link come from dpkg-shlibdeps; what they use at run time
# without linking it (ffmpeg, xdg-open, Qt's Chinese texts) is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bvsave)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "bvsave developers")
set(CPACK_PACKAGE_CONTACT "bvsave developers <bvsave@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Save a Bilibili video or series episode as one MP4 file")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "bvsave looks up a video (BV) or an episode of a series (EP) on the Bilibili video site and "
  "saves the chosen picture quality as one MP4 file, fetched in checked byte ranges and copied "
  "into the container by ffmpeg without re-encoding.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug information would carry the build tree's paths into the package.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, xdg-utils, qt6-translations-l10n")
# A CJK font, so that the window shows Chinese instead of boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
include(CPack)
