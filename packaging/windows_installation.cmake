# Makes the Windows installation from the shared one in install/, run as
#   cmake -D SOURCE=install -D OVERLAY=packaging/windows -D OUTPUT=DIR -D EXTENSION=bat
#         -D PYTHON=py -P packaging/windows_installation.cmake
# The overlay's files are added (batch files with CR LF line breaks), and a plug-in cmd/X.bat of
# the overlay takes the place of the shared cmd/X.sh. config.json and every language pack get
# EXTENSION under "extensions_file" and PYTHON under "execution", their other bytes unchanged, so
# that the start-up copy of a pack keeps the Windows values.
file(REMOVE_RECURSE ${OUTPUT})
file(COPY ${SOURCE}/ DESTINATION ${OUTPUT})

file(GLOB_RECURSE overlay RELATIVE ${OVERLAY} ${OVERLAY}/*)
foreach(name ${overlay})
  file(READ ${OVERLAY}/${name} text)
  if(name MATCHES "\\.(bat|cmd)$")
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  file(WRITE ${OUTPUT}/${name} "${text}")
  if(name MATCHES "^cmd/(.+)\\.${EXTENSION}$")
    file(REMOVE ${OUTPUT}/cmd/${CMAKE_MATCH_1}.sh)
  endif()
endforeach()

# Replaces the one string value under `key`; a file without it, or with it twice, stops the build
# rather than ship the shared value.
function(set_value file key value)
  file(READ ${file} text)
  set(pattern "(\"${key}\"[ \t\r\n]*:[ \t\r\n]*\")[^\"]*\"")
  string(REGEX MATCHALL "${pattern}" found "${text}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${file}: ${count} string values under \"${key}\", expected one")
  endif()
  string(REGEX REPLACE "${pattern}" "\\1${value}\"" text "${text}")
  file(WRITE ${file} "${text}")
endfunction()

file(GLOB packs ${OUTPUT}/config.json ${OUTPUT}/lang/*.json)
foreach(pack ${packs})
  set_value(${pack} extensions_file ${EXTENSION})
  set_value(${pack} execution ${PYTHON})
endforeach()
