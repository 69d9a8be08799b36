# Installs the build into a scratch prefix and checks what a desktop needs.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file bin/tarnwave bin/tarnwave-render bin/tarnwave-autostart share/man/man1/tarnwave-autostart.1.gz
             share/applications/org.tarnwave.Tarnwave.desktop
             share/metainfo/org.tarnwave.Tarnwave.metainfo.xml share/man/man6/tarnwave.6.gz
             share/man/man1/tarnwave-render.1.gz share/doc/tarnwave/copyright share/doc/tarnwave/README.Debian
             share/icons/hicolor/16x16/apps/tarnwave.png share/icons/hicolor/256x256/apps/tarnwave.png
             libexec/xscreensaver/tarnwave share/xscreensaver/config/tarnwave.xml
             share/applications/screensavers/tarnwave.desktop)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(STRINGS "${PREFIX}/share/applications/org.tarnwave.Tarnwave.desktop" entry)
foreach(line "Name=Tarnwave" "Exec=tarnwave --fps display" "StartupWMClass=tarnwave" "Icon=tarnwave")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()
# The screensaver entries start it on the saver's window.
file(STRINGS "${PREFIX}/share/applications/screensavers/tarnwave.desktop" saver)
if(NOT "Exec=tarnwave --root" IN_LIST saver)
  message(FATAL_ERROR "the screensaver entry does not run tarnwave --root")
endif()
file(READ "${PREFIX}/share/xscreensaver/config/tarnwave.xml" config)
if(NOT config MATCHES "<screensaver name=\"tarnwave\"" OR NOT config MATCHES "<command arg=\"--root\"/>")
  message(FATAL_ERROR "the XScreenSaver entry is not tarnwave's: ${config}")
endif()
# Each icon is a PNG of its own size.
foreach(size 16 32 48 64 128 256)
  file(READ "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/tarnwave.png" png HEX LIMIT 24)
  string(SUBSTRING "${png}" 0 16 signature)
  string(SUBSTRING "${png}" 32 16 dimensions)
  math(EXPR hex_size "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(REPLACE "0x" "" hex_size "${hex_size}")
  string(LENGTH "${hex_size}" digits)
  math(EXPR pad "8 - ${digits}")
  string(REPEAT "0" ${pad} zeros)
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT dimensions STREQUAL "${zeros}${hex_size}${zeros}${hex_size}")
    message(FATAL_ERROR "icon ${size}x${size} is not a ${size}x${size} PNG: ${png}")
  endif()
endforeach()
# The entries and the metainfo pass their validators, with no error or
# warning (a hint, as for the screensaver entry's category, is no finding).
foreach(entry share/applications/org.tarnwave.Tarnwave.desktop share/applications/screensavers/tarnwave.desktop)
  execute_process(COMMAND desktop-file-validate "${PREFIX}/${entry}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT result EQUAL 0 OR said MATCHES ": (error|warning): ")
    message(FATAL_ERROR "desktop-file-validate ${entry}: ${said}")
  endif()
endforeach()
execute_process(COMMAND appstreamcli validate --no-net "${PREFIX}/share/metainfo/org.tarnwave.Tarnwave.metainfo.xml"
                RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT result EQUAL 0 OR said MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "appstreamcli validate: ${said}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
