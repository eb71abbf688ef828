# Run by CTest (tests/install/CMakeLists.txt): installs the audio library into a fresh prefix,
# moves the prefix (the package and the .pc files must not remember where they were put), builds
# the C++ example of audio/README.md against it twice and the C example three times (CMake with
# the shared library, pkg-config shared and static), and checks what every program writes
# against mp3dec's raw output of the same MP3.

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}")
  endif()
endfunction()

# The four bytes of value, least significant first, as lower-case hex.
function(le32_hex value out)
  set(hex "")
  foreach(i RANGE 3)
    math(EXPR byte "(${value} >> (8 * ${i})) & 255" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${byte}" 2 -1 byte)
    string(LENGTH "${byte}" length)
    if(length EQUAL 1)
      set(byte "0${byte}")
    endif()
    string(APPEND hex "${byte}")
  endforeach()
  string(TOLOWER "${hex}" hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/staging")
file(RENAME "${WORK_DIR}/staging" "${prefix}")
if(EXISTS "${prefix}/include/varnelle/audio/waveout_stream.h")
  message(FATAL_ERROR "the waveOut stream needs the platform layer and is no part of the library")
endif()

# The examples exactly as the README shows them (neither holds a backquote).
file(READ "${README}" readme)
string(REGEX MATCH "```cpp\n([^`]*)\n```" block "${readme}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "${README} holds no C++ example")
endif()
file(WRITE "${WORK_DIR}/decode.cpp" "${CMAKE_MATCH_1}\n")
string(REGEX MATCH "```c\n([^`]*)\n```" block "${readme}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "${README} holds no C example")
endif()
file(WRITE "${WORK_DIR}/decode.c" "${CMAKE_MATCH_1}\n")

# With CMake.
file(WRITE "${WORK_DIR}/cmake/CMakeLists.txt" "cmake_minimum_required(VERSION 3.20)
project(decode CXX)
find_package(VarnelleAudio 1 REQUIRED)
add_executable(decode ../decode.cpp)
target_link_libraries(decode PRIVATE Varnelle::audio)
")
run(${CMAKE_COMMAND} -S "${WORK_DIR}/cmake" -B "${WORK_DIR}/cmake/build" -G "${GENERATOR}"
  "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/cmake/build")
run("${WORK_DIR}/cmake/build/decode" "${MUSIC}" "${WORK_DIR}/cmake.wav")

# With pkg-config.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${prefix}/lib/pkgconfig"
    pkg-config --cflags --libs varnelle-audio
  RESULT_VARIABLE result OUTPUT_VARIABLE pc_flags ERROR_VARIABLE pc_error
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know varnelle-audio: ${pc_error}")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(extra_flags UNIX_COMMAND "${EXTRA_FLAGS}")
run("${CXX}" -std=c++20 ${extra_flags} "${WORK_DIR}/decode.cpp" ${pc_flags}
  -o "${WORK_DIR}/decode-pc")
run("${WORK_DIR}/decode-pc" "${MUSIC}" "${WORK_DIR}/pkg-config.wav")

# The C example: CMake with the shared library, then pkg-config shared and static, each built as
# strict C99.
file(WRITE "${WORK_DIR}/c/CMakeLists.txt" "cmake_minimum_required(VERSION 3.20)
project(decode C)
find_package(VarnelleAudio 1 REQUIRED)
add_executable(decode ../decode.c)
set_target_properties(decode PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
target_compile_options(decode PRIVATE -Wall -Werror -pedantic)
target_link_libraries(decode PRIVATE Varnelle::audio_shared)
")
run(${CMAKE_COMMAND} -S "${WORK_DIR}/c" -B "${WORK_DIR}/c/build" -G "${GENERATOR}"
  "-DCMAKE_C_COMPILER=${CC}" "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_C_FLAGS=${EXTRA_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/c/build")
run("${WORK_DIR}/c/build/decode" "${MUSIC}" "${WORK_DIR}/c-cmake.raw")
foreach(kind shared static)
  if(kind STREQUAL "shared")
    set(pc_args --cflags --libs varnelle-audio-shared)
  else()
    set(pc_args --static --cflags --libs varnelle-audio)
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${prefix}/lib/pkgconfig" pkg-config ${pc_args}
    RESULT_VARIABLE result OUTPUT_VARIABLE c_flags ERROR_VARIABLE pc_error
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config ${pc_args}: ${pc_error}")
  endif()
  separate_arguments(c_flags UNIX_COMMAND "${c_flags}")
  run("${CC}" -std=c99 -Wall -Werror -pedantic ${extra_flags} "${WORK_DIR}/decode.c" ${c_flags}
    -o "${WORK_DIR}/decode-c-${kind}")
  run(${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${prefix}/lib" "${WORK_DIR}/decode-c-${kind}"
    "${MUSIC}" "${WORK_DIR}/c-${kind}.raw")
endforeach()
run("${MP3DEC}" --raw "${MUSIC}" "${WORK_DIR}/defaults.raw")
foreach(name c-cmake c-shared c-static)
  execute_process(COMMAND cmp "${WORK_DIR}/${name}.raw" "${WORK_DIR}/defaults.raw"
    RESULT_VARIABLE differ OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "the C example (${name}) writes other samples than mp3dec decodes: ${out}")
  endif()
endforeach()

# Both C++ examples write a 44-byte header and then exactly the samples mp3dec decodes with the library's defaults.
run("${MP3DEC}" --strict --raw "${MUSIC}" "${WORK_DIR}/reference.raw")
file(SIZE "${WORK_DIR}/reference.raw" samples)
if(samples LESS 1000000)
  message(FATAL_ERROR "mp3dec decoded only ${samples} bytes")
endif()
math(EXPR riff "36 + ${samples}")
le32_hex(${riff} riff_hex)
le32_hex(${samples} data_hex)
# RIFF size WAVE "fmt " 16, PCM, 2 channels, 44100 Hz, 176400 bytes/s, 4-byte frames, 16 bits.
set(expected "52494646${riff_hex}57415645666d7420100000000100020044ac000010b1020004001000")
string(APPEND expected "64617461${data_hex}")
foreach(name cmake pkg-config)
  set(wav "${WORK_DIR}/${name}.wav")
  file(READ "${wav}" header LIMIT 44 HEX)
  if(NOT header STREQUAL expected)
    message(FATAL_ERROR "${name}.wav starts\n  ${header}\nnot\n  ${expected}")
  endif()
  execute_process(COMMAND cmp -i 44:0 "${wav}" "${WORK_DIR}/reference.raw"
    RESULT_VARIABLE differ OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${name}.wav holds other samples than mp3dec decodes: ${out}")
  endif()
endforeach()
message(STATUS "both examples decode ${samples} bytes as mp3dec does")
