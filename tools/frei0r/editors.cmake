# What the video editors read beside the plugins, made at build time from
# the catalog and the library itself, never by hand:
#   - Kdenlive's descriptions of the five transitions (share/kdenlive/transitions);
#   - luma maps of the wipes and dissolves and MaskFade's built-in masks
#     (qel-render --luma), where each editor looks: Kdenlive's lumas/HD
#     (1920 x 1080) and lumas/PAL (720 x 576), MLT's lumas/PAL and
#     lumas/NTSC (720 x 480), and grey PNGs for hosts that take a file
#     (Shotcut's custom wipes, OBS Studio's luma wipe) in share/qel-effect/lumas.
# The maps are 8-bit: every one of them has at most 256 steps, which 8 bits
# hold exactly (docs/render.md), at half the size of 16.
add_executable(kdenlive_descriptions kdenlive_descriptions.cpp)
target_link_libraries(kdenlive_descriptions PRIVATE qel_frei0r_common)
target_compile_options(kdenlive_descriptions PRIVATE ${QEL_TOOL_WARNINGS})

set(QEL_KDENLIVE_DIR ${PROJECT_BINARY_DIR}/kdenlive/transitions)
set(QEL_KDENLIVE_DESCRIPTIONS)
foreach(name lrscroll tbscroll percentdot randomdot maskfade)
  list(APPEND QEL_KDENLIVE_DESCRIPTIONS ${QEL_KDENLIVE_DIR}/frei0r_qel_${name}.xml)
endforeach()
add_custom_command(OUTPUT ${QEL_KDENLIVE_DESCRIPTIONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QEL_KDENLIVE_DIR}
  COMMAND kdenlive_descriptions ${QEL_KDENLIVE_DIR}
  DEPENDS kdenlive_descriptions
  COMMENT "Kdenlive's descriptions of the frei0r transitions")

# NAME|qel-render's settings for it.
set(QEL_LUMA_MAPS
  "qel-lrscroll-blinds|-e LRScroll --pattern blinds"
  "qel-lrscroll-blinds-reverse|-e LRScroll --pattern blinds-reverse"
  "qel-lrscroll-cascade|-e LRScroll --pattern cascade"
  "qel-lrscroll-cascade-reverse|-e LRScroll --pattern cascade-reverse"
  "qel-tbscroll-blinds|-e TBScroll --pattern blinds"
  "qel-tbscroll-blinds-reverse|-e TBScroll --pattern blinds-reverse"
  "qel-tbscroll-cascade|-e TBScroll --pattern cascade"
  "qel-tbscroll-cascade-reverse|-e TBScroll --pattern cascade-reverse"
  "qel-percentdot|-e PercentDot"
  "qel-randomdot|-e RandomDot"
  "qel-randomdot-tile16|-e RandomDot --block-size 16")
foreach(mask linear radial diamond noise clock)
  list(APPEND QEL_LUMA_MAPS "qel-maskfade-${mask}|-e MaskFade --mask ${mask}")
endforeach()
# FOLDER|SIZE|EXTENSION
set(QEL_LUMA_PLACES "kdenlive/lumas/HD|1920x1080|pgm" "kdenlive/lumas/PAL|720x576|pgm"
  "mlt-7/lumas/PAL|720x576|pgm" "mlt-7/lumas/NTSC|720x480|pgm" "qel-effect/lumas|1920x1080|png")
set(QEL_LUMA_FILES)
foreach(place ${QEL_LUMA_PLACES})
  string(REPLACE "|" ";" place "${place}")
  list(GET place 0 folder)
  list(GET place 1 size)
  list(GET place 2 ext)
  foreach(map ${QEL_LUMA_MAPS})
    string(FIND "${map}" "|" bar)
    string(SUBSTRING "${map}" 0 ${bar} name)
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${map}" ${bar} -1 settings)
    separate_arguments(settings UNIX_COMMAND "${settings}")
    set(file ${PROJECT_BINARY_DIR}/editors/${folder}/${name}.${ext})
    add_custom_command(OUTPUT ${file}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/editors/${folder}
      COMMAND qel-render --luma ${settings} --bits 8 --size ${size} -o ${file} --quiet
      DEPENDS qel-render QEL_EffectDLL
      VERBATIM)
    list(APPEND QEL_LUMA_FILES ${file})
  endforeach()
  install(DIRECTORY ${PROJECT_BINARY_DIR}/editors/${folder}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/${folder})
endforeach()
add_custom_target(qel_editor_files ALL DEPENDS ${QEL_KDENLIVE_DESCRIPTIONS} ${QEL_LUMA_FILES})
install(FILES ${QEL_KDENLIVE_DESCRIPTIONS} DESTINATION ${CMAKE_INSTALL_DATADIR}/kdenlive/transitions)
