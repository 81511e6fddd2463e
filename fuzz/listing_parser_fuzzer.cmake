# The listing parser's libFuzzer harness. Built only with clang (libFuzzer),
# with the address and undefined-behaviour sanitizers. fuzz/CMakeLists.txt
# takes it in with one line:
#   include(${CMAKE_CURRENT_SOURCE_DIR}/listing_parser_fuzzer.cmake)
# Run: bin/listing_parser_fuzzer -max_len=20000 <scratch corpus folder> \
#        ${CMAKE_SOURCE_DIR}/fuzz/corpus/listing_parser
# Canary: with the old fault planted back into listing.cpp (every trailing CR
# taken away as if it were a line end) the harness stops on it within seconds.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(listing_parser_fuzzer
    ${CMAKE_SOURCE_DIR}/fuzz/listing_parser_fuzzer.cpp
    ${CMAKE_SOURCE_DIR}/src/update/listing.cpp)
  target_include_directories(listing_parser_fuzzer PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(listing_parser_fuzzer PRIVATE -g -O1 -fsanitize=fuzzer,address,undefined
    -fno-sanitize-recover=undefined)
  target_link_options(listing_parser_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
