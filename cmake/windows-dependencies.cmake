# What the Windows build takes from the Debian host: GoogleTest built from Debian's sources, SQLite
# and libpq likewise (below), and the header-only CLI11, nlohmann-json and Boost (the tests' reference CRC) through a folder that
# holds only them, so that no other host header can reach the cross compiler.
set(STBFLASH_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(STBFLASH_HOST_INCLUDE /usr/include CACHE PATH "Where the header-only libraries are")

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
# Its own CMake file names the targets GTest::gtest and GTest::gtest_main.
add_subdirectory(${STBFLASH_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(header_folder ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${header_folder})
foreach(library CLI nlohmann boost)
    file(CREATE_LINK ${STBFLASH_HOST_INCLUDE}/${library} ${header_folder}/${library} SYMBOLIC)
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${header_folder})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${header_folder})
set(STBFLASH_HOST_HEADERS ${header_folder})

# SQLite and libpq built for Windows from Debian's source packages by tools/windows-libraries.sh,
# both static: the programs need no DLLs beside them. libpq's system libraries: sockets, the
# Windows sign-in (SSPI) and the folder of the user's password file.
set(STBFLASH_WINDOWS_LIBRARIES "" CACHE PATH
    "SQLite and libpq built for Windows (the folder tools/windows-libraries.sh prints)")
if(NOT EXISTS ${STBFLASH_WINDOWS_LIBRARIES}/lib/libsqlite3.a)
    message(FATAL_ERROR "STBFLASH_WINDOWS_LIBRARIES names no folder of tools/windows-libraries.sh")
endif()
add_library(SQLite::SQLite3 STATIC IMPORTED)
set_target_properties(SQLite::SQLite3 PROPERTIES
    IMPORTED_LOCATION ${STBFLASH_WINDOWS_LIBRARIES}/lib/libsqlite3.a
    INTERFACE_INCLUDE_DIRECTORIES ${STBFLASH_WINDOWS_LIBRARIES}/include)
add_library(PostgreSQL::PostgreSQL STATIC IMPORTED)
set_target_properties(PostgreSQL::PostgreSQL PROPERTIES
    IMPORTED_LOCATION ${STBFLASH_WINDOWS_LIBRARIES}/lib/libpq.a
    INTERFACE_INCLUDE_DIRECTORIES ${STBFLASH_WINDOWS_LIBRARIES}/include
    INTERFACE_LINK_LIBRARIES "ws2_32;secur32;shell32;advapi32")
