# The features meet through the host's typed services, never through each
# other: no feature library links another feature library, and no source of a
# feature includes another feature's header. The layers below the features
# (the music folder, start-up, the host, the document pane, the shell) link
# and include no feature at all. Run as a test:
#   cmake -DSOURCE_DIR=<source folder> -P FeatureLayers.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# name | library | folder (its CMakeLists.txt and sources, not its sub-folders) | include pattern
set(features
  "documents|rudu_documents|main/documents|^documents/newdocument/"
  "favorites|rudu_favorites|main/favorites|^favorites/"
  "transfer|rudu_transfer|main/transfer|^transfer/"
  "media|rudu_media|main/media|^media/[^/]+$"
  "recording|rudu_recording|main/media/recording|^media/recording/"
  "video|rudu_video|main/media/video|^media/video/"
  "update|rudu_update|main/update|^update/"
  "settings|rudu_settings|main/settings|^settings/"
  "fulltext|rudu_fulltext|main/fulltext|^fulltext/"
)
# The sources of documents are those of its new-document dialog.
set(documents_sources main/documents/newdocument)
set(lower
  "music|rudu_musicfolder|main/music"
  "startup|rudu_startup|main/startup"
  "host|rudu_host|main/host"
  "documentpane|rudu_documentpane|main/documents/pane"
  "shell|rudu_shell|main/shell"
)

set(problems "")

# The libraries a target links, from its rudu_library() or target_link_libraries() calls.
function(linked_libraries folder target out)
  file(READ "${SOURCE_DIR}/${folder}/CMakeLists.txt" text)
  string(REGEX MATCHALL "(rudu_library|target_link_libraries)\\([ \t\n]*${target}[ \t\n][^)]*\\)" calls "${text}")
  if(NOT calls)
    message(FATAL_ERROR "${folder}/CMakeLists.txt makes no library ${target}")
  endif()
  string(REGEX MATCHALL "rudu_[a-z_]+" names "${calls}")
  list(REMOVE_ITEM names ${target})
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The project headers the sources of a folder include.
function(included_headers folder out)
  file(GLOB sources "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
  if(NOT sources)
    message(FATAL_ERROR "${folder} has no sources")
  endif()
  set(found "")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" header "${line}")
      file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
      list(APPEND found "${name}: ${header}")
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(feature_libraries "")
foreach(entry IN LISTS features)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 1 library)
  list(APPEND feature_libraries ${library})
endforeach()

function(check name library folder)
  set(found "${problems}")
  linked_libraries("${folder}" "${library}" links)
  foreach(link IN LISTS links)
    if(link IN_LIST feature_libraries)
      string(APPEND found "\n  ${library} links the feature library ${link}")
    endif()
  endforeach()
  set(source_folder "${folder}")
  if(DEFINED ${name}_sources)
    set(source_folder "${${name}_sources}")
  endif()
  included_headers("${source_folder}" includes)
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^.*: " "" header "${include}")
    foreach(entry IN LISTS features)
      string(REPLACE "|" ";" parts "${entry}")
      list(GET parts 0 other)
      list(GET parts 3 pattern)
      if(NOT other STREQUAL name AND header MATCHES "${pattern}")
        string(APPEND found "\n  ${include} (a header of the feature ${other})")
      endif()
    endforeach()
  endforeach()
  set(problems "${found}" PARENT_SCOPE)
endfunction()

foreach(entry IN LISTS features)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 library)
  list(GET parts 2 folder)
  check("${name}" "${library}" "${folder}")
endforeach()
foreach(entry IN LISTS lower)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 library)
  list(GET parts 2 folder)
  check("${name}" "${library}" "${folder}")
endforeach()

if(problems)
  message(FATAL_ERROR "Features must meet through the host's services:${problems}")
endif()
message(STATUS "No feature links or includes another feature.")
