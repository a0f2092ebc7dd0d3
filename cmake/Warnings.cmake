# Warning set for our own code. Generated code (moc, qmlcachegen, resources) and system headers
# (Qt and the third-party libraries come in as SYSTEM includes) are exempt.
option(ORVALE_WERROR "Turn compiler warnings into errors (CI)" OFF)

set(ORVALE_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused
    -Woverloaded-virtual -Wconversion)
if(ORVALE_WERROR)
    list(APPEND ORVALE_WARNING_FLAGS -Werror)
endif()

# orvale_warnings(<target> [SOURCES <file>...]): with SOURCES, only those files get the warning set,
# for targets that also compile generated code of the QML compiler.
function(orvale_warnings target)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    if(ARG_SOURCES)
        set_source_files_properties(${ARG_SOURCES} PROPERTIES COMPILE_OPTIONS "${ORVALE_WARNING_FLAGS}")
    else()
        target_compile_options(${target} PRIVATE ${ORVALE_WARNING_FLAGS})
    endif()
    target_compile_definitions(${target} PRIVATE QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_URL_CAST_FROM_STRING)
endfunction()
