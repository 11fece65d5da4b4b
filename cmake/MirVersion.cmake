# The program's version, found when the build is configured:
#   - at a release tag (v1.2.0 on the commit itself): the tag without its "v", 1.2.0;
#   - after a release tag: the tag, the commits since and the commit, 1.2.0+3.g0123456789ab;
#   - in a checkout without a release tag: the project's version and the commit,
#     0.1.0+0123456789ab;
#   - without git (a source archive): the project's version.
# Replays carry it, so a replay from another build of the code is refused; `mirendal --version`
# prints it and the Debian package is numbered by it. The top Makefile's targets configure
# first, so `make build` and `make package` always carry the commit they build.
#
# Sets MIR_VERSION, MIR_VERSION_DATE (the commit's date, RFC 2822, for the package's
# changelog) and MIR_VERSION_DAY (the same, YYYY-MM-DD, for the manual page); without git, the
# configure time.

set(MIR_VERSION "${PROJECT_VERSION}")
string(TIMESTAMP MIR_VERSION_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP MIR_VERSION_DAY "%Y-%m-%d" UTC)

find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE mir_commit
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE mir_commit_result)
endif()
if(GIT_FOUND AND mir_commit_result EQUAL 0 AND mir_commit)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --long --match "v[0-9]*" HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE mir_describe
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE mir_describe_result)
  if(mir_describe_result EQUAL 0 AND mir_describe MATCHES "^v([0-9][^-]*)-([0-9]+)-(g[0-9a-f]+)$")
    if(CMAKE_MATCH_2 EQUAL 0)
      set(MIR_VERSION "${CMAKE_MATCH_1}")
    else()
      set(MIR_VERSION "${CMAKE_MATCH_1}+${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
    endif()
  else()
    set(MIR_VERSION "${PROJECT_VERSION}+${mir_commit}")
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%cD HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE mir_date
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE mir_date_result)
  if(mir_date_result EQUAL 0 AND mir_date)
    set(MIR_VERSION_DATE "${mir_date}")
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%cs HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE mir_day
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE mir_day_result)
  if(mir_day_result EQUAL 0 AND mir_day)
    set(MIR_VERSION_DAY "${mir_day}")
  endif()
endif()
