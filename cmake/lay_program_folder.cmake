# Lays the demo program folder into the program folder the program runs in,
# without ever replacing what is there:
#   cmake -DDEMO=<built demo folder> -DPROGRAM=<program folder> -P lay_program_folder.cmake
# Every file of the demo that the program folder lacks is copied (the catalog
# system/phones.db and pars.db, the templates of main/, the sample profiles of
# userprofile/); a file that is there stays as it is, however it differs, for
# it may be the user's edited catalog, template or profile. Only the engine
# installer Drivers/BDE.exe, a program and no data, is replaced when it
# differs. Each copy goes to a temporary name and is renamed into place, so an
# interrupted build leaves no half file under a real name.
if(NOT DEMO OR NOT PROGRAM)
  message(FATAL_ERROR "usage: cmake -DDEMO=<demo folder> -DPROGRAM=<program folder> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(NOT IS_DIRECTORY "${DEMO}/system")
  message(FATAL_ERROR "${DEMO} holds no demo program folder")
endif()

function(lay_file from to)
  get_filename_component(folder "${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${from}" "${to}.lay-tmp")
  file(RENAME "${to}.lay-tmp" "${to}")
endfunction()

file(MAKE_DIRECTORY "${PROGRAM}/main/img" "${PROGRAM}/system" "${PROGRAM}/userprofile"
     "${PROGRAM}/Drivers")
set(kept 0)
set(laid 0)
file(GLOB_RECURSE demo_files LIST_DIRECTORIES false RELATIVE "${DEMO}" "${DEMO}/*")
foreach(rel IN LISTS demo_files)
  if(rel STREQUAL "Drivers/BDE.exe")
    continue()
  endif()
  if(NOT EXISTS "${PROGRAM}/${rel}")
    lay_file("${DEMO}/${rel}" "${PROGRAM}/${rel}")
    math(EXPR laid "${laid} + 1")
  else()
    file(SHA256 "${DEMO}/${rel}" demo_sum)
    file(SHA256 "${PROGRAM}/${rel}" program_sum)
    if(NOT demo_sum STREQUAL program_sum)
      math(EXPR kept "${kept} + 1")
    endif()
  endif()
endforeach()

if(EXISTS "${DEMO}/Drivers/BDE.exe")
  file(SHA256 "${DEMO}/Drivers/BDE.exe" demo_sum)
  set(program_sum "")
  if(EXISTS "${PROGRAM}/Drivers/BDE.exe")
    file(SHA256 "${PROGRAM}/Drivers/BDE.exe" program_sum)
  endif()
  if(NOT demo_sum STREQUAL program_sum)
    lay_file("${DEMO}/Drivers/BDE.exe" "${PROGRAM}/Drivers/BDE.exe")
  endif()
endif()

if(laid GREATER 0)
  message(STATUS "Program folder ${PROGRAM}: ${laid} missing files laid in from ${DEMO}")
endif()
if(kept GREATER 0)
  message(STATUS "Program folder ${PROGRAM}: ${kept} files differ from the demo in ${DEMO} and are kept as they are")
endif()
