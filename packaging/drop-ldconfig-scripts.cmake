# Run by CPack after it made the package. CPack gives a package "ldconfig" maintainer scripts
# whenever a shared library lies one folder below /usr/lib, which includes the private
# program folder /usr/lib/dravik/ that ldconfig never reads. Those scripts would do nothing
# useful, and a package with a postrm script stays behind in the "config-files" state after
# "apt-get remove". So the two generated scripts are taken out again; any other maintainer
# script is kept.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  set(changed FALSE)
  foreach(script_and_action postinst:configure postrm:remove)
    string(REPLACE ":" ";" script_and_action ${script_and_action})
    list(GET script_and_action 0 script)
    list(GET script_and_action 1 action)
    set(path ${tree}/DEBIAN/${script})
    if(EXISTS ${path})
      file(READ ${path} text)
      string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
      string(STRIP "${text}" text)
      if(text STREQUAL "#!/bin/sh set -e if [ \"$1\" = \"${action}\" ]; then ldconfig fi")
        file(REMOVE ${path})
        set(changed TRUE)
      endif()
    endif()
  endforeach()
  if(changed)
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build ${tree} ${deb}
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
