# Fails when an object file compiled for one instruction set alone defines a
# symbol the linker may merge with another file's (weak, unique or vague
# linkage: inline functions and templates of headers). Such a copy, compiled
# for AVX2, could be the one the module keeps and run on a processor without
# AVX2. Run by CTest: cmake -DNM=... -DOBJECTS=a.o;b.o -P vector_objects_check.cmake
set(found "")
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${NM} -C ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]* [VWu] [^\n]*" merged "${symbols}")
  foreach(symbol IN LISTS merged)
    string(APPEND found "\n  ${object}: ${symbol}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "symbols that may stand in for another file's:${found}")
endif()
list(LENGTH OBJECTS count)
message(STATUS "${count} vector object files, every symbol their own")
