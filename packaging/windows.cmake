# What the Windows build has of its own: its installation, generated at build time from install/
# with Windows values (packaging/windows_installation.cmake), and duet.exe's version resource,
# manifest, from project(... VERSION ...), and icon, from the drawing in packaging/icon.txt.
set(DUET_WINDOWS_EXTENSION bat)  # plug-in files are batch files
# The Python launcher that python.org's installer puts on the Path; `python` is there only when
# the user asks for it.
set(DUET_WINDOWS_PYTHON py)

# The stage and the packages take the generated folder in place of install/; its stamp stands for
# the whole of it.
set(DUET_INSTALLATION ${CMAKE_BINARY_DIR}/windows-installation)
file(GLOB_RECURSE windows_overlay CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/windows/*)
set(windows_script ${CMAKE_SOURCE_DIR}/packaging/windows_installation.cmake)
add_custom_command(
  OUTPUT ${DUET_INSTALLATION}.stamp
  COMMAND ${CMAKE_COMMAND} -D SOURCE=${CMAKE_SOURCE_DIR}/install
          -D OVERLAY=${CMAKE_SOURCE_DIR}/packaging/windows -D OUTPUT=${DUET_INSTALLATION}
          -D EXTENSION=${DUET_WINDOWS_EXTENSION} -D PYTHON=${DUET_WINDOWS_PYTHON}
          -P ${windows_script}
  COMMAND ${CMAKE_COMMAND} -E touch ${DUET_INSTALLATION}.stamp
  DEPENDS ${DUET_INSTALLATION_FILES} ${windows_overlay} ${windows_script}
  VERBATIM)
set(DUET_INSTALLATION_FILES ${DUET_INSTALLATION}.stamp)

enable_language(RC)
foreach(part MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    set(PROJECT_VERSION_${part} 0)
  endif()
endforeach()
set(DUET_FILE_VERSION
    ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK})
string(REPLACE "." "," DUET_FILE_VERSION_COMMAS ${DUET_FILE_VERSION})
set(DUET_DESCRIPTION "duet, a ${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE DUET_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1)
set(DUET_MANIFEST ${pack}/duet.manifest)
configure_file(packaging/duet.manifest.in ${DUET_MANIFEST} @ONLY)
set(DUET_ICON ${pack}/duet.ico)
add_custom_command(
  OUTPUT ${DUET_ICON}
  COMMAND ${DUET_PYTHON} ${CMAKE_SOURCE_DIR}/tools/make-icon ${CMAKE_SOURCE_DIR}/packaging/icon.txt
          ${DUET_ICON}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make-icon ${CMAKE_SOURCE_DIR}/packaging/icon.txt
  VERBATIM)
configure_file(packaging/duet.rc.in ${pack}/duet.rc @ONLY)
set_source_files_properties(${pack}/duet.rc PROPERTIES OBJECT_DEPENDS "${DUET_MANIFEST};${DUET_ICON}")
target_sources(duet PRIVATE ${pack}/duet.rc ${DUET_ICON})
