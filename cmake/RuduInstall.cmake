# `cmake --install <build> --prefix <folder>` lays out a portable program
# folder: the four programs and the old-data reader that qmsx runs, the message
# sounds, the options file, the display page, the page templates, the empty
# update folder and a new collection database. Files a user may have changed (the options file, the display page,
# the database) are only written when missing.
install(TARGETS qmsx Update KRWJUninstall busylamp rudu-legacyreader RUNTIME DESTINATION .)
install(DIRECTORY ${RUDU_PROGRAM_DIR}/Media/ DESTINATION Media)
# The four page templates, each with its page, pictures and preview.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/dist/Template/ DESTINATION Template)
install(DIRECTORY DESTINATION update)

install(CODE "
  set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  if(NOT EXISTS \"\${folder}/update/Update.ini\")
    file(COPY \"${CMAKE_SOURCE_DIR}/dist/Update.ini\" DESTINATION \"\${folder}/update\")
  endif()
  if(NOT EXISTS \"\${folder}/index.htm\")
    file(COPY \"${CMAKE_SOURCE_DIR}/dist/index.htm\" DESTINATION \"\${folder}\")
  endif()
  execute_process(COMMAND \"$<TARGET_FILE:rudu-mkdb>\" \"\${folder}\" RESULT_VARIABLE mkdb_result)
  if(NOT mkdb_result EQUAL 0)
    message(FATAL_ERROR \"rudu-mkdb failed to create the collection database\")
  endif()
")
