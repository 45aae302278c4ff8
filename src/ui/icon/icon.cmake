# The program's icon, drawn once (sirta-bank.svg) and turned at build time
# into PNG files of the usual sizes (rsvg-convert, Debian's librsvg2-bin) and,
# for the Windows programs, into one ICO file of them all (icotool, Debian's
# icoutils). Both layers of windows show it.
set(SIRTA_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/sirta-bank.svg)
set(SIRTA_ICON_DIR ${PROJECT_BINARY_DIR}/icon)
set(SIRTA_ICON_SIZES 16 24 32 48 64 128 256)
find_program(SIRTA_RSVG_CONVERT rsvg-convert)
if(NOT SIRTA_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert is needed for the program's icon (apt-get install librsvg2-bin)")
endif()
set(SIRTA_ICON_PNGS)
foreach(size ${SIRTA_ICON_SIZES})
  set(png ${SIRTA_ICON_DIR}/sirta-bank-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SIRTA_ICON_DIR}
    COMMAND ${SIRTA_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${SIRTA_ICON_SVG}
    DEPENDS ${SIRTA_ICON_SVG} VERBATIM)
  list(APPEND SIRTA_ICON_PNGS ${png})
endforeach()

if(WIN32)
  find_program(SIRTA_ICOTOOL icotool)
  if(NOT SIRTA_ICOTOOL)
    message(FATAL_ERROR "icotool is needed for the program's icon (apt-get install icoutils)")
  endif()
  set(SIRTA_ICON_ICO ${SIRTA_ICON_DIR}/sirta-bank.ico)
  # 256 pixels stored as PNG, as Windows expects of that size.
  set(small_pngs ${SIRTA_ICON_PNGS})
  list(FILTER small_pngs EXCLUDE REGEX "-256\\.png$")
  add_custom_command(OUTPUT ${SIRTA_ICON_ICO}
    COMMAND ${SIRTA_ICOTOOL} -c -o ${SIRTA_ICON_ICO} ${small_pngs} -r ${SIRTA_ICON_DIR}/sirta-bank-256.png
    DEPENDS ${SIRTA_ICON_PNGS} VERBATIM)
endif()
