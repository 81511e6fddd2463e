# LibreOffice's UNO SDK for the office module. Debian ships no generated UNO
# headers, so cppumaker makes them at build time from the office's type
# libraries. Where any piece is missing, SILVAR_OFFICE_SDK_FOUND is off: the
# module and its tests are left out and the program builds without them.
set(SILVAR_OFFICE_PROGRAM_DIR /usr/lib/libreoffice/program CACHE PATH
    "Program folder of the LibreOffice installation the export drives")

set(SILVAR_OFFICE_SDK_FOUND OFF)
find_program(SILVAR_CPPUMAKER cppumaker
  PATHS ${SILVAR_OFFICE_PROGRAM_DIR}/../sdk/bin /usr/lib/libreoffice/sdk/bin NO_DEFAULT_PATH)
find_path(SILVAR_UNO_INCLUDE_DIR sal/config.h
  PATHS /usr/include/libreoffice ${SILVAR_OFFICE_PROGRAM_DIR}/../sdk/include NO_DEFAULT_PATH)
set(SILVAR_UNO_TYPES ${SILVAR_OFFICE_PROGRAM_DIR}/types.rdb ${SILVAR_OFFICE_PROGRAM_DIR}/types/offapi.rdb)
set(SILVAR_UNO_LIBS
  ${SILVAR_OFFICE_PROGRAM_DIR}/libuno_cppuhelpergcc3.so.3
  ${SILVAR_OFFICE_PROGRAM_DIR}/libuno_cppu.so.3
  ${SILVAR_OFFICE_PROGRAM_DIR}/libuno_sal.so.3)

set(missing "")
if(NOT SILVAR_CPPUMAKER)
  list(APPEND missing cppumaker)
endif()
if(NOT SILVAR_UNO_INCLUDE_DIR)
  list(APPEND missing "UNO headers (libreoffice-dev)")
endif()
foreach(f ${SILVAR_UNO_TYPES} ${SILVAR_UNO_LIBS})
  if(NOT EXISTS ${f})
    list(APPEND missing ${f})
  endif()
endforeach()

if(missing)
  message(STATUS "LibreOffice SDK not found (${missing}): the office module and its tests are not built")
else()
  set(SILVAR_OFFICE_SDK_FOUND ON)
  set(SILVAR_UNO_GENERATED_DIR ${CMAKE_BINARY_DIR}/uno-headers)
  add_custom_command(
    OUTPUT ${SILVAR_UNO_GENERATED_DIR}/stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${SILVAR_UNO_GENERATED_DIR}/com
    COMMAND ${SILVAR_CPPUMAKER} -Gc -O${SILVAR_UNO_GENERATED_DIR} ${SILVAR_UNO_TYPES}
    COMMAND ${CMAKE_COMMAND} -E touch ${SILVAR_UNO_GENERATED_DIR}/stamp
    DEPENDS ${SILVAR_UNO_TYPES}
    COMMENT "Generating UNO headers with cppumaker"
    VERBATIM)
  add_custom_target(uno_headers DEPENDS ${SILVAR_UNO_GENERATED_DIR}/stamp)

  # An interface target for code that speaks UNO: generated and SDK headers as
  # system headers, LINUX defined, the UNO libraries by full path, and a
  # RUNPATH to the office's program folder where they live.
  add_library(silvar_uno INTERFACE)
  add_dependencies(silvar_uno uno_headers)
  target_include_directories(silvar_uno SYSTEM INTERFACE ${SILVAR_UNO_GENERATED_DIR} ${SILVAR_UNO_INCLUDE_DIR})
  target_compile_definitions(silvar_uno INTERFACE LINUX)
  target_link_libraries(silvar_uno INTERFACE ${SILVAR_UNO_LIBS})
  target_link_options(silvar_uno INTERFACE
    "LINKER:--enable-new-dtags" "LINKER:-rpath,${SILVAR_OFFICE_PROGRAM_DIR}")
endif()
