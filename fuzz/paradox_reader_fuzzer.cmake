# The Paradox reader's libFuzzer harness. Built only with clang (libFuzzer);
# the reader's sources are compiled into it with the fuzzer's coverage and the
# address and undefined-behaviour sanitizers. fuzz/CMakeLists.txt takes it in
# with one line:
#   include(${CMAKE_CURRENT_SOURCE_DIR}/paradox_reader_fuzzer.cmake)
# Run: bin/paradox_reader_fuzzer -max_len=32768 -rss_limit_mb=1024 \
#        <scratch corpus folder> ${CMAKE_SOURCE_DIR}/fuzz/corpus/paradox_reader
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(paradox_reader_fuzzer
    ${CMAKE_SOURCE_DIR}/fuzz/paradox_reader_fuzzer.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/paradox.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/text.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/file_io.cpp)
  target_include_directories(paradox_reader_fuzzer PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(paradox_reader_fuzzer PRIVATE -g -O1 -fsanitize=fuzzer,address,undefined
    -fno-sanitize-recover=undefined)
  target_link_options(paradox_reader_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
