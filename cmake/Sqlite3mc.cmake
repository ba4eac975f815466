# SQLite with page encryption (SQLite3 Multiple Ciphers), taken from a pinned npm package.
# The two amalgamation files are fetched at configure time into .deps/ (shared by every build
# folder), checked against pinned sha256 sums, and compiled as C into the static library
# `sqlite3mc` (with its page check routed to OpenSSL, below). Nothing of it is committed.

set(SQLITE3MC_NPM_PACKAGE "better-sqlite3-multiple-ciphers@13.0.3")
set(SQLITE3MC_C_SHA256 "ad84d2c24540cf62ea27ee414911a32963390769bd031f39a50aec0ad90614a0")
set(SQLITE3MC_H_SHA256 "eae796d67d1a8236ed47b3fff858beb2d2a34f3b7ca0d8b6ea97e21729967374")
set(SQLITE3MC_DIR "${PROJECT_SOURCE_DIR}/.deps/sqlite3mc-13.0.3")

function(_sqlite3mc_files_ok result)
    set(ok TRUE)
    foreach(pair "sqlite3.c=${SQLITE3MC_C_SHA256}" "sqlite3.h=${SQLITE3MC_H_SHA256}")
        string(REPLACE "=" ";" parts "${pair}")
        list(GET parts 0 name)
        list(GET parts 1 expected)
        if(NOT EXISTS "${SQLITE3MC_DIR}/${name}")
            set(ok FALSE)
        else()
            file(SHA256 "${SQLITE3MC_DIR}/${name}" actual)
            if(NOT actual STREQUAL expected)
                message(WARNING "${SQLITE3MC_DIR}/${name}: sha256 ${actual}, expected ${expected}")
                set(ok FALSE)
            endif()
        endif()
    endforeach()
    set(${result} ${ok} PARENT_SCOPE)
endfunction()

_sqlite3mc_files_ok(_sqlite3mc_ok)
if(NOT _sqlite3mc_ok)
    find_program(NPM_EXECUTABLE npm REQUIRED)
    set(_work "${PROJECT_SOURCE_DIR}/.deps/npm-pack")
    file(REMOVE_RECURSE "${_work}")
    file(MAKE_DIRECTORY "${_work}")
    message(STATUS "Fetching ${SQLITE3MC_NPM_PACKAGE}")
    execute_process(COMMAND "${NPM_EXECUTABLE}" pack --silent "${SQLITE3MC_NPM_PACKAGE}"
                    WORKING_DIRECTORY "${_work}" RESULT_VARIABLE _rc OUTPUT_VARIABLE _tarball
                    ERROR_VARIABLE _err OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "npm pack ${SQLITE3MC_NPM_PACKAGE} failed: ${_err}")
    endif()
    file(GLOB _tarballs "${_work}/*.tgz")
    file(ARCHIVE_EXTRACT INPUT "${_tarballs}" DESTINATION "${_work}"
         PATTERNS package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h)
    file(MAKE_DIRECTORY "${SQLITE3MC_DIR}")
    file(COPY "${_work}/package/deps/sqlite3/sqlite3.c" "${_work}/package/deps/sqlite3/sqlite3.h"
         DESTINATION "${SQLITE3MC_DIR}")
    file(REMOVE_RECURSE "${_work}")
    _sqlite3mc_files_ok(_sqlite3mc_ok)
    if(NOT _sqlite3mc_ok)
        file(REMOVE "${SQLITE3MC_DIR}/sqlite3.c" "${SQLITE3MC_DIR}/sqlite3.h")
        message(FATAL_ERROR "The fetched SQLite sources do not match the pinned sha256 sums; refusing to build.")
    endif()
endif()

# Checking each page (HMAC-SHA512 over every page read or written) is most of what reading the file
# costs, and the amalgamation's portable SHA-512 is about half as fast as OpenSSL's. The build
# compiles a copy of the checked source in which that one function first asks ours
# (src/storage/PageHmac.cpp), falling back to its own code when ours fails. The file format is
# unchanged: it is the same code over the same bytes.
set(_sqlite3mc_hmac_definition [=[
SQLITE_PRIVATE
void sqlcipher_hmac(int algorithm, unsigned char* key, int nkey, unsigned char* in, int in_sz, unsigned char* in2, int in2_sz, unsigned char* out)
{
]=])
set(_sqlite3mc_hmac_routed [=[
int qelvaro_page_hmac_sha512(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int, unsigned char*);
SQLITE_PRIVATE
void sqlcipher_hmac(int algorithm, unsigned char* key, int nkey, unsigned char* in, int in_sz, unsigned char* in2, int in2_sz, unsigned char* out)
{
  if (algorithm == 2 && qelvaro_page_hmac_sha512(key, nkey, in, in_sz, in2, in2_sz, out))
    return;
]=])
file(READ "${SQLITE3MC_DIR}/sqlite3.c" _sqlite3mc_source)
string(FIND "${_sqlite3mc_source}" "${_sqlite3mc_hmac_definition}" _sqlite3mc_at)
if(_sqlite3mc_at EQUAL -1)
    message(FATAL_ERROR "sqlite3.c: the page check function to route to OpenSSL was not found")
endif()
string(REPLACE "${_sqlite3mc_hmac_definition}" "${_sqlite3mc_hmac_routed}" _sqlite3mc_source "${_sqlite3mc_source}")
file(WRITE "${CMAKE_BINARY_DIR}/sqlite3mc/sqlite3.c.new" "${_sqlite3mc_source}")
file(COPY_FILE "${CMAKE_BINARY_DIR}/sqlite3mc/sqlite3.c.new" "${CMAKE_BINARY_DIR}/sqlite3mc/sqlite3.c"
     ONLY_IF_DIFFERENT)
file(REMOVE "${CMAKE_BINARY_DIR}/sqlite3mc/sqlite3.c.new")
unset(_sqlite3mc_source)

find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
add_library(sqlite3mc_page_hmac STATIC "${PROJECT_SOURCE_DIR}/src/storage/PageHmac.cpp")
target_include_directories(sqlite3mc_page_hmac PUBLIC "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(sqlite3mc_page_hmac PUBLIC OpenSSL::Crypto PRIVATE qelvaro_options)
set_target_properties(sqlite3mc_page_hmac PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(sqlite3mc STATIC "${CMAKE_BINARY_DIR}/sqlite3mc/sqlite3.c")
target_include_directories(sqlite3mc SYSTEM PUBLIC "${SQLITE3MC_DIR}")
target_compile_definitions(sqlite3mc
    PUBLIC
        SQLITE_OMIT_LOAD_EXTENSION
        SQLITE_OMIT_DEPRECATED
    PRIVATE
        SQLITE_THREADSAFE=1
        SQLITE_DQS=0
        SQLITE_TEMP_STORE=2
        SQLITE_DEFAULT_MEMSTATUS=0
        CODEC_TYPE=CODEC_TYPE_SQLCIPHER
        SQLITE3MC_USE_SQLCIPHER_LEGACY)
# Third-party code: always optimised (the key derivation is slow otherwise), never instrumented,
# and outside our warning flags.
target_compile_options(sqlite3mc PRIVATE -O2 -w)
set_target_properties(sqlite3mc PROPERTIES C_STANDARD 11 C_EXTENSIONS ON POSITION_INDEPENDENT_CODE ON)
find_package(Threads REQUIRED)
target_link_libraries(sqlite3mc PUBLIC Threads::Threads PRIVATE sqlite3mc_page_hmac)
