# Installing the program on a desktop (`cmake --install`) and its Debian package (`cpack -G DEB`,
# see scripts/package).
#
# Layout under the prefix:
#   bin/kumishashin                         the program
#   lib/kumishashin/kumishashin-helper      its picture helper (pictures/picturehelper.h)
#   share/kumishashin/                      the settings file and patterns as shipped; the installed
#                                           program copies them into the user's own folder
#   share/applications/<id>.desktop         the menu entry
#   share/icons/hicolor/*/apps/<id>.*       the icon
#   share/metainfo/<id>.metainfo.xml        AppStream metadata
#   share/man/man1/kumishashin.1.gz         the manual page, and its Japanese translation under ja/
#   share/doc/kumishashin/                  copyright (machine-readable) and changelog.Debian.gz
#   share/lintian/overrides/kumishashin     what Debian's checker asks of an archive upload only
# The program finds its shipped data as ../share/kumishashin beside its bin/ folder, so the two
# folder names are fixed here rather than taken from GNUInstallDirs.

# The application's id names the menu entry, the icon and the metadata. The homepage carries the
# screenshots the metadata points to.
set(KUMI_APP_ID "org.example.kumishashin" CACHE STRING "Desktop application id (reverse DNS)")
set(KUMI_HOMEPAGE "https://example.org/kumishashin" CACHE STRING "Project homepage")
set(KUMI_MAINTAINER "kumishashin maintainers <maintainers@example.org>" CACHE STRING
    "Package maintainer")
set(KUMI_LICENSE "MIT" CACHE STRING "The program's licence (a paragraph of data/copyright.in)")
set(KUMI_RELEASE_DATE "2026-12-13")
# The package's own revision: the package is made from the project's release, so its changes are
# the Debian changelog's (changelog.Debian.gz).
set(KUMI_DEBIAN_REVISION 1)
# The changelog's date, as Debian writes it.
execute_process(COMMAND date -u -R -d ${KUMI_RELEASE_DATE}
                OUTPUT_VARIABLE KUMI_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)

set(KUMI_DATA_DIR ${CMAKE_SOURCE_DIR}/data)
set(KUMI_GENERATED_DIR ${CMAKE_BINARY_DIR}/data)

target_compile_definitions(kumishashin PRIVATE KUMI_VERSION="${PROJECT_VERSION}"
                                               KUMI_APP_ID="${KUMI_APP_ID}")
# The windows carry the icon wherever the program runs from: :/icons/48.png, 128.png, 256.png.
set(KUMI_ICON_PNGS)
foreach(size 48 128 256)
  set(png ${KUMI_DATA_DIR}/icons/kumishashin-${size}.png)
  set_source_files_properties(${png} PROPERTIES QT_RESOURCE_ALIAS ${size}.png)
  list(APPEND KUMI_ICON_PNGS ${png})
endforeach()
qt_add_resources(kumishashin kumishashin_icon PREFIX /icons FILES ${KUMI_ICON_PNGS})

configure_file(${KUMI_DATA_DIR}/kumishashin.desktop.in ${KUMI_GENERATED_DIR}/${KUMI_APP_ID}.desktop
               @ONLY)
configure_file(${KUMI_DATA_DIR}/kumishashin.metainfo.xml.in
               ${KUMI_GENERATED_DIR}/${KUMI_APP_ID}.metainfo.xml @ONLY)

# Manual pages are installed compressed, reproducibly (no name or time stamp in the gzip header).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(KUMI_MAN_PAGES)
foreach(page kumishashin.1 kumishashin.ja.1)
  configure_file(${KUMI_DATA_DIR}/${page}.in ${KUMI_GENERATED_DIR}/${page} @ONLY)
  add_custom_command(OUTPUT ${KUMI_GENERATED_DIR}/${page}.gz
    COMMAND ${GZIP_PROGRAM} -9nf -k ${KUMI_GENERATED_DIR}/${page}
    DEPENDS ${KUMI_GENERATED_DIR}/${page} VERBATIM)
  list(APPEND KUMI_MAN_PAGES ${KUMI_GENERATED_DIR}/${page}.gz)
endforeach()
# The Debian changelog is installed compressed the same way; the copyright file as it is.
configure_file(${KUMI_DATA_DIR}/changelog.Debian.in ${KUMI_GENERATED_DIR}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${KUMI_GENERATED_DIR}/changelog.Debian.gz
  COMMAND ${GZIP_PROGRAM} -9nf -k ${KUMI_GENERATED_DIR}/changelog.Debian
  DEPENDS ${KUMI_GENERATED_DIR}/changelog.Debian VERBATIM)
# The copyright file names the libraries the program links, from the one list of them.
file(STRINGS ${KUMI_DATA_DIR}/linked-libraries KUMI_LINKED_LINES REGEX "^[^#].*:")
set(KUMI_LINKED_NAMES)
foreach(line IN LISTS KUMI_LINKED_LINES)
  string(REGEX REPLACE ":.*" "" name "${line}")
  list(APPEND KUMI_LINKED_NAMES "${name}")
endforeach()
list(JOIN KUMI_LINKED_NAMES ", " KUMI_LINKED_LIBRARIES)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KUMI_DATA_DIR}/linked-libraries)
configure_file(${KUMI_DATA_DIR}/copyright.in ${KUMI_GENERATED_DIR}/copyright @ONLY)
add_custom_target(kumishashin_man ALL
                  DEPENDS ${KUMI_MAN_PAGES} ${KUMI_GENERATED_DIR}/changelog.Debian.gz)

install(TARGETS kumishashin RUNTIME DESTINATION bin)
install(TARGETS kumishashin-helper RUNTIME DESTINATION lib/kumishashin)
install(FILES ${KUMI_RESOURCE_FILES} DESTINATION share/kumishashin)
install(FILES ${KUMI_GENERATED_DIR}/${KUMI_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${KUMI_GENERATED_DIR}/${KUMI_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${KUMI_DATA_DIR}/icons/kumishashin.svg DESTINATION share/icons/hicolor/scalable/apps
        RENAME ${KUMI_APP_ID}.svg)
foreach(size 48 128 256)
  install(FILES ${KUMI_DATA_DIR}/icons/kumishashin-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${KUMI_APP_ID}.png)
endforeach()
install(FILES ${KUMI_GENERATED_DIR}/kumishashin.1.gz DESTINATION share/man/man1)
install(FILES ${KUMI_GENERATED_DIR}/kumishashin.ja.1.gz DESTINATION share/man/ja/man1
        RENAME kumishashin.1.gz)
install(FILES ${KUMI_GENERATED_DIR}/copyright ${KUMI_GENERATED_DIR}/changelog.Debian.gz
        DESTINATION share/doc/kumishashin)
install(FILES ${KUMI_DATA_DIR}/lintian-overrides DESTINATION share/lintian/overrides
        RENAME kumishashin)

# --- Debian package ---
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kumishashin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KUMI_DEBIAN_REVISION})
set(CPACK_PACKAGE_CONTACT ${KUMI_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "album sheet maker (組写真) with a Japanese interface")
# One string: several would be joined by ";" as a CMake list, which would start every line.
set(CPACK_PACKAGE_DESCRIPTION
    "Turns a folder of pictures (JPEG, BMP, icon, GIF, Windows metafile, PNG, HEIC
and AVIF, WebP, TIFF, cameras' raw files by their previews) into an album
sheet: pictures laid out row by row with captions, a title, a background
colour and a tiled pattern. The sheet can be rearranged, a picture viewed
enlarged or as a slide show, and the sheet or a cropped picture saved as BMP or
JPEG or passed through the clipboard. The sheet is saved for printing as PDF,
JPEG or PNG at a chosen resolution, or printed. The windows are in Japanese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KUMI_HOMEPAGE})
# The libraries the program links come from dpkg-shlibdeps; what it loads by name does not show
# there: the Japanese faces the windows ask for, the fonts metafile text is drawn with, and Qt's
# plug-ins for the X display and the JPEG, GIF and icon pictures, which ship with its GUI library.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The picture helper's decoders are named too (libheif with the HEVC and AV1 decoders Debian
# builds it with, libtiff, libwebp, LibRaw), so that the package says what it reads with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libheif1, libtiff6, libwebp7, libwebpdemux2, libraw20, fonts-noto-cjk, fonts-ipafont-gothic, \
fonts-ipafont-mincho, fonts-ipaexfont-gothic, fonts-ipaexfont-mincho, fonts-morisawa-bizud-gothic, \
fonts-rocknroll, fonts-kouzan-mouhitsu, fonts-motoya-l-maruberi, fonts-urw-base35")
# Qt's own dialogs speak Japanese with its translations, and the ultra-bold title face is drawn
# at black weight with the extra Noto CJK weights; the program runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fcitx5-frontend-qt6 | ibus, qt6-translations-l10n, fonts-noto-cjk-extra")
include(CPack)
