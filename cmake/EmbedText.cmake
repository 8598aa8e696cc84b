# Compiles a text file into the target as a std::string_view named after the file: the file
# src/server/viewer_script.js becomes `tessavaron::embedded::viewer_script_js`, declared in the
# generated header "embedded/viewer_script_js.hpp". The bytes are written as a character array, so
# no delimiter or length limit of string literals applies.
function(tessavaron_embed_text target input)
  get_filename_component(file_name ${input} NAME)
  string(MAKE_C_IDENTIFIER ${file_name} symbol)
  set(out_root ${CMAKE_CURRENT_BINARY_DIR}/generated/${target})
  set(out_dir ${out_root}/embedded)
  set(out_cpp ${out_dir}/${symbol}.cpp)
  set(out_hpp ${out_dir}/${symbol}.hpp)
  add_custom_command(
    OUTPUT ${out_cpp} ${out_hpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DSYMBOL=${symbol} -DOUT_CPP=${out_cpp} -DOUT_HPP=${out_hpp}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_text_run.cmake
    DEPENDS ${input} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_text_run.cmake
    COMMENT "Embedding ${file_name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out_cpp} ${out_hpp})
  target_include_directories(${target} PUBLIC ${out_root})
endfunction()
