# silvar_lay_program_folder(<target> DEMO <demo folder> PROGRAM <program folder>
#                           DEPENDS <targets that build the demo folder>)
# A target, built on every build, that lays the demo program folder into the
# program folder by cmake/lay_program_folder.cmake: missing files only, so the
# user's catalog, templates and profiles are never replaced by a rebuild.
function(silvar_lay_program_folder target)
  cmake_parse_arguments(L "" "DEMO;PROGRAM" "DEPENDS" ${ARGN})
  add_custom_target(${target} ALL
    COMMAND ${CMAKE_COMMAND} -DDEMO=${L_DEMO} -DPROGRAM=${L_PROGRAM}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/lay_program_folder.cmake
    COMMENT "Laying the demo into the program folder where files are missing"
    VERBATIM)
  if(L_DEPENDS)
    add_dependencies(${target} ${L_DEPENDS})
  endif()
endfunction()
