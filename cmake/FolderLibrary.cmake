# One static library for one folder of the source tree. The folder's headers are reachable only
# as "<name>/...", through a folder in the build tree that links to that one folder, so a target
# sees the headers of itself and of the targets it links, and no others: an include that runs
# the wrong way between folders does not build.
function(tessavaron_folder_library target name dir)
  set(view ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${view})
  file(CREATE_LINK ${dir} ${view}/${name} SYMBOLIC)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${view})
endfunction()
