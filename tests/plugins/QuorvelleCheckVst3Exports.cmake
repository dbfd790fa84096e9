# Run after a test plug-in's VST3 module is linked (cmake -DMODULE=<file> -DNM=<nm> -P ...):
# a module that does not export the VST3 entry points is no plug-in to any host, and every
# scan of its bundle would find nothing. The module is removed and the build fails, naming
# the entry points it lacks.
execute_process (COMMAND "${NM}" -D --defined-only "${MODULE}"
                 OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE result)

set (missing "")
foreach (entry GetPluginFactory ModuleEntry ModuleExit)
    if (NOT result EQUAL 0 OR NOT symbols MATCHES " T ${entry}\n")
        list (APPEND missing ${entry})
    endif()
endforeach()

if (missing)
    file (REMOVE "${MODULE}")
    list (JOIN missing ", " missing)
    message (FATAL_ERROR "${MODULE} does not export the VST3 entry points ${missing} (linked from "
                         "objects its linker cannot read?); the module is removed. ${errors}")
endif()
