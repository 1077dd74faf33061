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
  # "window/web/WebBrowser.h".
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/main
                             PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/include)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_LIBS})
  rudu_target_defaults(${name})
endfunction()
