# Warning set for our own targets. Generated code and system headers are exempt (Qt and the
# third-party libraries come in as SYSTEM includes).
option(ORVALE_WERROR "Turn compiler warnings into errors (CI)" OFF)

set(ORVALE_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused
    -Woverloaded-virtual -Wconversion)

function(orvale_warnings target)
    target_compile_options(${target} PRIVATE ${ORVALE_WARNING_FLAGS} $<$<BOOL:${ORVALE_WERROR}>:-Werror>)
    target_compile_definitions(${target} PRIVATE QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_URL_CAST_FROM_STRING)
endfunction()
