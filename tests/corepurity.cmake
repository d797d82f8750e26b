# SPDX-License-Identifier: MIT
# The core's pure library reads no clock and touches no socket, interface
# list or file: its sources include none of the system's I/O headers nor the
# core's I/O and text headers, it links nothing, and its archive calls none
# of those functions.
#   -DSOURCE_DIR=   discovery/
#   -DSOURCES=      the pure library's sources (;-separated)
#   -DLINKS=        the libraries it links
#   -DARCHIVE=      the built library
#   -DNM=           nm, for the functions it calls
if(NOT "${LINKS}" STREQUAL "")
  message(FATAL_ERROR "discovery_core links ${LINKS}: the pure core links nothing")
endif()

set(files "")
foreach(source IN LISTS SOURCES)
  get_filename_component(stem "${source}" NAME_WE)
  list(APPEND files "${SOURCE_DIR}/${stem}.cpp")
  if(EXISTS "${SOURCE_DIR}/${stem}.h")
    list(APPEND files "${SOURCE_DIR}/${stem}.h")
  endif()
endforeach()
list(APPEND files "${SOURCE_DIR}/arrival.h" "${SOURCE_DIR}/searchlistener.h" "${SOURCE_DIR}/socketerror.h")

set(forbidden_includes
  "<sys/" "<netinet/" "<arpa/" "<net/" "<ifaddrs.h>" "<poll.h>" "<unistd.h>" "<fcntl.h>" "<ctime>" "<time.h>"
  "\"udpendpoint.h\"" "\"socketcalls.h\"" "\"socketaddress.h\"" "\"filedescriptor.h\"" "\"endpointfeed.h\""
  "\"blockingdriver.h\"" "\"interfacelisting.h\"" "\"clocks.h\"" "\"watchstep.h\"" "\"deviceformats.h\""
  "\"watchevents.h\"")
set(failures "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" includes REGEX "^#include")
  foreach(line IN LISTS includes)
    foreach(bad IN LISTS forbidden_includes)
      string(FIND "${line}" "${bad}" at)
      if(NOT at EQUAL -1)
        list(APPEND failures "${file}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

execute_process(COMMAND "${NM}" -u -C "${ARCHIVE}" OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${ARCHIVE}")
endif()
foreach(call socket bind sendmsg sendto recvmmsg recvfrom setsockopt getifaddrs if_nametoindex poll
             clock_gettime "system_clock::now" "steady_clock::now" localtime_r gmtime_r)
  string(REGEX MATCH "[ :]${call}[^a-z_]" found "${undefined}")
  if(found)
    list(APPEND failures "${ARCHIVE} calls ${call}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "the pure core is not pure:\n  ${text}")
endif()
message(STATUS "discovery_core is pure")
