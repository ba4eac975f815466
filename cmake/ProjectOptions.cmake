# Flags for our own targets only (third-party code keeps its own).
add_library(qelvaro_options INTERFACE)
target_compile_options(qelvaro_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Werror)
target_compile_definitions(qelvaro_options INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_KEYWORDS)
if(QELVARO_SANITIZE)
    target_compile_options(qelvaro_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(qelvaro_options INTERFACE -fsanitize=address,undefined)
endif()
if(QELVARO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "QELVARO_FUZZ needs clang (libFuzzer); configure with the fuzz preset")
    endif()
    # Coverage feedback for libFuzzer in every library of ours; the fuzz targets add the driver.
    target_compile_options(qelvaro_options INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(qelvaro_options INTERFACE -fsanitize=address,undefined)
endif()

# qelvaro_add_library(name SOURCES ... LINKS ...): one static library per source folder.
function(qelvaro_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE qelvaro_options)
endfunction()
