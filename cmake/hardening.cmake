# The hardening flags Debian builds its packages with (stack protector, fortified C library
# calls, read-only relocations bound at start), taken from dpkg-buildflags so the program is
# built as the distribution builds its own. Optimisation and debug information stay the build
# type's; sanitizer builds keep their own flags.
option(KUMI_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(KUMI_HARDENING AND DPKG_BUILDFLAGS AND NOT KUMI_SANITIZE)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O[0-3s]?|ffile-prefix-map=.*)$")
    set(KUMI_HARDENING_${kind} ${flags})
  endforeach()
  add_compile_options(${KUMI_HARDENING_CPPFLAGS} ${KUMI_HARDENING_CXXFLAGS})
  add_link_options(${KUMI_HARDENING_LDFLAGS})
endif()
