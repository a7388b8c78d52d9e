# Writes OUTPUT, a C++ source defining NAMESPACE::NAME() as a view of INPUT's bytes.
file(READ ${INPUT} hex HEX)
file(SIZE ${INPUT} size)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# Break the initialiser into lines so compilers and diff tools stay comfortable.
string(REGEX REPLACE "(('\\\\x..',){24})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
"// Generated from ${INPUT}: do not edit.
#include <string_view>
namespace ${NAMESPACE} {
namespace {
constexpr char data[] = {${bytes}'\\0'};
}
std::string_view ${NAME}() { return std::string_view(data, ${size}); }
}
")
