# cmake -DSOURCE=<toolchain libgcc_eh.a> -DOUTPUT_DIR=<dir>
#       -DRENAMES=<member:old=new;...> -DAR= -DNM= -DOBJCOPY=
#       -P rename_runtime_imports.cmake
# Writes OUTPUT_DIR/libgcc_eh.a: SOURCE with, in each named member, the
# import symbol old renamed to new. Fails when a member does not reference
# its old import: the toolchain's runtime has changed, and the module entry
# (module_entry.cpp) would no longer see what it is meant to release.
cmake_minimum_required(VERSION 3.25)
set(_work ${OUTPUT_DIR}/work)
file(REMOVE_RECURSE ${_work})
file(MAKE_DIRECTORY ${_work})
file(COPY_FILE ${SOURCE} ${_work}/libgcc_eh.a)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${_work} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(_members "")
foreach(rename IN LISTS RENAMES)
  string(REGEX MATCH "^([^:]+):([^=]+)=(.+)$" _ "${rename}")
  set(member ${CMAKE_MATCH_1})
  set(from ${CMAKE_MATCH_2})
  set(to ${CMAKE_MATCH_3})
  if(NOT member IN_LIST _members)
    run(${AR} x libgcc_eh.a ${member})
    list(APPEND _members ${member})
  endif()
  run(${NM} -u ${member})
  string(FIND "${run_output}" " ${from}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${member} of ${SOURCE} does not import ${from}; "
                        "see runtime/module_entry.cpp for what the module entry releases.")
  endif()
  run(${OBJCOPY} --redefine-sym ${from}=${to} ${member})
endforeach()
run(${AR} rs libgcc_eh.a ${_members})
file(RENAME ${_work}/libgcc_eh.a ${OUTPUT_DIR}/libgcc_eh.a)
file(REMOVE_RECURSE ${_work})
