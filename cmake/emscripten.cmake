# Building the web page with Debian's emscripten: em++ to WebAssembly, unit tests
# run under node. Use: cmake -S . -B build/web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake
# (run.sh --web and test.sh do this).
# Unit tests under node; newer node's own fetch would try to fetch the .wasm file.
find_program(BRELVO_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${BRELVO_NODE};--no-experimental-fetch" CACHE STRING
    "How tests run" FORCE)

find_program(BRELVO_EMCC_PATH em++ REQUIRED)
get_filename_component(_em_bin "${BRELVO_EMCC_PATH}" REALPATH)
get_filename_component(_em_root "${_em_bin}" DIRECTORY)
include("${_em_root}/cmake/Modules/Platform/Emscripten.cmake")

# emcc's JavaScript tools need the modules Debian keeps in /usr/share/nodejs, which
# a node from elsewhere does not search by itself.
set(_node_path "NODE_PATH=/usr/share/nodejs")
set(CMAKE_C_COMPILER_LAUNCHER env ${_node_path})
set(CMAKE_CXX_COMPILER_LAUNCHER env ${_node_path})
set(CMAKE_C_LINKER_LAUNCHER env ${_node_path})
set(CMAKE_CXX_LINKER_LAUNCHER env ${_node_path})
