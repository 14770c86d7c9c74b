# One static library per source folder. Every .cpp/.h in the folder belongs to it, so adding a
# file needs no edit here; `DEPS` names the libraries it links publicly.
#
# The folders form layers, and a library may link only the layers below it. The table below is
# the whole rule; configuring fails when a library names a layer it may not use, or links Qt's
# widgets below the user interface.
set(TALLYFERN_LAYERS_core "")
set(TALLYFERN_LAYERS_model "core")
set(TALLYFERN_LAYERS_diagnostics "model;core")
set(TALLYFERN_LAYERS_platform "diagnostics;model;core")
set(TALLYFERN_LAYERS_api "diagnostics;model;core")
set(TALLYFERN_LAYERS_auth "api;platform;diagnostics;model;core")
set(TALLYFERN_LAYERS_offline "api;platform;diagnostics;model;core")
set(TALLYFERN_LAYERS_tracker "auth;offline;api;platform;diagnostics;model;core")
set(TALLYFERN_LAYERS_uikit "model;core")
set(TALLYFERN_LAYERS_views "tracker;uikit;auth;offline;api;platform;diagnostics;model;core")
set(TALLYFERN_LAYERS_menubar "views;tracker;uikit;auth;offline;api;platform;diagnostics;model;core")
set(TALLYFERN_LAYERS_app "menubar;views;tracker;uikit;auth;offline;api;platform;diagnostics;model;core")
set(TALLYFERN_GUI_LAYERS "uikit;views;menubar;app")
# Layers that may link a layer for its types but must not include its headers: the windows see the
# application model only through its door, so the sync machinery can change beneath them.
set(TALLYFERN_HIDDEN_HEADERS_uikit "api;auth;offline;tracker")
set(TALLYFERN_HIDDEN_HEADERS_views "api;auth;offline;tracker")
set(TALLYFERN_HIDDEN_HEADERS_menubar "api;auth;offline;tracker")
# The door, the only headers of a hidden folder these layers include: the view interface, the
# record it publishes, and the export dialogs the windows implement for the model. What the door
# includes is checked in turn, so it holds only values and names no other header of its folder.
set(TALLYFERN_DOOR_HEADERS "tracker/TrackerModel.h;tracker/TrackerState.h;tracker/DiagnosticsExportDialogs.h")

function(tallyfern_check_layers layer)
  if(NOT DEFINED TALLYFERN_LAYERS_${layer})
    message(FATAL_ERROR "${layer} is no layer of Tallyfern: add it to cmake/TallyfernLibrary.cmake")
  endif()
  foreach(dependency IN LISTS ARGN)
    if(dependency MATCHES "^tallyfern_(.+)$")
      if(NOT CMAKE_MATCH_1 IN_LIST TALLYFERN_LAYERS_${layer})
        message(FATAL_ERROR "${layer} may not link ${dependency}: it links only ${TALLYFERN_LAYERS_${layer}}")
      endif()
    elseif(dependency MATCHES "^Qt6::(Gui|Widgets|Svg)$" AND NOT layer IN_LIST TALLYFERN_GUI_LAYERS)
      message(FATAL_ERROR "${layer} may not link ${dependency}: only ${TALLYFERN_GUI_LAYERS} use Qt's widgets")
    endif()
  endforeach()
endfunction()

function(tallyfern_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXTRA_SOURCES" ${ARGN})
  string(REGEX REPLACE "^tallyfern_" "" layer ${name})
  tallyfern_check_layers(${layer} ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  # A folder's program entry belongs to its executable, not to the library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources AND NOT ARG_EXTRA_SOURCES)
    # A layer whose first files are still to come.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${ARG_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  tallyfern_check_hidden_headers(${name} ${layer} "${sources}")
endfunction()

# The full paths of the folders `layer` must not see and of the door headers it may include all
# the same, for CheckIncludes.cmake.
function(tallyfern_hidden_header_paths layer forbidden_var door_var)
  set(forbidden "")
  foreach(folder IN LISTS TALLYFERN_HIDDEN_HEADERS_${layer})
    list(APPEND forbidden ${PROJECT_SOURCE_DIR}/src/${folder})
  endforeach()
  set(door "")
  foreach(header IN LISTS TALLYFERN_DOOR_HEADERS)
    list(APPEND door ${PROJECT_SOURCE_DIR}/src/${header})
  endforeach()
  set(${forbidden_var} "${forbidden}" PARENT_SCOPE)
  set(${door_var} "${door}" PARENT_SCOPE)
endfunction()

# Checked on every build that changes a source of the layer, through everything it includes.
function(tallyfern_check_hidden_headers name layer sources)
  if(NOT DEFINED TALLYFERN_HIDDEN_HEADERS_${layer})
    return()
  endif()
  tallyfern_hidden_header_paths(${layer} hidden door)
  file(GLOB search_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/src/*)
  list(FILTER search_dirs EXCLUDE REGEX "\\.[^/]*$")
  file(GLOB_RECURSE all_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.h)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}-hidden-headers.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DSOURCES=${sources}" "-DSEARCH_DIRS=${search_dirs}" "-DFORBIDDEN_DIRS=${hidden}"
      "-DALLOWED_HEADERS=${door}" -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    DEPENDS ${sources} ${all_headers} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking that ${layer} includes no header of ${TALLYFERN_HIDDEN_HEADERS_${layer}} but the door"
    VERBATIM)
  add_custom_target(${name}_hidden_headers DEPENDS ${stamp})
  add_dependencies(${name} ${name}_hidden_headers)
endfunction()
