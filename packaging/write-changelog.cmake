# Writes the changelog of the Debian package from TEMPLATE to OUTPUT: one
# entry for VERSION, signed by MAINTAINER. Its date is SOURCE_DATE_EPOCH
# when the environment sets it to something (as reproducible builds do), else
# RELEASE_DATE (YYYY-MM-DD, midnight UTC): never the time of the build, so
# that the same source and settings always give the same file. OUTPUT is
# only rewritten when its text changes.
#
# Usage: cmake -DTEMPLATE=changelog.in -DOUTPUT=changelog -DVERSION=0.1
#              "-DMAINTAINER=Name <mail>" -DRELEASE_DATE=2026-12-15
#              -P write-changelog.cmake
cmake_minimum_required(VERSION 3.25)

foreach(setting TEMPLATE OUTPUT VERSION MAINTAINER RELEASE_DATE)
  if("${${setting}}" STREQUAL "")
    message(FATAL_ERROR "write-changelog.cmake: ${setting} is not set")
  endif()
endforeach()

if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${epoch}', not a count of seconds")
  endif()
else()
  if(NOT RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "RELEASE_DATE is '${RELEASE_DATE}', not YYYY-MM-DD")
  endif()
  set(year ${CMAKE_MATCH_1})
  set(month ${CMAKE_MATCH_2})
  set(day ${CMAKE_MATCH_3})
  if(year LESS 1970)
    message(FATAL_ERROR "RELEASE_DATE ${RELEASE_DATE} lies before 1970")
  endif()
  # Days since 1970-01-01 in the proleptic Gregorian calendar, counted in
  # years that start on 1 March so that a leap day ends its year.
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month_from_march "${month} + 9")
  else()
    math(EXPR month_from_march "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month_from_march} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR epoch "(${era} * 146097 + ${day_of_era} - 719468) * 86400")
endif()

# string(TIMESTAMP) reads SOURCE_DATE_EPOCH instead of the clock. Names of
# days and months are English: CMake formats in the C locale.
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(TIMESTAMP DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(DEFINED day)
  # A day the month does not have (2026-02-30) comes back as another date.
  string(TIMESTAMP written "%Y-%m-%d" UTC)
  if(NOT written STREQUAL RELEASE_DATE)
    message(FATAL_ERROR "RELEASE_DATE ${RELEASE_DATE} is no date of the calendar")
  endif()
endif()

file(READ "${TEMPLATE}" template)
string(CONFIGURE "${template}" text @ONLY)
set(draft "${OUTPUT}.new")
file(WRITE "${draft}" "${text}")
file(COPY_FILE "${draft}" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${draft}")
