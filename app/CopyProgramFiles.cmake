# Copies the files that ship beside TavroUtility.exe from the source tree into its folder:
# language/utility/*.ini and everything in firmware/. Run with -DSRC=<source> -DDST=<program folder>.
file(MAKE_DIRECTORY ${DST}/language/utility ${DST}/firmware)
file(GLOB languages ${SRC}/language/utility/*.ini)
foreach(f ${languages})
  file(COPY ${f} DESTINATION ${DST}/language/utility)
endforeach()
if(EXISTS ${SRC}/firmware)
  file(GLOB firmware ${SRC}/firmware/*)
  foreach(f ${firmware})
    file(COPY ${f} DESTINATION ${DST}/firmware)
  endforeach()
endif()
