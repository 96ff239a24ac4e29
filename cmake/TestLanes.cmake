# Read by CTest when it runs the tests of this build: the lanes that scripts/test.sh brought up
# (a Wine prefix, server and X display each, scripts/lib/wine-env.sh) are the resource that the
# Wine suites take one of (RESOURCE_GROUPS "lanes:1"). Without TAVRO_LANES, as in a developer's
# own ctest run, no lanes are handed out.
if(DEFINED ENV{TAVRO_LANES} AND EXISTS "$ENV{TAVRO_LANES}/resources.json")
  set(CTEST_RESOURCE_SPEC_FILE "$ENV{TAVRO_LANES}/resources.json")
endif()
