# The JSON library is header-only (Debian: nlohmann-json3-dev). Programs
# reach it through target json_headers, a folder that holds nothing else,
# so a cross build never sees the build machine's other headers.
find_path(OSTREL_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp
          PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED
          DOC "Folder holding nlohmann/json.hpp (Debian: nlohmann-json3-dev)")
set(json_include_dir ${PROJECT_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${json_include_dir})
file(CREATE_LINK ${OSTREL_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann ${json_include_dir}/nlohmann
     SYMBOLIC)
add_library(json_headers INTERFACE)
target_include_directories(json_headers SYSTEM INTERFACE ${json_include_dir})
target_compile_definitions(json_headers INTERFACE JSON_USE_IMPLICIT_CONVERSIONS=0)
