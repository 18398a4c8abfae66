# Installing duet and packing it (./dev package): a Debian package, a tarball, a Windows
# installer and a zip. Two layouts:
#  - `portable`: one folder that runs where it lies (the executable beside config.json, cmd/ and
#    lang/); `cmake --install build --prefix DIR` makes it, the tarball, zip and installer hold it.
#  - `deb`: /usr/lib/duet with /usr/bin/duet linked to it; what an administrator edits (cmd/ and
#    the language packs) lives in /etc/duet as conffiles, and config.json, which starts rewrite,
#    in /etc/duet too, all reached through links from /usr/lib/duet, so that nothing under /usr
#    changes at run time.
set(DUET_MAINTAINER "duet maintainers <maintainers@users.noreply.c-seed-b666d049.example>")
set(CPACK_PACKAGE_VENDOR "The duet developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small shell speaking Windows-console and Unix words")
set(pack ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pack})
if(WIN32)
  include(packaging/windows.cmake)  # the installation's files as Windows has them
endif()

# The portable folder.
install(TARGETS duet DESTINATION . COMPONENT portable)
install(DIRECTORY ${DUET_INSTALLATION}/ DESTINATION . COMPONENT portable USE_SOURCE_PERMISSIONS)
if(WIN32)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT portable)
else()
  configure_file(doc/duet.1 ${pack}/duet.1 @ONLY)
  install(FILES LICENSE ${pack}/duet.1 DESTINATION . COMPONENT portable)
endif()

if(NOT WIN32)
  set(lib usr/lib/duet)
  install(TARGETS duet DESTINATION ${lib} COMPONENT deb EXCLUDE_FROM_ALL)
  # The language packs are what an administrator edits, so they are conffiles in /etc/duet/lang.
  # config.json is not shipped: every start under a pack's locale rewrites it, so postinst makes
  # it from the English pack and postrm removes it at purge, and dpkg never asks about it.
  install(DIRECTORY install/lang DESTINATION etc/duet COMPONENT deb EXCLUDE_FROM_ALL)
  install(DIRECTORY install/cmd DESTINATION etc/duet COMPONENT deb EXCLUDE_FROM_ALL
          USE_SOURCE_PERMISSIONS)
  file(MAKE_DIRECTORY ${pack}/lib ${pack}/bin)
  file(CREATE_LINK /etc/duet/config.json ${pack}/lib/config.json SYMBOLIC)
  file(CREATE_LINK /etc/duet/cmd ${pack}/lib/cmd SYMBOLIC)
  file(CREATE_LINK /etc/duet/lang ${pack}/lib/lang SYMBOLIC)
  file(CREATE_LINK ../lib/duet/duet ${pack}/bin/duet SYMBOLIC)
  # Marks the installation as shared by every user of the system: a locale that names no
  # language reads the English pack, not the config.json of whoever started last.
  file(WRITE ${pack}/lib/shared "This installation is shared by every user of the system.\n")
  install(FILES ${pack}/lib/config.json ${pack}/lib/cmd ${pack}/lib/lang ${pack}/lib/shared
          DESTINATION ${lib} COMPONENT deb EXCLUDE_FROM_ALL)
  install(FILES ${pack}/bin/duet DESTINATION usr/bin COMPONENT deb EXCLUDE_FROM_ALL)

  # The man page and the changelog are compressed as Debian keeps them: gzip -9n.
  configure_file(packaging/changelog.in ${pack}/changelog @ONLY)
  foreach(doc duet.1 changelog)
    add_custom_command(OUTPUT ${pack}/${doc}.gz
      COMMAND gzip -9n -c ${pack}/${doc} > ${pack}/${doc}.gz
      DEPENDS ${pack}/${doc} VERBATIM)
  endforeach()
  add_custom_target(deb_docs ALL DEPENDS ${pack}/duet.1.gz ${pack}/changelog.gz)
  install(FILES ${pack}/duet.1.gz DESTINATION usr/share/man/man1 COMPONENT deb EXCLUDE_FROM_ALL)
  install(FILES ${pack}/changelog.gz DESTINATION usr/share/doc/duet COMPONENT deb
          EXCLUDE_FROM_ALL)
  install(FILES LICENSE DESTINATION usr/share/doc/duet RENAME copyright COMPONENT deb
          EXCLUDE_FROM_ALL)
  install(FILES packaging/lintian-overrides DESTINATION usr/share/lintian/overrides RENAME duet
          COMPONENT deb EXCLUDE_FROM_ALL)

  # Every file under /etc/duet but config.json is a conffile.
  file(GLOB_RECURSE etc_files RELATIVE ${CMAKE_SOURCE_DIR}/install CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/install/cmd/* ${CMAKE_SOURCE_DIR}/install/lang/*)
  list(SORT etc_files)
  list(TRANSFORM etc_files PREPEND /etc/duet/)
  list(JOIN etc_files "\n" conffiles)
  file(WRITE ${pack}/conffiles "${conffiles}\n")
  configure_file(packaging/postinst ${pack}/postinst COPYONLY)
  configure_file(packaging/postrm ${pack}/postrm COPYONLY)
endif()

set(CPACK_PACKAGE_NAME duet)
set(CPACK_PACKAGE_CONTACT "${DUET_MAINTAINER}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY duet)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_MONOLITHIC_INSTALL ON)  # each package holds one layout, chosen in generators.cmake
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_SOURCE_DIR}/dist)
set(CPACK_PROJECT_CONFIG_FILE ${pack}/generators.cmake)
configure_file(packaging/generators.cmake.in ${pack}/generators.cmake @ONLY)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION shells)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Sound is loaded on first use; Python runs the .py plug-ins.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0, libsndfile1, libmpg123-0")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3")
set(CPACK_PACKAGE_DESCRIPTION "duet is a small interactive command shell whose built-in words mix those of
the Windows console (cls, dir, chdir, title, pause, color, echo %VARIABLES%)
with Unix ones (clear, ls, cd, pwd, tree, bash, ./program). Other words run
as plug-ins from its cmd folder, as program files, or through /bin/sh.
It runs .sh scripts with labels and goto, colours the terminal, draws
folder trees and plays WAV and MP3 sounds. Its messages follow the locale.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${pack}/conffiles ${pack}/postinst ${pack}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Per user, without administrator rights, into %LOCALAPPDATA%\Programs\duet.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_SOURCE_DIR}/packaging)  # NSIS.template.in
set(CPACK_NSIS_PACKAGE_NAME duet)
set(CPACK_NSIS_DISPLAY_NAME duet)

include(CPack)
