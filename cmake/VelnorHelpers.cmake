# velnor_glob_sources(<out-var> <dir>): every .cpp below <dir>, with platform
# variants picked by suffix (_win.cpp on Windows, _posix.cpp elsewhere).
function(velnor_glob_sources out dir)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(_picked)
  foreach(_f IN LISTS _all)
    if(_f MATCHES "_win\\.cpp$")
      if(WIN32)
        list(APPEND _picked ${_f})
      endif()
    elseif(_f MATCHES "_posix\\.cpp$")
      if(NOT WIN32)
        list(APPEND _picked ${_f})
      endif()
    else()
      list(APPEND _picked ${_f})
    endif()
  endforeach()
  set(${out} ${_picked} PARENT_SCOPE)
endfunction()

# velnor_precompile_headers(<target> <header>...): the target's precompiled
# headers, unless VELNOR_PCH is off (a build without them shows a source that
# compiles only because the precompiled header brought in what it uses).
function(velnor_precompile_headers target)
  if(VELNOR_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# velnor_reuse_precompiled_headers(<target> <from>): the precompiled headers of
# <from>, unless VELNOR_PCH is off.
function(velnor_reuse_precompiled_headers target from)
  if(VELNOR_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
