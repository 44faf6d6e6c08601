# Installs the build under a temporary prefix, moves the tree, and uses it
# from there: nothing may point back at the prefix it was installed to.
#   pkg-config     --cflags/--libs build the C example, module= names the module
#   find_package   QEL::Host, QEL::EffectContext and QEL_EffectDLL_MODULE
#   bin/qel-render finds the installed module, run from another folder
include(${CMAKE_CURRENT_LIST_DIR}/consumer.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/elsewhere)
set(staged ${WORK}/staged)
set(prefix ${WORK}/moved)
run("install" COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${staged})
file(RENAME ${staged} ${prefix})

# pkg-config
file(GLOB pc_file ${prefix}/lib*/pkgconfig/qel-effect.pc ${prefix}/lib/*/pkgconfig/qel-effect.pc)
if(NOT pc_file)
  message(FATAL_ERROR "no qel-effect.pc under ${prefix}")
endif()
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run("pkg-config --cflags --libs" COMMAND pkg-config --cflags --libs qel-effect OUTPUT flags)
run("pkg-config module=" COMMAND pkg-config --variable=module qel-effect OUTPUT module)
separate_arguments(flags UNIX_COMMAND "${flags}")
run("compile the C example with pkg-config's flags" COMMAND ${C_COMPILER} -std=c99 -Wall -Werror
  ${HOST_EXAMPLE} ${flags} -o ${WORK}/c_host_pkgconfig)
run("C host on the installed module" COMMAND ${WORK}/c_host_pkgconfig ${module})

# find_package
build_and_run_consumer(${WORK}/consumer ${module} -DCMAKE_PREFIX_PATH=${prefix})

# qel-render from bin/, run where no module lies
run("installed qel-render --list" COMMAND ${prefix}/bin/qel-render --list WORKING_DIRECTORY ${WORK}/elsewhere)
run("installed qel-render renders" COMMAND ${prefix}/bin/qel-render -e PercentDot -o sheet.png --sheet 4 -q
  WORKING_DIRECTORY ${WORK}/elsewhere)
if(NOT EXISTS ${WORK}/elsewhere/sheet.png)
  message(FATAL_ERROR "the installed qel-render wrote no sheet.png")
endif()
