# Run by CPack after it has written the package: the ar members of a .deb
# take their modes from files that CPack made under the builder's umask.
# Every member is made 0644, as dpkg-deb writes them, so that the package's
# bytes do not depend on the umask. Each member header is 60 bytes of text:
# the mode is the 8 bytes from byte 40, the size the 10 bytes from byte 48;
# members are padded to an even length.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE ${package} total)
  set(offset 8) # after "!<arch>\n"
  while(offset LESS total)
    file(READ ${package} header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    math(EXPR mode_at "${offset} + 40")
    execute_process(
      COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=$2 conv=notrunc status=none"
              sh ${package} ${mode_at}
      COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR offset "${offset} + 60 + ${size} + ${size} % 2")
  endwhile()
endforeach()
