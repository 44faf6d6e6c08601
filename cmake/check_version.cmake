# The project's version is set once, by project(VERSION) in the top
# CMakeLists.txt; builds pass it on to everything they make. This script
# checks the files that must name it by hand:
#   CHANGELOG.md         its first "## X.Y.Z" heading
#   debian/changelog     its top entry, "qel-effect (X.Y.Z) ..."
#   web/*/package.json   "version" of each npm package (the package, the gallery)
#   tools/frei0r/metadata/*.yml   MLT's "version:" of each plugin, major.minor
#                        as the plugins report it (frei0r has no room for more)
#
#   cmake [-DVERSION=X.Y.Z] -DROOT=<source folder> -P cmake/check_version.cmake
if(NOT ROOT)
  get_filename_component(ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
endif()
if(NOT VERSION)
  file(READ ${ROOT}/CMakeLists.txt top)
  string(REGEX MATCH "project\\([A-Za-z_]+ VERSION ([0-9.]+)" _ "${top}")
  set(VERSION ${CMAKE_MATCH_1})
endif()

set(wrong)
function(expect file found)
  if(NOT found STREQUAL VERSION)
    set(wrong "${wrong}\n  ${file} names '${found}'" PARENT_SCOPE)
  endif()
endfunction()

file(STRINGS ${ROOT}/CHANGELOG.md heading REGEX "^## " LIMIT_COUNT 1)
string(REGEX REPLACE "^## +([^ ]*).*" "\\1" heading "${heading}")
expect(CHANGELOG.md "${heading}")

file(STRINGS ${ROOT}/debian/changelog entry LIMIT_COUNT 1)
string(REGEX REPLACE "^[^ ]+ \\(([^)]*)\\).*" "\\1" entry "${entry}")
expect(debian/changelog "${entry}")

file(GLOB npm_packages ${ROOT}/web/package.json ${ROOT}/web/*/package.json)
foreach(json ${npm_packages})
  file(READ ${json} text)
  string(JSON npm_version ERROR_VARIABLE no_version GET "${text}" version)
  file(RELATIVE_PATH name ${ROOT} ${json})
  expect(${name} "${npm_version}")
endforeach()

file(GLOB descriptions ${ROOT}/tools/frei0r/metadata/*.yml)
string(REGEX MATCH "^[0-9]+\\.[0-9]+" major_minor "${VERSION}")
foreach(yml ${descriptions})
  file(STRINGS ${yml} line REGEX "^version:" LIMIT_COUNT 1)
  string(REGEX REPLACE "^version: *" "" line "${line}")
  file(RELATIVE_PATH name ${ROOT} ${yml})
  if(NOT line STREQUAL major_minor)
    set(wrong "${wrong}\n  ${name} names '${line}' (major.minor: ${major_minor})")
  endif()
endforeach()

if(wrong)
  message(FATAL_ERROR "the project's version is ${VERSION} (CMakeLists.txt), but${wrong}")
endif()
message(STATUS "version ${VERSION} in every file that names it by hand")
