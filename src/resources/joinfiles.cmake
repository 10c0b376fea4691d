# cmake -DOUT=file -DPARTS=a;b;c -P joinfiles.cmake: writes the parts, in order, into OUT.
file(WRITE "${OUT}.tmp" "")
foreach(part IN LISTS PARTS)
    file(READ "${part}" text)
    file(APPEND "${OUT}.tmp" "${text}\n")
endforeach()
file(RENAME "${OUT}.tmp" "${OUT}")
