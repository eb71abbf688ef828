# Run by CTest (tests/capi/CMakeLists.txt): installs the library into a prefix and moves it,
# builds the C99 program va_decode.c against it through pkg-config twice (static, and shared),
# and checks that both decode every conformance stream and an encoder corpus (lame, twolame;
# made here when the tools are there) to mp3dec's samples, from a path, from memory, through
# callbacks and pushed in random pieces of 1 to 5000 bytes.

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}")
  endif()
endfunction()

function(pkg_config out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${prefix}/lib/pkgconfig"
      pkg-config ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE flags ERROR_VARIABLE error
      OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config ${ARGN}: ${error}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/corpus")
set(prefix "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/staging")
file(RENAME "${WORK_DIR}/staging" "${prefix}")

separate_arguments(extra UNIX_COMMAND "${EXTRA_FLAGS}")
set(c99 -std=c99 -Wall -Werror -pedantic ${extra})
pkg_config(static_flags --static --cflags --libs varnelle-audio)
run("${CC}" ${c99} "${PROGRAM}" ${static_flags} -o "${WORK_DIR}/va_decode-static")
pkg_config(shared_flags --cflags --libs varnelle-audio-shared)
run("${CC}" ${c99} "${PROGRAM}" ${shared_flags} -o "${WORK_DIR}/va_decode-shared")
# The shared one must really use the installed library, and only through the C names.
execute_process(COMMAND ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${prefix}/lib" ldd
  "${WORK_DIR}/va_decode-shared" OUTPUT_VARIABLE ldd)
if(NOT ldd MATCHES "libvarnelle-audio\\.so\\.1 => ${prefix}/lib/")
  message(FATAL_ERROR "va_decode-shared does not load the installed library:\n${ldd}")
endif()

# The corpus: a sweep over a chord, encoded as people encode.
find_program(SOX sox)
find_program(LAME lame)
find_program(TWOLAME twolame)
set(corpus "")
if(SOX AND LAME AND TWOLAME)
  set(c "${WORK_DIR}/corpus")
  foreach(channels 1 2)
    run("${SOX}" -n -r 44100 -c ${channels} -b 16 "${c}/in${channels}.wav" synth 4 sine 100-8000
      sine 440 gain -4)
  endforeach()
  # name, encoder, its options, input (the encoder writes the name)
  set(encodes
    "lame-cbr128.mp3 LAME -b 128 in2"
    "lame-vbr.mp3 LAME -V 2 in2"
    "lame-mono.mp3 LAME -m m -b 64 in1"
    "lame-22k.mp3 LAME --resample 22.05 -b 48 in2"
    "lame-8k.mp3 LAME --resample 8 -b 16 in1"
    "lame-nogap.mp3 LAME -t -b 160 in2"
    "lame-crc.mp3 LAME -p -b 96 in2"
    "twolame-stereo.mp2 TWOLAME -b 192 in2"
    "twolame-mono.mp2 TWOLAME -m m -b 96 in1"
    "twolame-crc.mp2 TWOLAME -p -b 256 in2"
    "twolame-free.mp2 TWOLAME --freeformat -b 288 in2")
  foreach(e IN LISTS encodes)
    separate_arguments(parts UNIX_COMMAND "${e}")
    list(POP_FRONT parts name tool)
    list(POP_BACK parts input)
    run("${${tool}}" --quiet ${parts} "${c}/${input}.wav" "${c}/${name}")
    list(APPEND corpus "${c}/${name}")
  endforeach()
else()
  message(STATUS "no sox, lame or twolame: the encoder corpus is left out")
endif()
set(streams ${corpus})
if(VECTORS AND IS_DIRECTORY "${VECTORS}")
  file(GLOB vectors "${VECTORS}/*.bit" "${VECTORS}/*.mp3" "${VECTORS}/*.mp2")
  list(APPEND streams ${vectors})
else()
  message(STATUS "no conformance streams: only the corpus and the fixtures")
endif()
file(GLOB fixtures "${FIXTURES}/*.mp3")
list(APPEND streams ${fixtures})

set(compared 0)
set(refused 0)
set(seed 1)
foreach(stream ${streams})
  get_filename_component(name "${stream}" NAME)
  execute_process(COMMAND "${MP3DEC}" --raw "${stream}" "${WORK_DIR}/reference.raw"
    RESULT_VARIABLE reference_result OUTPUT_QUIET ERROR_QUIET)
  # Every way in for the static program; the shared one from a path and pushed.
  foreach(run static:file static:memory static:callbacks static:push shared:file shared:push)
    string(REPLACE ":" ";" run "${run}")
    list(GET run 0 kind)
    list(GET run 1 mode)
    math(EXPR seed "${seed} + 1")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${prefix}/lib"
        "${WORK_DIR}/va_decode-${kind}" ${mode} "${stream}" "${WORK_DIR}/ours.raw" ${seed}
      RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT reference_result EQUAL 0)
      # mp3dec finds no audio: neither may the interface.
      if(result EQUAL 0)
        message(FATAL_ERROR "${name}: mp3dec refuses it, va_decode-${kind} ${mode} decodes it")
      endif()
      continue()
    endif()
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${name}: va_decode-${kind} ${mode} failed: ${out}")
    endif()
    # At a change of format the program writes no further; mp3dec's output (which may go
    # on, resampled) must begin with what it wrote.
    file(SIZE "${WORK_DIR}/ours.raw" got_size)
    if(out MATCHES "format changes: 0")
      file(SHA256 "${WORK_DIR}/reference.raw" want)
    else()
      file(READ "${WORK_DIR}/reference.raw" prefix_hex LIMIT ${got_size} HEX)
      string(SHA256 want "${prefix_hex}")
      file(READ "${WORK_DIR}/ours.raw" ours_hex HEX)
      string(SHA256 got_hex "${ours_hex}")
      list(APPEND changed_streams ${name})
    endif()
    file(SHA256 "${WORK_DIR}/ours.raw" got)
    if(NOT out MATCHES "format changes: 0")
      set(got "${got_hex}")
    endif()
    if(NOT want STREQUAL got OR got_size EQUAL 0)
      file(SIZE "${WORK_DIR}/reference.raw" want_size)
      message(FATAL_ERROR "${name}: va_decode-${kind} ${mode} (seed ${seed}) gives ${got_size} "
        "bytes unlike mp3dec's ${want_size}")
    endif()
  endforeach()
  if(reference_result EQUAL 0)
    math(EXPR compared "${compared} + 1")
  else()
    math(EXPR refused "${refused} + 1")
  endif()
endforeach()
list(LENGTH corpus corpus_count)
if(changed_streams)
  list(REMOVE_DUPLICATES changed_streams)
  message(STATUS "up to their change of format: ${changed_streams}")
endif()
message(STATUS "${compared} streams (${corpus_count} encoded here) decode as mp3dec does, both "
  "programs; ${refused} refused by both")
if(compared LESS 4)
  message(FATAL_ERROR "only ${compared} streams compared")
endif()
