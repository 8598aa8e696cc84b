# The identity and the publisher's addresses are each written in one place: the name, version,
# identifier, description and authors in CMakeLists.txt (project() and beside it), the addresses in
# config/publisher.json, which the front-end imports as well. This makes the headers the program
# reads them from, in the build tree's generated/ folder.

set(TESSAVARON_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

# Sets PUBLISHER_<KEY> in the caller's scope for every key of the publisher file.
function(tessavaron_read_publisher json_file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${json_file})
  file(READ ${json_file} text)
  string(JSON count ERROR_VARIABLE error LENGTH "${text}")
  if(error)
    message(FATAL_ERROR "${json_file}: ${error}")
  endif()
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON key MEMBER "${text}" ${index})
    string(JSON value GET "${text}" ${key})
    # The values become C++ string literals and XML text as they are.
    if(value MATCHES "[\"\\\\<>&\n]")
      message(FATAL_ERROR "${json_file}: ${key} holds a character an address does not need")
    endif()
    set(PUBLISHER_${key} "${value}" PARENT_SCOPE)
  endforeach()
endfunction()

tessavaron_read_publisher(${CMAKE_CURRENT_SOURCE_DIR}/config/publisher.json)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/config/identity.hpp.in
               ${TESSAVARON_GENERATED_DIR}/config/identity.hpp @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/config/publisher.hpp.in
               ${TESSAVARON_GENERATED_DIR}/config/publisher.hpp @ONLY)
