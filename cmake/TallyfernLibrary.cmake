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

function(tallyfern_check_layers layer)
  if(NOT DEFINED TALLYFERN_LAYERS_${layer})
    message(FATAL_ERROR "${layer} is no layer of Tallyfern: add it to cmake/TallyfernLibrary.cmake")
  endif()
  foreach(dependency IN LISTS ARGN)
    if(dependency MATCHES "^tallyfern_(.+)$")
      if(NOT CMAKE_MATCH_1 IN_LIST TALLYFERN_LAYERS_${layer})
        message(FATAL_ERROR "${layer} may not link ${dependency}: it links only ${TALLYFERN_LAYERS_${layer}}")
      endif()
    elseif(dependency MATCHES "^Qt6::(Gui|Widgets)$" AND NOT layer IN_LIST TALLYFERN_GUI_LAYERS)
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
  if(NOT sources AND NOT ARG_EXTRA_SOURCES)
    # A layer whose first files are still to come.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${ARG_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()
