# Common settings for every rudu target.
function(rudu_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(RUDU_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS_DEPRECATED QT_DISABLE_DEPRECATED_UP_TO=0x060000)
endfunction()

if(RUDU_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# rudu_library(<name> SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
# A static library whose headers are found from its own folder. The forms'
# generated headers (ui_*.h) stay private to the library: tests reach its
# controls by object name.
function(rudu_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  # Includes name their folder: "common/MyFun.h", "storage/DataSet.h",
  # "viewers/web/WebBrowser.h".
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/main
                             PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/include)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_LIBS})
  rudu_target_defaults(${name})
endfunction()

# rudu_program_version(<target>)
# Writes the project version into the program file as an ELF note, which the
# updater reads without running the program.
function(rudu_program_version target)
  set(tweak ${PROJECT_VERSION_TWEAK})
  if(NOT tweak)
    set(tweak 0)
  endif()
  set(patch ${PROJECT_VERSION_PATCH})
  if(NOT patch)
    set(patch 0)
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/VersionNote.c)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/VersionNote.c TARGET_DIRECTORY ${target} PROPERTIES
    COMPILE_DEFINITIONS "RUDU_VERSION_A=${PROJECT_VERSION_MAJOR};RUDU_VERSION_B=${PROJECT_VERSION_MINOR};RUDU_VERSION_C=${patch};RUDU_VERSION_D=${tweak}")
endfunction()
