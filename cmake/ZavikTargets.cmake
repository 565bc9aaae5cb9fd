# Warnings are errors for our own code only.
function(zavik_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Werror
    # GCC 12 at -O2 reports assigning a short literal to a std::string as
    # overlapping memory (GCC bug 105329), inside the standard library.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()

# A static library made of every .cpp file in the given folders (not recursive).
function(zavik_library name)
  set(sources "")
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
  endif()
  if(sources)
    zavik_warnings(${name})
  endif()
endfunction()
