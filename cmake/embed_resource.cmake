# Writes OUTPUT, a C++ source that registers the bytes of INPUT as resource NAME.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
string(MAKE_C_IDENTIFIER "${NAME}" id)
file(WRITE ${OUTPUT}
    "// Generated from ${INPUT}; do not edit.\n"
    "#include \"controls/resources.h\"\n"
    "namespace {\n"
    "const std::uint8_t kData_${id}[${size}] = {\n${bytes}};\n"
    "const tvl::controls::ResourceRegistrar kRegister_${id}(\"${NAME}\", kData_${id});\n"
    "}  // namespace\n")
