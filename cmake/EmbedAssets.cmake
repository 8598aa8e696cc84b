# Compiles every file of the front-end's build output (web/dist) into `target` as a Brotli-packed
# table (shell/asset_table.hpp). When web/dist is missing or empty, a small placeholder page of
# the shell is embedded instead, so the program always has an entry page. The file list is
# globbed again at build time, so a new front-end build is picked up without reconfiguring.
function(tessavaron_embed_assets target packer dist_dir placeholder_dir)
  file(GLOB_RECURSE dist_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${dist_dir}/*")
  if(dist_files)
    set(root ${dist_dir})
  else()
    set(root ${placeholder_dir})
    file(GLOB_RECURSE dist_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${placeholder_dir}/*")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_assets.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND $<TARGET_FILE:${packer}> ${out} ${root}
    DEPENDS ${packer} ${dist_files}
    COMMENT "Packing the front-end (${root})"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
