# Fails when a file of a layer folder includes a header of a project folder
# that is not the layer itself or below it.
#   cmake -DSOURCE_DIR=<tree> -DRULES=<file of "folder=allowed,allowed" lines> -P CheckLayers.cmake
# Project folders are the ones named in the rules; includes of anything else
# (system and library headers) are not the check's business.
file(STRINGS "${RULES}" lines)
set(layers "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${line}")
  set(dir "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" allowed_${dir} "${CMAKE_MATCH_2}")
  list(APPEND layers "${dir}")
endforeach()

set(violations "")
foreach(dir IN LISTS layers)
  file(GLOB files "${SOURCE_DIR}/${dir}/*.h" "${SOURCE_DIR}/${dir}/*.cpp")
  foreach(f IN LISTS files)
    file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(inc IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${inc}")
      get_filename_component(folder "${header}" DIRECTORY)
      # Only project folders: the longest declared layer that the header's folder is.
      list(FIND layers "${folder}" known)
      if(known EQUAL -1)
        # A folder that is no layer (gui/qt, server, tests) is above every layer.
        foreach(top IN ITEMS gui server tests bench)
          if(folder MATCHES "^${top}(/|$)")
            set(known 0)
          endif()
        endforeach()
        if(known EQUAL -1)
          continue()
        endif()
      endif()
      list(FIND allowed_${dir} "${folder}" ok)
      if(ok EQUAL -1)
        file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
        string(APPEND violations "  ${rel} includes \"${header}\": ${dir} may include only ${allowed_${dir}}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the layer order:\n${violations}")
endif()
