# pagestower_hex_bytes(<file> <bytes_var> <size_var>): a file's bytes as the
# text of a C string literal, every byte a hexadecimal escape (so that no
# text of the file can end the literal), and their count.
function(pagestower_hex_bytes file bytes_var size_var)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${hex}")
  set(${bytes_var} "${bytes}" PARENT_SCOPE)
  set(${size_var} ${size} PARENT_SCOPE)
endfunction()
