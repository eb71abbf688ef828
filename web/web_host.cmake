# The web host and the page around a program that uses it (included by platform/CMakeLists.txt
# in a build with Emscripten; scripts/web makes one).

# The folder that holds the show's data files, "k19.dat" and "kv.mp3", from a native build.
set(VARNELLE_WEB_DATA "" CACHE PATH "Folder with k19.dat and kv.mp3 to preload into the page")

file(GLOB host_web_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/host/web/*.cpp)
add_library(varnelle_host_web STATIC ${host_web_sources})
target_link_libraries(varnelle_host_web PUBLIC Threads::Threads)

# The page's own files, beside the program's.
set(web_page_files index.html varnelle-page.js varnelle-audio.js)
set(web_page_outputs "")
foreach(file ${web_page_files})
  add_custom_command(OUTPUT ${VARNELLE_RUN_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${VARNELLE_RUN_DIR}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${file})
  list(APPEND web_page_outputs ${VARNELLE_RUN_DIR}/${file})
endforeach()
add_custom_target(varnelle_web_page DEPENDS ${web_page_outputs})
set_property(GLOBAL PROPERTY VARNELLE_WEB_PAGE_FILES ${web_page_files})

# Every file of the site also as .gz, and as .br where Debian's brotli is installed, for servers
# that send a compressed file as it is (web/serve.py does).
find_program(VARNELLE_GZIP gzip REQUIRED)
find_program(VARNELLE_BROTLI brotli)

# varnelle_web_program(target): target becomes the program of the page. Its first thread runs in
# a worker, so that waiting (for messages, for a frame to be shown) never blocks the page; the
# page starts it with callMain once the click that allows sound has come.
function(varnelle_web_program target)
  if(NOT EXISTS "${VARNELLE_WEB_DATA}/k19.dat" OR NOT EXISTS "${VARNELLE_WEB_DATA}/kv.mp3")
    message(FATAL_ERROR "VARNELLE_WEB_DATA must name a folder with k19.dat and kv.mp3 "
                        "(a native build's run folder); it is \"${VARNELLE_WEB_DATA}\"")
  endif()
  target_link_options(${target} PRIVATE
    -sPROXY_TO_PTHREAD
    -sPTHREAD_POOL_SIZE=5
    -sEXIT_RUNTIME=1
    -sINVOKE_RUN=0
    # A factory, so that the page can start a fresh program for every showing.
    -sMODULARIZE=1
    -sEXPORT_NAME=createVarnelle
    -sEXPORTED_FUNCTIONS=_main,_malloc
    # Data files read from memory, not by a round trip each (host_web_files.cpp).
    -Wl,--wrap=open,--wrap=read,--wrap=lseek,--wrap=fstat,--wrap=close
    # Shared memory that grows costs the page's side of every access; the show needs about
    # 40 MB, threads' stacks included.
    -sINITIAL_MEMORY=128MB
    -sEXPORTED_RUNTIME_METHODS=callMain
    "SHELL:--preload-file ${VARNELLE_WEB_DATA}/k19.dat@/k19.dat"
    "SHELL:--preload-file ${VARNELLE_WEB_DATA}/kv.mp3@/kv.mp3")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    ${VARNELLE_WEB_DATA}/k19.dat ${VARNELLE_WEB_DATA}/kv.mp3)
  add_dependencies(${target} varnelle_web_page)
  # ${target}_site: the whole site, compressed copies included (made again only where a file
  # is newer than its copy).
  get_property(page_files GLOBAL PROPERTY VARNELLE_WEB_PAGE_FILES)
  string(REPLACE ";" "," page_files "${page_files}")
  add_custom_target(${target}_site ALL
    COMMAND ${CMAKE_COMMAND} -DSITE=${VARNELLE_RUN_DIR} -DFILES=${page_files}
            -DPROGRAM=${target} -DGZIP=${VARNELLE_GZIP} -DBROTLI=${VARNELLE_BROTLI}
            -P ${CMAKE_SOURCE_DIR}/web/compress_site.cmake
    VERBATIM)
  add_dependencies(${target}_site ${target})
endfunction()
