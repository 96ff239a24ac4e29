# Copies the files that ship beside TavroUtility.exe from the source tree into its folder:
# language/utility/*.ini, and the firmware images (*.bin) and the users' README.txt of
# firmware/ (the folder also holds the upload's code, which does not ship). Run with -DSRC=<source> -DDST=<program folder>.
file(MAKE_DIRECTORY ${DST}/language/utility ${DST}/firmware)
file(GLOB languages ${SRC}/language/utility/*.ini)
foreach(f ${languages})
  file(COPY ${f} DESTINATION ${DST}/language/utility)
endforeach()
if(EXISTS ${SRC}/firmware)
  file(GLOB firmware ${SRC}/firmware/*.bin ${SRC}/firmware/README.txt)
  foreach(f ${firmware})
    file(COPY ${f} DESTINATION ${DST}/firmware)
  endforeach()
endif()
