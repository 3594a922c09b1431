# Turns the assembled boot image (IN) into a C++ array (OUT).
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(NOT size EQUAL 2048)
  message(FATAL_ERROR "the boot image is ${size} bytes, not 2048")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "// Made at build time from native/app/boot/disc_boot.asm.\n"
  "#include \"native/app/boot/disc_boot_image.h\"\n\n"
  "const UCHAR DiscBootImage[kDiscBootImageSize] = {${bytes}};\n")
