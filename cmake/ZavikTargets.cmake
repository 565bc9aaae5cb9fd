# Warnings are errors for our own code only.
function(zavik_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Werror
    # GCC 12 at -O2 reports assigning a short literal to a std::string as
    # overlapping memory (GCC bug 105329), inside the standard library.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()

# zavik_layer(<folder> [BELOW <lower folders>...])
# One static library per layer folder, named zavik_<folder> with "/" as "_",
# made of the folder's .cpp files (not recursive) and linking only the layers
# it names. The folders it may include from are its own and those below it
# (transitively); the layer check fails the build on any other include of
# the project's folders.
set_property(GLOBAL PROPERTY ZAVIK_LAYERS "")
function(zavik_layer dir)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "" "BELOW")
  string(REPLACE "/" "_" target "zavik_${dir}")
  set(allowed ${dir})
  set(links "")
  foreach(below IN LISTS L_BELOW)
    get_property(below_allowed GLOBAL PROPERTY ZAVIK_LAYER_ALLOWED_${below})
    if(NOT below_allowed)
      message(FATAL_ERROR "layer ${dir}: ${below} must be declared before it")
    endif()
    list(APPEND allowed ${below_allowed})
    string(REPLACE "/" "_" below_target "zavik_${below}")
    list(APPEND links ${below_target})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY ZAVIK_LAYER_ALLOWED_${dir} "${allowed}")
  set_property(GLOBAL APPEND PROPERTY ZAVIK_LAYERS "${dir}")

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${links})
    zavik_warnings(${target})
    add_dependencies(${target} zavik_layer_check)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${links})
  endif()
endfunction()

# The layer check: runs before any layer compiles and again whenever a
# source of a layer changes. Writes the rules of every declared layer to a
# file the check script reads.
function(zavik_layer_check_rules)
  get_property(layers GLOBAL PROPERTY ZAVIK_LAYERS)
  set(rules "")
  set(watched "")
  foreach(dir IN LISTS layers)
    get_property(allowed GLOBAL PROPERTY ZAVIK_LAYER_ALLOWED_${dir})
    string(REPLACE ";" "," allowed_csv "${allowed}")
    string(APPEND rules "${dir}=${allowed_csv}\n")
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND watched ${files})
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${rules}")
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/layer_check.stamp
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DRULES=${CMAKE_BINARY_DIR}/layers.txt
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layer_check.stamp
    DEPENDS ${watched} ${CMAKE_BINARY_DIR}/layers.txt ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking that every layer includes only the layers below it")
  add_custom_target(zavik_layer_check ALL DEPENDS ${CMAKE_BINARY_DIR}/layer_check.stamp)
endfunction()
