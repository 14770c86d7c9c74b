# tallyfern_cxx_bool(<out> <value>): sets <out> to the C++ literal `true` or `false` that <value>
# means as a CMake boolean, so a flag given as TRUE, 1, yes or on is as set as one given as ON.
# Like if(): the false constants (0, OFF, NO, FALSE, N, IGNORE, NOTFOUND, an empty text, a text
# ending in -NOTFOUND; any letter case) are false, every other value is true.
function(tallyfern_cxx_bool out value)
  if(value)
    set(${out} true PARENT_SCOPE)
  else()
    set(${out} false PARENT_SCOPE)
  endif()
endfunction()
