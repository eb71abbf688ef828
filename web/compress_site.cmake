# Writes FILE.gz (and FILE.br, where BROTLI names the tool) beside every file of the site in
# SITE whose compressed copy is missing or older: the page's FILES (a comma-separated list) and
# PROGRAM's four files. Run by the build after the program is linked:
#   cmake -DSITE=DIR -DFILES=a,b -DPROGRAM=NAME -DGZIP=PATH [-DBROTLI=PATH] -P compress_site.cmake
string(REPLACE "," ";" page_files "${FILES}")
set(site_files ${page_files} ${PROGRAM}.js ${PROGRAM}.wasm ${PROGRAM}.worker.js ${PROGRAM}.data)
foreach(file ${site_files})
  set(path ${SITE}/${file})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} is missing: the site is not complete")
  endif()
  if(NOT EXISTS ${path}.gz OR ${path} IS_NEWER_THAN ${path}.gz)
    # -n: no name or time inside, so the same file compresses the same way every time.
    execute_process(COMMAND ${GZIP} -9 -n -c ${path} OUTPUT_FILE ${path}.gz
                    RESULT_VARIABLE failed)
    if(failed)
      file(REMOVE ${path}.gz)
      message(FATAL_ERROR "gzip could not compress ${path}")
    endif()
  endif()
  if(BROTLI AND (NOT EXISTS ${path}.br OR ${path} IS_NEWER_THAN ${path}.br))
    execute_process(COMMAND ${BROTLI} -q 11 -f -o ${path}.br ${path} RESULT_VARIABLE failed)
    if(failed)
      file(REMOVE ${path}.br)
      message(FATAL_ERROR "brotli could not compress ${path}")
    endif()
  endif()
endforeach()
