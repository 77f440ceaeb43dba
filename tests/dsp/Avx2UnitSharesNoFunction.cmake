# The AVX2 unit (dsp/kernels/KernelsAvx2.cpp) may define a function the linker merges with another unit's
# copy (an inline or template function both use) only if neither is compiled for AVX: otherwise
# baseline code could end up calling the AVX copy. Lists the merge-able (weak) definitions of the
# AVX2 unit and of every other object or archive given (the engine's, or everything the plug-in's
# final link takes), and fails on any they share. AVX_UNIT names the AVX2 unit's object (a regular
# expression; KernelsAvx2 by default).
#   cmake -DOBJECTS=a.o|b.o|lib.a|… -DNM=nm [-DAVX_UNIT=regex] -P Avx2UnitSharesNoFunction.cmake

cmake_minimum_required (VERSION 3.16)

string (REPLACE "|" ";" objects "${OBJECTS}")
if (NOT AVX_UNIT)
    set (AVX_UNIT "KernelsAvx2")
endif ()

function (weak_definitions file out)
    execute_process (COMMAND ${NM} --defined-only ${file} OUTPUT_VARIABLE text RESULT_VARIABLE failed)
    if (failed)
        message (FATAL_ERROR "${NM} could not read ${file}")
    endif ()
    string (REGEX MATCHALL "[^\n]* [WV] [^\n]*" lines "${text}")
    set (names "")
    foreach (line IN LISTS lines)
        string (REGEX REPLACE "^.* [WV] " "" name "${line}")
        # The exception-handling personality reference every C++ unit carries, no code.
        if (NOT name STREQUAL "DW.ref.__gxx_personality_v0")
            list (APPEND names "${name}")
        endif ()
    endforeach ()
    set (${out} "${names}" PARENT_SCOPE)
endfunction ()

set (avxUnit "")
set (baseline "")
foreach (object IN LISTS objects)
    if (object MATCHES "${AVX_UNIT}")
        set (avxUnit "${object}")
    else ()
        weak_definitions ("${object}" names)
        list (APPEND baseline ${names})
    endif ()
endforeach ()
list (REMOVE_DUPLICATES baseline)
if (avxUnit STREQUAL "")
    message (FATAL_ERROR "no AVX2 unit among the engine's objects")
endif ()

weak_definitions ("${avxUnit}" avxNames)
set (shared "")
foreach (name IN LISTS avxNames)
    if (name IN_LIST baseline)
        list (APPEND shared "${name}")
    endif ()
endforeach ()
if (shared)
    list (JOIN shared "\n  " listed)
    message (FATAL_ERROR "The AVX2 unit defines functions other units of the link also define:\n  ${listed}")
endif ()
list (LENGTH avxNames count)
message (STATUS "The AVX2 unit shares none of its ${count} merge-able definitions")
